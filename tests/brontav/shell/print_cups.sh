#!/usr/bin/env bash
# Prints a configuration file with brontav.exe's "printto:" command line onto a real printer
# queue: a CUPS server of this test's own (its socket in a temporary folder, nothing on the
# network) with a cups-pdf queue, reached by Wine through CUPS_SERVER. The PDF's text must hold
# the file's values and the hidden password only as a star.
# Exits 77 (skipped) when cupsd, cups-pdf or pdftotext are not installed.
# Usage: print_cups.sh WINE_RUN BRONTAV_EXE
set -u
wine_run=$1
brontav=$2
for tool in cupsd lpadmin pdftotext; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
[ -x /usr/lib/cups/backend/cups-pdf ] || { echo "SKIPPED: cups-pdf is not installed"; exit 77; }
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd
[ -f "$ppd" ] || { echo "SKIPPED: no cups-pdf PPD"; exit 77; }

work=$(mktemp -d /tmp/olvarn-print.XXXXXX)
queue=OlvarnPdf$$
name=printed$$.qvf
out="${HOME:-/root}/PDF" # where cups-pdf puts the jobs of this user
cupsd_pid=""
cleanup() {
  [ -n "$cupsd_pid" ] && kill "$cupsd_pid" 2>/dev/null
  rm -f "$out"/*"printed$$"*.pdf
  rm -rf "$work"
}
trap cleanup EXIT

# The filters run as the spooler's own user: the folders must be readable to it.
chmod 755 "$work"
mkdir -p "$work"/{etc,spool,cache,state,log,program}
cat >"$work/etc/cupsd.conf" <<EOF
Listen $work/cups.sock
WebInterface No
Browsing Off
LogLevel warn
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
EOF
cat >"$work/etc/cups-files.conf" <<EOF
ServerRoot $work/etc
RequestRoot $work/spool
CacheDir $work/cache
StateDir $work/state
TempDir $work/spool
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
EOF
/usr/sbin/cupsd -f -c "$work/etc/cupsd.conf" -s "$work/etc/cups-files.conf" >"$work/log/stdout" 2>&1 &
cupsd_pid=$!
export CUPS_SERVER="$work/cups.sock"
for _ in $(seq 100); do [ -S "$CUPS_SERVER" ] && break; sleep 0.1; done
[ -S "$CUPS_SERVER" ] || { echo "FAILED: the CUPS server did not start"; cat "$work/log/stdout"; exit 1; }
lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ppd" 2>/dev/null ||
  { echo "FAILED: the cups-pdf queue could not be added"; exit 1; }

# The program with the simulated routers' descriptions, and a file with a hidden value in clear.
bin=$(dirname "$brontav")
cp "$brontav" "$bin"/*.dsc "$work/program/"
printf '[Options]\r\nSearchAtStartup=0\r\n' >"$work/program/brontav.ini"
printf '(Office router)\r\n(3.42.0010) (0xffffffff;0x00000001)\r\n[OLVARN R-200 DSL]\r\n    Name = Office\r\n    Location = Second floor\r\n    Password = TopSecret7\r\n' \
  >"$work/program/$name"
# The test entry's own prefix (tools/run-test.sh), or the build's for a run by hand.
export WINEPREFIX="${WINEPREFIX:-$(dirname "$wine_run")/wineprefix}"
winpath="Z:$(echo "$work/program/$name" | tr / '\\')"
mkdir -p "$out"
timeout 120 "$wine_run" "$work/program/brontav.exe" -close \
  "-printto:$winpath,$queue,winspool,CUPS:$queue" </dev/null >"$work/log/program" 2>&1
status=$?
[ $status -eq 0 ] || { echo "FAILED: brontav.exe ended with $status"; cat "$work/log/program"; exit 1; }

pdf=""
for _ in $(seq 600); do
  pdf=$(ls "$out"/*"printed$$"*.pdf 2>/dev/null | head -n1)
  [ -n "$pdf" ] && [ -s "$pdf" ] && break
  sleep 0.1
done
[ -n "$pdf" ] || { echo "FAILED: no PDF from the queue in $out"; cat "$work/log/error_log"; exit 1; }
# cups-pdf renames the finished file into place: read it once its text is whole.
text=""
for _ in $(seq 300); do
  text=$(pdftotext -layout "$pdf" - 2>/dev/null) && grep -q "Configuration file" <<<"$text" && break
  sleep 0.1
done
fail=0
expect() { grep -Eq "$1" <<<"$text" || { echo "FAILED: the printout lacks $2"; fail=1; }; }
expect "Configuration file 'printed$$\\.qvf'" "the file's title"
expect "Location: +Second floor" "the location"
expect "Device name: +Office" "the device name"
expect "Device password: +\\*" "the starred password"
if grep -q "TopSecret7" <<<"$text"; then echo "FAILED: the password is printed in the clear"; fail=1; fi
[ $fail -eq 0 ] || { echo "$text" | head -20; exit 1; }
echo "printed onto $queue: $(basename "$pdf")"
