# Sourced by the test and screenshot scripts.

# Starts an Xvfb of our own on a free display (it tells its number through a pipe), exports
# DISPLAY and leaves its process id in xvfb_pid for the caller to stop. Returns 1 when no
# display came within 60 s (a busy machine can take a while to start one).
olvarn_start_xvfb() {
  local screen=${1:-1024x768x24} displayfile
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$displayfile" </dev/null >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 600); do
    [ -s "$displayfile" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$displayfile" ]; then
    rm -f "$displayfile"
    kill "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
    return 1
  fi
  export DISPLAY=":$(head -n1 "$displayfile")"
  rm -f "$displayfile"
}

# Makes (once) and exports the screenshot prefix of a build, in which Wine draws the window
# frames itself, since Xvfb has no window manager. Arguments: the build folder, its wine-run.
olvarn_screenshot_prefix() {
  export WINEPREFIX=$1/screenshot-prefix
  if [ ! -f "$WINEPREFIX/.ready" ]; then
    "$2" wineboot -i </dev/null >/dev/null 2>&1 || true
    "$2" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.ready"
  fi
}
