# Sourced by the test scripts: Wine prefixes for test entries.

# Copies a template prefix to a new folder. The system libraries and programs under
# drive_c/windows (nearly all of a prefix's 700 MB) are hard links, since no test writes them;
# the registry, INI files and everything else are real copies. Arguments: template, new folder.
olvarn_clone_prefix() {
  local template=$1 dst=$2
  [ -f "$template/.ready" ] || { echo "no template prefix at $template" >&2; return 1; }
  rm -rf "$dst"
  mkdir -p "$(dirname "$dst")"
  cp -a "$template" "$dst.tmp" --no-target-directory --link 2>/dev/null ||
    { rm -rf "$dst.tmp"; return 1; }
  # Break the links of everything a program may write in place.
  (cd "$template" && find . -type f ! -path './drive_c/windows/*' -print0
   cd "$template" && find ./drive_c/windows -type f ! \( -iname '*.dll' -o -iname '*.exe' \
     -o -iname '*.nls' -o -iname '*.sys' -o -iname '*.drv' -o -iname '*.ocx' -o -iname '*.cpl' \
     -o -iname '*.acm' -o -iname '*.tlb' -o -iname '*.ds' -o -iname '*.ax' -o -iname '*.com' \) -print0) |
    (cd "$dst.tmp" && xargs -0 -r -I{} cp --remove-destination -p "$template/{}" "{}") ||
    { rm -rf "$dst.tmp"; return 1; }
  mv "$dst.tmp" "$dst"
}
