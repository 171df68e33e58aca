#!/usr/bin/env bash
# The FreeDOS package as FDNPKG and a plain unzip read it: exactly its four members, every
# part of every name 8.3 and upper case, every member deflated, BIN/ZED.COM byte for byte the
# given ZED.COM, the LSM with the fields FreeDOS's package lists read, the texts with CR LF,
# and SOURCES.ZIP a zip of the tree that builds ZED.COM.
# Usage: tests/package/check_freedos_zip.sh ZED.ZIP ZED.COM
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: check_freedos_zip.sh ZED.ZIP ZED.COM" >&2; exit 2; }
zip=$1 com=$2
faults=()
fault() { faults+=("$*"); }

members=$(zipinfo -1 "$zip") || { echo "$zip: no zip" >&2; exit 1; }
expected=$'APPINFO/ZED.LSM\nBIN/ZED.COM\nDOC/ZED/ZED.TXT\nSOURCE/ZED/SOURCES.ZIP'
[ "$members" = "$expected" ] || fault "members are:" $members
while IFS= read -r member; do
  IFS=/ read -ra parts <<<"$member"
  for part in "${parts[@]}"; do
    [[ $part =~ ^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$ ]] || fault "$member: $part is no 8.3 name"
  done
done <<<"$members"
# zipinfo's short form: permissions, version, system, size, type, method, date, time, name.
while read -r _ _ _ _ _ method _ _ name; do
  [[ $method == def? ]] || fault "$name is not deflated ($method)"
done < <(zipinfo -s "$zip" | sed -n '3,$p' | grep -v '^[0-9]* files')
unzip -p "$zip" BIN/ZED.COM | cmp -s - "$com" || fault "BIN/ZED.COM is not $com"

lsm=$(unzip -p "$zip" APPINFO/ZED.LSM)
for field in Title Version Entered-date Description Summary Keywords Author Maintained-by \
  Primary-site Platforms Copying-policy; do
  grep -q "^$field: *[^ ].*"$'\r'"\$" <<<"$lsm" || fault "ZED.LSM lacks $field"
done
# As FreeDOS's own packages have it: a short Description (the package lists' one line), the
# long text in Summary.
description=$(sed -n 's/^Description: *\(.*\)\r$/\1/p' <<<"$lsm")
[ "${#description}" -le 64 ] || fault "ZED.LSM's Description is ${#description} characters (at most 64)"
grep -q $'^Begin3\r$' <<<"$lsm" || fault "ZED.LSM does not begin with Begin3"
grep -q $'^End\r$' <<<"$lsm" || fault "ZED.LSM does not end with End"
grep -q $'^Entered-date: *[0-9]\\{4\\}-[0-9][0-9]-[0-9][0-9]\r$' <<<"$lsm" ||
  fault "ZED.LSM's Entered-date is not YYYY-MM-DD"
for text in APPINFO/ZED.LSM DOC/ZED/ZED.TXT; do
  lines=$(unzip -p "$zip" "$text" | wc -l)
  crlf=$(unzip -p "$zip" "$text" | grep -c $'\r$')
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fault "$text: $crlf of $lines lines end in CR LF"
done
unzip -p "$zip" DOC/ZED/ZED.TXT | grep "Offhook command sent." >/dev/null || fault "ZED.TXT is not the manual"

sources=$(mktemp)
trap 'rm -f "$sources"' EXIT
unzip -p "$zip" SOURCE/ZED/SOURCES.ZIP >"$sources"
for file in CMakeLists.txt CMakePresets.json cmake/dos-toolchain.cmake platform/dos/main.cpp app/hook.h; do
  zipinfo -1 "$sources" | grep "^\([^/]*/\)\?$file\$" >/dev/null || fault "SOURCES.ZIP lacks $file"
done

if [ ${#faults[@]} -gt 0 ]; then
  printf "$zip: %s\n" "${faults[@]}" >&2
  exit 1
fi
echo "$zip: the FreeDOS package's four members, 8.3 and deflated, BIN/ZED.COM as built"
