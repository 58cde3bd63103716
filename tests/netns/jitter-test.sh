#!/usr/bin/env bash
# Many sender hosts on a network that misbehaves: network namespaces joined by a bridge with no
# link to any real interface (192.0.2.0/24, a documentation range never routed), each sender
# host's link through a delay stage of its own, a vde_switch hub and a wirefilter between two
# taps, since this kernel has no netem. The service host's firewall drops every tenth datagram.
# Each host sends its shard of the list with vesk load --no-offload (a segmented batch would pass
# the firewall as one packet). Twice: once with a delay and no jitter, once with a jitter far
# longer than the gap between sends. Both times the verdict misses exactly what the rule counted;
# each source is reordered with the jitter and never without, as the listener's own lines show.
# usage: jitter-test.sh VESK LOOPBACK_GUARD [HOSTS [ADDRESSES_EACH [RATE [JITTER]]]]
# RATE: each host's datagrams a second; JITTER: the stage's delay in ms and how far it strays.
set -euo pipefail
# shellcheck source=hosts.sh
. "$(dirname "$0")/hosts.sh"
vesk=$(realpath "$1") guard=$(realpath "$2")
hosts=${3:-4} each=${4:-2000} rate=${5:-10000} jitter=${6:-2+1}
for tool in unshare nsenter ip vde_switch wirefilter nft setsid jq; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin:/sbin
  command -v "$tool" >/dev/null || { echo "jitter: no $tool"; exit 1; }
done

# What the network needs of the kernel, checked and never raised: a namespace a host and one for
# the bridge, and a neighbour table with room for every host.
need() {
  local key=$1 want=$2 have
  have=$(sysctl -n "$key" 2>/dev/null) || { echo "jitter: no $key to read"; exit 1; }
  ((have >= want)) || { echo "jitter: $key is $have, and $hosts hosts need $want"; exit 1; }
}
need user.max_net_namespaces $((hosts + 3))
need net.ipv4.neigh.default.gc_thresh3 $((hosts + 2))

