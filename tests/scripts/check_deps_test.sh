#!/usr/bin/env bash
# scripts/check-deps on this machine: the install list passes; a list without packages the
# configure step needs fails and names each of them, although they are installed here.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$root/scripts/check-deps" >"$work/out" 2>&1 || fail "the install list fails: $(cat "$work/out")"

dropped=(libqt6opengl6-dev libgtest-dev libgmock-dev)
"$root/scripts/install-deps" --list | grep -vxF -f <(printf '%s\n' "${dropped[@]}") >"$work/reduced"
code=0
"$root/scripts/check-deps" "$work/reduced" >"$work/out" 2>&1 || code=$?
[ "$code" -ne 0 ] || fail "a list without ${dropped[*]} passes"
for p in "${dropped[@]}"; do
  grep -q "^check-deps: $p is not brought by the install list" "$work/out" || fail "$p not named: $(cat "$work/out")"
done
echo "check-deps: passed"
