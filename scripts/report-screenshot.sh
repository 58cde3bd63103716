#!/usr/bin/env bash
# Makes docs/report.png, the README's picture of a run's page: a listener's list of 20,000
# addresses sent as two shards by two senders at two rates, the second starting a second
# later, with a burst of 200 packets dropped on the way in after every 3,000, in a network
# namespace of its own; the page made by vesk report from the saved JSON lines and drawn by
# headless chromium. Needs root (the namespace and its firewall) and a build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
vesk=${VESK:-$here/build/src/cli/vesk}
if [[ -z ${VESK_OWN_NETWORK:-} ]]; then
  exec unshare -n env VESK_OWN_NETWORK=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
work=$(mktemp -d /tmp/vesk-screenshot.XXXXXX)
trap 'rm -rf "$work"' EXIT
awk 'BEGIN { for (i = 1; i <= 20000; i++) printf "user%d@example.com\n", i }' >"$work/addresses.txt"
head -n 12000 "$work/addresses.txt" >"$work/shard-1.txt"
tail -n +12001 "$work/addresses.txt" >"$work/shard-2.txt"
nft add table inet loss
nft add chain inet loss in '{ type filter hook input priority 0; }'
nft add rule inet loss in udp dport 44023 numgen inc mod 3200 '>=' 3000 counter drop
"$vesk" listen --expect "$work/addresses.txt" --timeout 1 --summary --json --interval 0.25 \
  --ready "$work/ready" >"$work/listener.json" 2>/dev/null &
listener=$!
while [[ ! -s $work/ready ]]; do sleep 0.1; done
"$vesk" load --no-offload --rate 4000 --json --summary --interval 0.25 - \
  <"$work/shard-1.txt" >"$work/shard-1.json" 2>/dev/null &
sleep 1
"$vesk" load --no-offload --rate 2000 --json --summary --interval 0.25 - \
  <"$work/shard-2.txt" >"$work/shard-2.json" 2>/dev/null
wait %2
wait "$listener" || true
cat "$work/shard-1.json" "$work/shard-2.json" >"$work/senders.json"
# the page names each run by its file as given
# the run loses some by design: its verdict fails its criteria (exit 3), and the page is made
(cd "$work" && "$vesk" report --output run.html listener.json senders.json) || (($? == 3))
chromium --headless --no-sandbox --disable-gpu --user-data-dir="$work/profile" --no-first-run \
  --window-size=1024,1200 --screenshot="$here/docs/report.png" "file://$work/run.html" \
  >/dev/null 2>&1
echo "docs/report.png made from a run's page"