work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-jitter.XXXXXX")
declare -A pid=()
started=()
cleanup() {
  stop_stages
  end_hosts
}
trap cleanup EXIT
fail() {
  echo "jitter: $*" >&2
  for log in "$work"/*.log "$work"/*.err; do [[ -s $log ]] && { echo "--- $log"; tail -5 "$log"; }; done >&2
  exit 1
}

network=192.0.2.0/24 service=192.0.2.50 port=44023
senders=()
declare -A address=([service]=$service)
for ((i = 1; i <= hosts; i++)); do
  senders+=("s$i")
  address[s$i]=192.0.2.$((100 + i))
done
on() {
  local host=$1
  shift
  nsenter -t "${pid[$host]}" -n -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
    LD_PRELOAD="$guard" VESK_TEST_NETWORK=$network "$@"
}
sw() { nsenter -t "${pid[switch]}" -n -- "$@"; }
for host in switch "${!address[@]}"; do
  unshare --net sleep 600 &
  pid[$host]=$!
  until_ok 5 own_namespace "${pid[$host]}" || fail "no namespace for $host"
done

# The bridge in a namespace of its own, with no address; the service host's eth0 a port of it.
# A sender host's eth0 is a port of a bridge of its own with tap a-HOST, which the host's hub
# holds; the wirefilter joins the hub to tap b-HOST, a port of the bridge.
sw ip link add br0 type bridge
sw ip link set br0 up
for host in "${!address[@]}"; do
  sw ip link add "to-$host" type veth peer name eth0 netns "${pid[$host]}"
  nsenter -t "${pid[$host]}" -n ip link set lo up
  nsenter -t "${pid[$host]}" -n ip addr add "${address[$host]}/24" dev eth0
  nsenter -t "${pid[$host]}" -n ip link set eth0 up
done
sw ip link set to-service master br0 up
for host in "${senders[@]}"; do
  sw ip link add "br-$host" type bridge
  sw ip tuntap add dev "a-$host" mode tap
  sw ip tuntap add dev "b-$host" mode tap
  sw ip link set "to-$host" master "br-$host" up
  sw ip link set "a-$host" master "br-$host" up
  sw ip link set "b-$host" master br0 up
  sw ip link set "br-$host" up
done

# Nothing leaves: each host's one route is the test network's, and the bridges' namespace has none.
for host in "${!address[@]}"; do
  routes=$(nsenter -t "${pid[$host]}" -n ip -4 route show)
  [[ ${routes% } == "192.0.2.0/24 dev eth0 proto kernel scope link src ${address[$host]}" ]] ||
    fail "$host has routes beyond the test network: $routes"
done
[[ -z $(sw ip -4 route show) ]] || fail "the bridges' namespace has routes"

# Static neighbours, so that no lookup waits behind a stage's delay or a busy processor.
# (from the host's own stack: /sys is the machine's, whatever namespace reads it)
mac() { nsenter -t "${pid[$1]}" -n ip -o link show eth0 | grep -o 'link/ether [^ ]*' | cut -d' ' -f2; }
service_mac=$(mac service)
for host in "${senders[@]}"; do
  nsenter -t "${pid[$host]}" -n ip neigh replace "$service" lladdr "$service_mac" dev eth0 nud permanent
  nsenter -t "${pid[service]}" -n ip neigh replace "${address[$host]}" lladdr "$(mac "$host")" \
    dev eth0 nud permanent
done

# Each host's stage: its hub, and a wirefilter of DELAY (ms, +jitter) with its options. The
# wirefilter reads commands from its standard input and ends at its end: a pipe that stays open.
start_stages() {
  local delay=$1 host
  shift
  for host in "${senders[@]}"; do
    mkdir -p "$work/hub-$host"
    sw vde_switch --daemon --hub --tap "a-$host" --sock "$work/hub-$host" \
      --pidfile "$work/hub-$host.pid" </dev/null >"$work/hub-$host.log" 2>&1
    until_ok 10 test -s "$work/hub-$host.pid" || fail "no hub for $host"
    sw setsid sh -c 'echo $$ >"$0"; sleep infinity | exec wirefilter "$@"' "$work/filter-$host.pgid" \
      -v "$work/hub-$host:tap://b-$host" -d "$delay" "$@" </dev/null >"$work/filter-$host.log" 2>&1 &
    started+=($!)
    until_ok 10 test -s "$work/filter-$host.pgid" || fail "no wirefilter for $host"
  done
}
stop_stages() {
  local file
  for file in "$work"/filter-*.pgid; do
    [[ -s $file ]] && kill -- "-$(cat "$file")" 2>/dev/null || true
    rm -f "$file"
  done
  for file in "$work"/hub-*.pid; do
    [[ -s $file ]] && kill "$(cat "$file")" 2>/dev/null || true
    rm -f "$file"
  done
  # a hub that ended leaves its socket folder; the next one makes it anew
  rm -rf "$work"/hub-*/
}
# What the stages' taps dropped on the way out, in all.
stage_drops() {
  sw ip -s -j link show 2>/dev/null |
    jq '[.[] | select(.ifname | test("^[ab]-s")) | .stats64.tx.dropped + .stats64.rx.dropped] | add // 0' 2>/dev/null || echo unknown
}
# Until a datagram from every host reaches the service host through its stage.
reachable() {
  local host
  for host in "${senders[@]}"; do
    on service "$vesk" listen --bind "$service" --port $((port + 1)) --count 1 --timeout 2 \
      >/dev/null 2>"$work/probe.err" &
    local probe=$!
    until_ok 5 sh -c "nsenter -t ${pid[service]} -n ss -Huln | grep -q '$service:$((port + 1)) '" ||
      return 1
    on "$host" "$vesk" send --host "$service" --port $((port + 1)) probe@x >/dev/null 2>&1
    wait "$probe" || return 1
  done
}

# The list: each host its own shard of consecutive lines.
for ((i = 1; i <= hosts * each; i++)); do echo "user$i@example.com"; done >"$work/addresses.txt"
for ((i = 0; i < hosts; i++)); do
  sed -n "$((i * each + 1)),$(((i + 1) * each))p" "$work/addresses.txt" >"$work/shard-s$((i + 1))"
