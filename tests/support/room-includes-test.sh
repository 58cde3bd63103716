#!/bin/bash
# The project's check of its rooms: the source as it is passes, and a tree of the test's own
# fails where an include names no room and where two rooms, or two files, include each other.
set -eu
check=$1 src=$2
python3 "$check" "$src"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/cli/a" "$work/src/cli/b" "$work/src/low"
printf '#include "b/B.h"\n' >"$work/src/cli/a/A.h"
printf '#include "a/A.h"\n#include "low/Low.h"\n' >"$work/src/cli/b/B.h"
printf '#include "Bare.h"\n' >"$work/src/low/Low.h"
printf '#include "low/One.h"\n' >"$work/src/low/Two.h"
printf '#include "low/Two.h"\n' >"$work/src/low/One.h"
: >"$work/src/low/Bare.h"
if out=$(python3 "$check" "$work/src"); then
  echo "the check passed a tree of loops"; exit 1
fi
for want in 'low/Low.h: "Bare.h" names no room' \
            'rooms include each other: cli/a -> cli/b -> cli/a' \
            'files include each other: low/One -> low/Two -> low/One'; do
  grep -qxF "$want" <<<"$out" || { echo "missing: $want"; echo "$out"; exit 1; }
done
