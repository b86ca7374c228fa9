#!/bin/sh
# Checks that brontav.exe exports exactly the nine functions that plug-ins bind by name, and
# nothing else. Usage: check_exports.sh OBJDUMP PROGRAM
set -u
objdump=$1 program=$2
expected="BrontavCfgAddTabRow
BrontavCfgDelTabRow
BrontavCfgFindTabRow
BrontavCfgGetDeviceInfo
BrontavCfgGetPluginParam
BrontavCfgGetTabRow
BrontavCfgGetValue
BrontavCfgSetTabRow
BrontavCfgSetValue"
# The export name table: "[   n] Name" lines between its heading and the next empty line.
actual=$("$objdump" -p "$program" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
if [ "$actual" != "$expected" ]; then
  echo "brontav.exe exports:"
  echo "${actual:-(nothing)}"
  echo "expected exactly:"
  echo "$expected"
  exit 1
fi
echo "brontav.exe exports the nine plug-in functions and nothing else"
