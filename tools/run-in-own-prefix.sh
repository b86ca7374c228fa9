#!/usr/bin/env bash
# Runs one GoogleTest group (suite) in a Wine prefix of its own, copied from the template,
# so that installs, services and uninstall entries never reach another group. The prefix and
# its wineserver go when the group ends (the prefix stays after a failure, to look at).
# Arguments: wine-run, template, prefix folder, test program, suite name. The program sees
# OLVARN_OWN_PREFIX set to the suite name.
set -u
winerun=$1 template=$2 prefix=$3 exe=$4 group=$5
rm -rf "$prefix"
cp -a "$template" "$prefix" || exit 1
export WINEPREFIX="$prefix"
wineserver -p </dev/null >/dev/null 2>&1
# Starts the prefix's services with quiet pipes before the test needs them.
"$winerun" wineboot </dev/null >/dev/null 2>&1
OLVARN_OWN_PREFIX=$group "$winerun" "$exe" --gtest_filter="$group.*"
status=$?
wineserver -k </dev/null >/dev/null 2>&1
wineserver -w </dev/null >/dev/null 2>&1
[ $status -eq 0 ] && rm -rf "$prefix"
exit $status
