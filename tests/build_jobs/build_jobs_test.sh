#!/usr/bin/env bash
# The build's job count (build_jobs in scripts/lib.sh) for a table of
# machines: cores, memory available, the cap a user sets; and the packages
# the scripts install (missing_packages) for a table of what dpkg-query
# reports. Run on the host by CTest: build_jobs_test.sh PATH/TO/scripts/lib.sh
set -u
lib=$1
# lib.sh takes the tree's lock when sourced; this test only reads a function
# and must not wait for (or hold) a run of the tree.
build="$(cd "$(dirname "$lib")/.." && pwd)/build"
export ZARN_TREE_LOCK="$build" ZARN_LOCK_HOLDER="$build"
# shellcheck source=/dev/null
source "$lib"
set +e
failed=0
GB=1048576
# cores, available kB, cap (- for none), expected jobs
while read -r cores available cap expected; do
  [ "$cap" = "-" ] && cap=""
  got=$(build_jobs "$cores" "$available" "$cap")
  if [ "$got" != "$expected" ]; then
    echo "build_jobs $cores cores, $available kB, cap '${cap}': expected $expected, got $got"
    failed=1
  fi
done <<TABLE
15 $((32 * GB)) - 15
15 $((6 * GB + GB / 2)) - 6
15 $((32 * GB)) 4 4
15 $((2 * GB)) 4 2
2 $((32 * GB)) 4 2
15 $((GB / 2)) - 1
15 0 - 1
TABLE

# What dpkg-query reports (lines joined by |), the packages wanted, and
# what must be found missing (- for nothing).
while IFS=';' read -r report wanted expected; do
  PACKAGES=($wanted)
  got=$(tr '|' '\n' <<<"$report" | missing_packages | tr '\n' ' ' | sed 's/ $//')
  [ -z "$got" ] && got="-"
  if [ "$got" != "$expected" ]; then
    echo "missing_packages of '$report' for '$wanted': expected '$expected', got '$got'"
    failed=1
  fi
done <<'TABLE'
a a:amd64 install ok installed|b b:all install ok installed;a b;-
a a:amd64 install ok installed;a b;b
;a b;a b
a a:amd64 deinstall ok config-files|b b:amd64 install ok half-installed;a b;a b
libgl1 libgl1:i386 install ok installed;libgl1:i386 wine32;wine32
libgl1 libgl1:amd64 install ok installed;libgl1:i386;libgl1:i386
wine32 wine32:i386 install ok installed;wine32;-
TABLE
[ "$failed" -eq 0 ] && echo "build_jobs, missing_packages: every case as expected"
exit "$failed"
