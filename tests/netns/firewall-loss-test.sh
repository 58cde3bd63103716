#!/usr/bin/env bash
# Loss made by a firewall adds up: in a network namespace of the test's own, an nftables rule on
# the receiving side drops every 50th packet that vesk load sends with --no-offload, unseen by
# the sender; the listener's verdict misses exactly as many datagrams as the rule's counter
# counted.
# usage: firewall-loss-test.sh VESK
set -euo pipefail
vesk=$1
if [[ -z ${VESK_OWN_NETWORK:-} ]]; then
  # the rule is the namespace's alone: without one, the test does not run
  unshare -n true 2>/dev/null || { echo "firewall loss test: no network namespace here" >&2; exit 77; }
  exec unshare -n env VESK_OWN_NETWORK=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-firewall.XXXXXX")
listener=
end() {
  if [[ -n $listener ]]; then
    kill "$listener" 2>/dev/null || true
    wait "$listener" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap end EXIT
fail() { echo "firewall loss test: $*" >&2; exit 1; }

count=20000 port=44023
awk -v n=$count 'BEGIN { for (i = 1; i <= n; i++) printf "user%d@example.com\n", i }' \
  >"$work/addresses.txt"
nft add table inet loss
nft add chain inet loss in '{ type filter hook input priority 0; }'
nft add rule inet loss in udp dport $port numgen inc mod 50 == 0 counter drop

"$vesk" listen --port $port --expect "$work/addresses.txt" --summary --timeout 1 \
  --ready "$work/ready" >"$work/listen.out" 2>"$work/listen.err" &
listener=$!
for _ in $(seq 100); do [[ -s $work/ready ]] && break; sleep 0.1; done
[[ -s $work/ready ]] || fail "the listener never got ready: $(cat "$work/listen.err")"
"$vesk" load --no-offload --port $port --rate 50000 - <"$work/addresses.txt" 2>"$work/load.err" ||
  fail "the sender: $(tail -n 3 "$work/load.err")"
grep -q "^vesk load: $count sent, 0 failed, " "$work/load.err" ||
  fail "the sender: $(tail -n 1 "$work/load.err")"
status=0
wait "$listener" || status=$?
listener=
((status == 3)) || fail "the listener exited $status, not 3 for a verdict that misses some"

dropped=$(nft list chain inet loss in | sed -n 's/.*counter packets \([0-9]*\) .*/\1/p')
missing=$(sed -n 's/^vesk listen: expected .*, missing \([0-9]*\),.*/\1/p' "$work/listen.err")
grep -q "^vesk listen: $((count - missing)) received, 0 dropped by the system" "$work/listen.err" ||
  fail "the listener's own drops: $(grep ' received, ' "$work/listen.err")"
((dropped > 0)) || fail "the rule dropped nothing"
((missing == dropped)) || fail "the rule dropped $dropped packets, the verdict misses $missing"
echo "firewall loss test: the rule dropped $dropped packets, the verdict misses $missing datagrams"
