#!/usr/bin/env bash
# Judging a real service that owns its port, on hosts of network namespaces of the test's own:
# a stand-in service logs each digest it reads and drops every 37th after reading it; the wire
# between the hosts drops every 50th packet (an nftables rule on their bridge); tcpdump captures
# on the service's host. The capture's verdict misses exactly what the rule dropped;
# the log's misses that and exactly the datagrams the service dropped, named as such, in text
# and JSON.
# usage: real-service-test.sh VESK LOOPBACK_GUARD
set -euo pipefail
# shellcheck source=hosts.sh
. "$(dirname "$0")/hosts.sh"
vesk=$(realpath "$1") guard=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
for tool in unshare nsenter ip nft tcpdump jq python3; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin:/sbin
  command -v "$tool" >/dev/null || { echo "real service test: no $tool" >&2; exit 1; }
done
unshare -n true 2>/dev/null || { echo "real service test: no network namespace here" >&2; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-real.XXXXXX")
declare -A pid=()
started=()
trap end_hosts EXIT
fail() {
  echo "real service test: $*" >&2
  for log in "$work"/*.err; do [[ -s $log ]] && { echo "--- $log"; tail -5 "$log"; }; done >&2
  exit 1
}

# Two hosts on a wire of their own (192.0.2.0/24, a documentation range never routed): the
# wire a bridge in a namespace of its own, whose firewall drops every 50th datagram to the
# service's port as a lossy link would, unseen by the sender and before the service's host.
network=192.0.2.0/24 port=44023
declare -A address=([sender]=192.0.2.101 [service]=192.0.2.50)
for host in wire sender service; do
  unshare --net sleep 600 &
  pid[$host]=$!
  until_ok 5 own_namespace "${pid[$host]}" || fail "no namespace for $host"
done
on() {
  local host=$1
  shift
  nsenter -t "${pid[$host]}" -n -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
    LD_PRELOAD="$guard" VESK_TEST_NETWORK=$network "$@"
}
wire() { nsenter -t "${pid[wire]}" -n -- "$@"; }
wire ip link add br0 type bridge
wire ip link set br0 up
for host in sender service; do
  wire ip link add "to-$host" type veth peer name eth0 netns "${pid[$host]}"
  wire ip link set "to-$host" master br0 up
  nsenter -t "${pid[$host]}" -n ip link set lo up
  nsenter -t "${pid[$host]}" -n ip addr add "${address[$host]}/24" dev eth0
  nsenter -t "${pid[$host]}" -n ip link set eth0 up
done
wire nft add table bridge loss
wire nft add chain bridge loss pass '{ type filter hook forward priority 0; }'
wire nft add rule bridge loss pass udp dport $port numgen inc mod 50 == 0 counter drop

count=5000
awk -v n=$count 'BEGIN { for (i = 1; i <= n; i++) printf "user%d@example.com\n", i }' \
  >"$work/list.txt"
# the sender's own firewall refuses three addresses' datagrams (their digests' first 16
# characters): the sender sees each fail, and says so in its lines
unsent=(user77@example.com user1234@example.com user4999@example.com)
on sender nft add table inet refuse
on sender nft add chain inet refuse out '{ type filter hook output priority 0; }'
for address in "${unsent[@]}"; do
  digest=$("$vesk" digest "$address")
  hex=$(printf %s "${digest:0:16}" | od -An -tx1 | tr -d ' \n')
  on sender nft add rule inet refuse out udp dport $port @th,64,128 "0x$hex" counter drop
done
on service python3 "$here/stand-in-service.py" "${address[service]}" $port 37 \
  "$work/service.log" "$work/dropped.txt" "$work/ready" "$work/doubled.txt" \
  2>"$work/service.err" &
started+=($!)
service=$!
# tcpdump runs as root here; -Z root keeps it from giving that up for a user the root may lack
on service tcpdump -i eth0 -U -Z root -w "$work/service.pcap" "udp port $port" \
  2>"$work/tcpdump.err" &
started+=($!)
capture=$!
# and vesk's own watch beside it, live, ending two seconds after the last datagram
on service "$vesk" judge --watch eth0 --port $port --expect "$work/list.txt" --senders \
  "$work/sent.json" --timeout 2 --json --ready "$work/watch.ready" >"$work/watch.json" \
  2>"$work/watch.err" &
started+=($!)
watch=$!
ready() {
  [[ -s $work/ready && -s $work/watch.ready ]] && grep -q "listening on" "$work/tcpdump.err"
}
until_ok 10 ready || fail "the service, its capture or the watch never got ready"

status=0
on sender "$vesk" load --host "${address[service]}" --no-offload --port $port --rate 20000 \
  --json - <"$work/list.txt" >"$work/sent.json" 2>"$work/load.err" || status=$?
((status == 1)) || fail "the sender exited $status, not 1 for its failures"
grep -q "^vesk load: $((count - 3)) sent, 3 failed, " "$work/load.err" ||
  fail "the sender: $(tail -n 1 "$work/load.err")"
wait "$service" || fail "the service failed"
status=0
wait "$watch" || status=$?
((status == 3)) || fail "the watch exited $status, not 3 for a verdict that misses some"
# a background job of a script ignores SIGINT; tcpdump ends as cleanly on SIGTERM
kill -TERM "$capture"
wait "$capture" || true

wired=$(wire nft list chain bridge loss pass | sed -n 's/.*counter packets \([0-9]*\) .*/\1/p')
dropped=$(wc -l <"$work/dropped.txt")
((wired > 0 && dropped > 0)) || fail "nothing was dropped: $wired by the rule, $dropped by the service"

# judge KIND ARGS...: the verdict's text and JSON from one piece of evidence
judge() {
  local kind=$1
  shift
  local status=0
  "$vesk" judge --expect "$work/list.txt" --senders "$work/sent.json" --json "$@" \
    >"$work/$kind.json" 2>"$work/$kind.err" || status=$?
  ((status == 3)) || fail "$kind: exit $status, not 3 for a verdict that misses some: $(cat "$work/$kind.err")"
}
judge capture --capture "$work/service.pcap" --port $port
judge log --log "$work/service.log"
judge both --capture "$work/service.pcap" --log "$work/service.log" --report "$work/both.html"

missing() { sed -n 's/^vesk judge: expected .*, missing \([0-9]*\),.*/\1/p' "$work/$1.err"; }
(($(missing watch) == wired + 3)) ||
  fail "3 not sent and $wired dropped on the wire; the watch's verdict misses $(missing watch)"
grep -q "^vesk judge: eth0: the watch itself lost nothing$" "$work/watch.err" ||
  fail "the watch's own loss: $(grep 'the watch' "$work/watch.err")"
(($(missing capture) == wired + 3)) ||
  fail "3 not sent and $wired dropped on the wire; the capture's verdict misses $(missing capture)"
(($(missing log) == wired + dropped + 3)) ||
  fail "3 not sent, $wired dropped on the wire and $dropped by the service; the log's verdict misses $(missing log)"
doubled=$(wc -l <"$work/doubled.txt")
((doubled > 0)) || fail "the service doubled nothing"
read=$((count - 3 - wired - dropped))
grep -q "service.log: $((read + doubled + 1)) lines, $((read + doubled)) digests ($((read + doubled)) with a time), 1 without a digest$" \
  "$work/log.err" || fail "the log's lines: $(grep 'lines,' "$work/log.err")"
grep -q "service.log: line 1 has no digest: service listening on " "$work/log.err" ||
  fail "the log's line without a digest is not shown"
grep -q "order is not judged" "$work/log.err" || fail "the log's verdict does not say order is not judged"

# the lines each verdict names missing, one a line, from its JSON
lines() {
  jq -r 'select(.kind == "missing") | if .line then .line else range(.first_line; .last_line + 1) end' \
    "$work/$1.json" | sort
}
lines capture >"$work/capture.lines"
lines log >"$work/log.lines"
# the service's drops are what the log misses and the capture does not
comm -13 "$work/capture.lines" "$work/log.lines" >"$work/service.lines"
"$vesk" digest - <"$work/list.txt" | awk '{ print $1 " " NR }' | sort >"$work/digests"
sort "$work/dropped.txt" | join - "$work/digests" | awk '{ print $2 }' | sort >"$work/expected.lines"
diff "$work/expected.lines" "$work/service.lines" >"$work/diff" ||
  fail "the datagrams the service dropped are not those the log alone misses: $(head -n 5 "$work/diff")"
jq -se --argjson n $((count - 3 - wired)) \
  'map(select(.kind == "evidence" and .format == "capture"))[0].datagrams == $n' \
  "$work/capture.json" >/dev/null || fail "the capture's evidence object does not count $((count - 3 - wired))"

# both at once: each missing datagram named with the stage that lost it, and each stage counted
grep -q "^vesk judge: lost: 3 not sent, $wired on the way to the host, $dropped in the host or the service$" \
  "$work/both.err" || fail "the stages: $(grep '^vesk judge: lost' "$work/both.err")"
stage_lines() {
  jq -r --arg stage "$1" 'select(.kind == "missing" and .stage == $stage) |
    if .line then .line else range(.first_line; .last_line + 1) end' "$work/both.json" | sort
}
stage_lines in_the_service | diff "$work/expected.lines" - >"$work/diff" ||
  fail "the lines lost in the service are not those it dropped: $(head -n 5 "$work/diff")"
for address in "${unsent[@]}"; do
  grep -q "^vesk judge: missing not sent: round 1, line ${address//[^0-9]/}: $address;" \
    "$work/both.err" ||
    fail "$address is not named as not sent"
done
(($(stage_lines on_the_way | wc -l) == wired)) || fail "the lines lost on the way are not $wired"
# what the service wrote twice is doubled in the service, not on the way
(($(grep -c "^vesk judge: duplicate in the host or the service: " "$work/both.err") == doubled)) ||
  fail "$doubled doubled by the service, named: $(grep -c '^vesk judge: duplicate' "$work/both.err")"
grep -q "^vesk judge: duplicate on the way" "$work/both.err" && fail "a duplicate named on the way"
(($(jq -s 'map(select(.kind == "duplicate" and .stage == "in_the_service")) | length' "$work/both.json") == doubled)) ||
  fail "the duplicates' objects do not name the service"
jq -se --argjson w "$wired" --argjson d "$dropped" \
  'map(select(.kind == "stages"))[0] == {kind: "stages", not_sent: 3, on_the_way: $w, in_the_service: $d}' \
  "$work/both.json" >/dev/null || fail "the stages' object: $(grep '"stages"' "$work/both.json")"
# the page, read in a real browser: a band of marks a stage, whose counts add up to the stage's
if command -v chromium >/dev/null; then
  nsenter -t "${pid[wire]}" -n -- env -u LD_PRELOAD HOME="$work" chromium --headless --no-sandbox \
    --disable-gpu --user-data-dir="$work/profile" --no-first-run --dump-dom \
    "file://$work/both.html" >"$work/both.dom" 2>"$work/chromium.err" ||
    fail "chromium could not read the page: $(tail -n 3 "$work/chromium.err")"
  grep -q 'id="verdict" data-verdict="failed"' "$work/both.dom" || fail "the page's verdict"
  for stage in not_sent:3 on_the_way:$wired in_the_service:$dropped; do
    marked=$(grep -oE "class=\"lost stage[0-9]\" data-stage=\"${stage%%:*}\"[^>]*data-count=\"[0-9.]*\"" \
      "$work/both.dom" | sed 's/.*data-count="//; s/"$//' | awk '{ sum += $1 } END { printf "%.0f", sum }')
    [[ $marked == "${stage##*:}" ]] || fail "the page marks $marked lost ${stage%%:*}, not ${stage##*:}"
  done
else
  fail "no chromium to read the page"
fi
echo "real service test: 3 not sent, $wired dropped on the wire, $dropped by the service; each named where"
