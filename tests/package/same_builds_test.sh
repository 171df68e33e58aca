#!/usr/bin/env bash
# same_builds.sh on pairs that are the same and pairs that differ in one way each: a file's time
# or contents inside a .deb, a member's time in a zip, one byte of a plain file. A difference
# must fail the comparison and be shown where it is; the same bytes must pass.
# Usage: tests/package/same_builds_test.sh SAME_BUILDS WORK_DIR
set -uo pipefail
same_builds=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# A small .deb: one file with the given text and time.
deb() {
  local dir=$1 text=$2 time=$3
  mkdir -p "$dir/root/DEBIAN" "$dir/root/usr/share/demo"
  printf 'Package: demo\nVersion: 1\nArchitecture: all\nMaintainer: x <x@example.org>\nDescription: d\n' \
    >"$dir/root/DEBIAN/control"
  printf '%s\n' "$text" >"$dir/root/usr/share/demo/file.txt"
  touch -d "@$time" "$dir/root/usr/share/demo/file.txt"
  # dpkg-deb keeps every other file's and folder's time: fixed ones, or two packages made a
  # second apart differ.
  find "$dir/root" ! -name file.txt -exec touch -d @1000000000 {} +
  SOURCE_DATE_EPOCH=2000000000 dpkg-deb --root-owner-group -Zgzip -b "$dir/root" "$dir/demo.deb" \
    >/dev/null
}
zipped() {
  local dir=$1 time=$2
  mkdir -p "$dir/z"
  printf 'text\r\n' >"$dir/z/A.TXT"
  touch -d "@$time" "$dir/z/A.TXT"
  (cd "$dir/z" && TZ=UTC0 zip -q -X "../demo.zip" A.TXT)
}

# expect NAME STATUS PATTERN...: the comparison of a/NAME and b/NAME ends with STATUS and its
# report matches each PATTERN.
expect() {
  local name=$1 status=$2
  shift 2
  local report
  report=$("$same_builds" a b "$name" 2>&1)
  local got=$?
  [ "$got" = "$status" ] || fail "$name: status $got, expected $status:"$'\n'"$report"
  for pattern in "$@"; do
    grep -qE -- "$pattern" <<<"$report" || fail "$name: no '$pattern' in:"$'\n'"$report"
  done
}

deb a hello 1000000000
deb b hello 1000000000
expect demo.deb 0 '^same: demo.deb'

deb b hello 1000000060
expect demo.deb 1 '^DIFFERENT: demo.deb' 'member data.tar.gz differs' \
  '^[-+].*2001-09-09 01:4[67]:[0-9:]+ \./usr/share/demo/file\.txt'

deb b HELLO 1000000000
expect demo.deb 1 'member data.tar.gz differs' '^[-+][0-9a-f]{64}  \./usr/share/demo/file\.txt'

if command -v zip >/dev/null && command -v zipinfo >/dev/null; then
  zipped a 1000000000
  zipped b 1000000000
  expect demo.zip 0 '^same: demo.zip'
  zipped b 1000086400
  expect demo.zip 1 '^DIFFERENT: demo.zip' '^[-+].*file last modified on'
fi

printf 'ABCD' >a/plain.bin
printf 'ABXD' >b/plain.bin
expect plain.bin 1 '^DIFFERENT: plain.bin' '^ +3 +103 +130$'
expect missing.bin 1 'missing'

[ "$failures" -eq 0 ] || exit 1
echo "same_builds.sh: the same bytes pass; a time, a content and a byte are found where they differ"
