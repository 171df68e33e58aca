#!/usr/bin/env bash
# Two builds' files, byte for byte: for each NAME, DIR_A/NAME and DIR_B/NAME must be the same
# bytes. Where they differ it says where: a .deb member by member, down to the files of its
# tarballs (names, modes, owners, times, contents); a zip by its members' headers and data;
# anything else by its first differing bytes.
# Usage: tests/package/same_builds.sh DIR_A DIR_B NAME...
set -uo pipefail
# Listings in one zone and one language wherever it runs: tar and zipinfo show times in the
# local zone, and sort's order follows the locale.
export TZ=UTC0 LC_ALL=C
[ $# -ge 3 ] || { echo "usage: same_builds.sh DIR_A DIR_B NAME..." >&2; exit 2; }
a=$1 b=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The differences between two texts, at most 40 lines of them.
differ() {
  diff -u --label "$1" --label "$2" "$3" "$4" | head -40
}

# A tarball (any compression dpkg-deb uses) as a listing and a list of contents' sums.
tar_view() {
  local tarball=$1 out=$2
  mkdir -p "$out.files"
  tar -tvv --full-time -f "$tarball" >"$out.list"
  tar -xf "$tarball" -C "$out.files" 2>/dev/null
  (cd "$out.files" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum) >"$out.sums"
}

explain_deb() {
  local one=$1 two=$2 where=$scratch/deb
  mkdir -p "$where/a" "$where/b"
  (cd "$where/a" && ar x "$one") && (cd "$where/b" && ar x "$two")
  differ "ar members of $one" "ar members of $two" <(ar t "$one") <(ar t "$two")
  for member in $(ar t "$one"); do
    [ -f "$where/b/$member" ] || continue
    cmp -s "$where/a/$member" "$where/b/$member" && continue
    echo "  member $member differs"
    case $member in
      *.tar*)
        tar_view "$where/a/$member" "$where/a/$member.view"
        tar_view "$where/b/$member" "$where/b/$member.view"
        differ "$member (first)" "$member (second)" "$where/a/$member.view.list" \
          "$where/b/$member.view.list"
        differ "$member contents (first)" "$member contents (second)" \
          "$where/a/$member.view.sums" "$where/b/$member.view.sums"
        ;;
      *) differ "$member (first)" "$member (second)" "$where/a/$member" "$where/b/$member" ;;
    esac
  done
}

explain_zip() {
  differ "$1" "$2" <(zipinfo -v "$1" | tail -n +2) <(zipinfo -v "$2" | tail -n +2)
}

explain_bytes() {
  echo "  sizes $(stat -c %s "$1") and $(stat -c %s "$2"); first differing bytes (offset, octal):"
  cmp -l "$1" "$2" | head -8 | sed 's/^/    /'
}

status=0
for name in "$@"; do
  one=$(realpath -m "$a/$name") two=$(realpath -m "$b/$name")
  for file in "$one" "$two"; do
    [ -f "$file" ] || { echo "same_builds: $file is missing" >&2; status=1; continue 2; }
  done
  if cmp -s "$one" "$two"; then
    echo "same: $name ($(sha256sum <"$one" | cut -c1-16)...)"
    continue
  fi
  status=1
  echo "DIFFERENT: $name ($one and $two)"
  case $name in
    *.deb) explain_deb "$one" "$two" ;;
    *.zip | *.ZIP) explain_zip "$one" "$two" ;;
    *) explain_bytes "$one" "$two" ;;
  esac
done
exit $status
