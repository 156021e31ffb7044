#!/bin/sh
# chain.sh N PROGRAM [ARG...]: N nested shells, the innermost replaced by
# PROGRAM, so PROGRAM's parent chain is N shells long.
n=$1
shift
if [ "$n" -gt 0 ]; then
  "$0" $((n - 1)) "$@"
  exit $?
fi
exec "$@"
