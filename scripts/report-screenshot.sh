#!/usr/bin/env bash
# Makes docs/report.png, the README's picture of a listener's page: a run of 20,000 addresses
# with every 25th packet dropped on the way in, in a network namespace of its own, its page
# drawn by headless chromium. Needs root (the namespace and its firewall) and a build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
vesk=${VESK:-$here/build/src/cli/vesk}
if [[ -z ${VESK_OWN_NETWORK:-} ]]; then
  exec unshare -n env VESK_OWN_NETWORK=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
work=$(mktemp -d /tmp/vesk-screenshot.XXXXXX)
trap 'rm -rf "$work"' EXIT
awk 'BEGIN { for (i = 1; i <= 20000; i++) printf "user%d@example.com\n", i }' >"$work/addresses.txt"
nft add table inet loss
nft add chain inet loss in '{ type filter hook input priority 0; }'
nft add rule inet loss in udp dport 44023 numgen inc mod 25 == 0 counter drop
"$vesk" listen --expect "$work/addresses.txt" --timeout 1 --summary --report "$work/run.html" \
  --ready "$work/ready" 2>/dev/null &
listener=$!
while [[ ! -s $work/ready ]]; do sleep 0.1; done
"$vesk" load --no-offload --rate 10000 - <"$work/addresses.txt" 2>/dev/null
wait "$listener" || true
chromium --headless --no-sandbox --disable-gpu --user-data-dir="$work/profile" --no-first-run \
  --window-size=1024,1100 --screenshot="$here/docs/report.png" "file://$work/run.html" \
  >/dev/null 2>&1
echo "docs/report.png made from a run's page"
