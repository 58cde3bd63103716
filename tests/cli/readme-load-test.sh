#!/usr/bin/env bash
# The README's load test with a verdict, run as it is written, with a list of a million
# addresses: the listener must be ready before the sender starts, take every datagram, and pass.
# usage: readme-load-test.sh VESK README
set -euo pipefail
vesk=$1 readme=$2
# the example uses the default port: in a network of its own, no other run can hold it
if [[ -z ${VESK_OWN_NETWORK:-} ]] && unshare -n true 2>/dev/null; then
  exec unshare -n env VESK_OWN_NETWORK=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "readme load test: $*" >&2; exit 1; }

awk -v mark="<!-- the load test -->" '
  $0 == mark { on = 1; next }
  on && /^    / { sub(/^    /, ""); print; found = 1; next }
  on && found { exit }' "$readme" >"$work/example.sh"
[[ -s $work/example.sh ]] || fail "no load test in $readme"
grep -q -- '--ready' "$work/example.sh" || fail "the example does not wait for the listener"

count=1000000
awk -v n=$count 'BEGIN { for (i = 1; i <= n; i++) printf "user%d@example.com\n", i }' \
  >"$work/addresses.txt"
status=0
(cd "$work" && PATH="$(dirname "$vesk"):$PATH" bash -euo pipefail example.sh) \
  >"$work/out" 2>"$work/err" || status=$?
((status == 0)) || fail "the example exited $status: $(tail -n 5 "$work/err")"
grep -q "^vesk load: $count sent, 0 failed, 0 refused in " "$work/err" ||
  fail "the sender: $(grep '^vesk load: [0-9]* sent' "$work/err")"
grep -q "^vesk listen: expected $count, received $count, distinct $count, missing 0, duplicates 0, unknown 0 " \
  "$work/err" || fail "the verdict: $(grep '^vesk listen: expected' "$work/err")"
[[ $(wc -l <"$work/arrivals.txt") == "$count" ]] || fail "$(wc -l <"$work/arrivals.txt") arrivals logged"
echo "readme load test: $count of $count arrived, the verdict passed"