done
# The service host's firewall, its counter anew for each run.
firewall() {
  on service nft delete table inet vesk_loss 2>/dev/null || true
  on service nft -f - <<RULES
table inet vesk_loss {
  chain input {
    type filter hook input priority filter; policy accept;
    udp dport $port numgen inc mod 10 == 0 counter drop
  }
}
RULES
}

# One run: the stages as asked, the listener with the whole list, every host its shard at once.
run() {
  local name=$1
  shift
  start_stages "$@"
  until_ok 30 reachable || fail "$name: a host does not reach the service through its stage"
  firewall
  rm -f "$work/ready"
  on service "$vesk" listen --bind "$service" --port $port --expect "$work/addresses.txt" \
    --timeout 3 --ready "$work/ready" >"$work/$name.arrivals" 2>"$work/$name.err" &
  local listener=$!
  started+=($listener)
  until_ok 30 test -s "$work/ready" || fail "$name: the listener never got ready"
  local host senders_pids=()
  for host in "${senders[@]}"; do
    on "$host" "$vesk" load --no-offload --host "$service" --port $port --rate "$rate" - \
      <"$work/shard-$host" 2>"$work/$name-$host.log" &
    senders_pids+=($!)
  done
  for p in "${senders_pids[@]}"; do wait "$p" || fail "$name: a sender failed"; done
  set +e
  wait "$listener"
  listened=$?
  set -e
  stop_stages
  dropped=$(on service nft list chain inet vesk_loss input | grep -o 'counter packets [0-9]*' |
    cut -d' ' -f3)
  for host in "${senders[@]}"; do
    grep -q "^vesk load: $each sent, 0 failed, " "$work/$name-$host.log" ||
      fail "$name: $host: $(tail -1 "$work/$name-$host.log")"
  done
  ((dropped > 0)) || fail "$name: the rule dropped nothing"
  ((listened == 3)) || fail "$name: the listener exited $listened, not 3 for a verdict that misses some"
  local line
  line=$(grep '^vesk listen: expected ' "$work/$name.err") || fail "$name: no verdict"
  [[ $line == *", missing $dropped, duplicates 0, unknown 0 "* && $line == *", sources $hosts;"* ]] ||
    fail "$name: the rule dropped $dropped, the stages' taps $(stage_drops): $line"
  grep -q "^vesk listen: $((hosts * each - dropped)) received, 0 dropped by the system, 0 left unread$" \
    "$work/$name.err" || fail "$name: $(grep ' received, ' "$work/$name.err")"
  reordered=$(echo "$line" | grep -o 'reordered [0-9]*' | cut -d' ' -f2)
  # each source's own: a datagram after one of a later line from the same source
  awk '{ source = $1; n = substr($NF, 5) + 0
         if (n < latest[source]) late[source]++; else latest[source] = n
         seen[source] = 1 }
       END { for (s in seen) print s, late[s] + 0 }' "$work/$name.arrivals" | sort >"$work/$name.each"
  [[ $(wc -l <"$work/$name.each") == "$hosts" ]] || fail "$name: sources: $(cat "$work/$name.each")"
  [[ $(awk '{ n += $2 } END { print n + 0 }' "$work/$name.each") == "$reordered" ]] ||
    fail "$name: the sources' late ones do not add up to $reordered: $(cat "$work/$name.each")"
}

# 1. A delay and no jitter: nothing is reordered, and the verdict misses what the rule dropped.
run steady 2
awk '$2 != 0 { exit 1 }' "$work/steady.each" || fail "steady: reordered: $(cat "$work/steady.each")"
steady_dropped=$dropped
# 2. A jitter far past the gap between a host's sends (1 ms either way against 0.1 ms), let
# reorder.
run jittered "$jitter" -N
awk '$2 == 0 { exit 1 }' "$work/jittered.each" ||
  fail "jittered: a source never reordered: $(cat "$work/jittered.each")"
# nothing of the stages is left running
stop_stages
stages_ended() { ! pgrep -f "$work/hub-" >/dev/null; }
until_ok 10 stages_ended || fail "a stage is still running: $(pgrep -af "$work/hub-")"
echo "jitter: $hosts hosts at $rate a second each; steady: $steady_dropped dropped and missed, none reordered;" \
  "jittered: $dropped dropped and missed, $reordered reordered, on every source"
