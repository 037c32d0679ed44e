#!/bin/sh
# make, for systems that do not have it yet: `./make run` and `./make test` do what `make run` and
# `make test` do, after installing make (with the packages that the goals asked for need) first.
set -e
root=$(cd "$(dirname "$0")" && pwd)
if ! command -v make > /dev/null 2>&1; then
  # scripts/deps installs one set for all: the largest that one of the goals needs.
  needs=run
  qt=""
  for goal in "$@"; do
    case $goal in
      test | deps | bench | bench-count | bench-build) needs=test ;;
      package) [ "$needs" = test ] || needs=package ;;
      QT=*) qt=${goal#QT=} ;;
    esac
  done
  if [ "$needs" = test ]; then
    "$root/scripts/deps" test # both Qt
  else
    "$root/scripts/deps" "$needs" ${qt:+"$qt"}
  fi
fi
exec make -C "$root" --no-print-directory "$@"
