#!/usr/bin/env bash
# The README's recipe for going past one machine, run across hosts: a small network of network
# namespaces joined by a bridge that has no link to any real interface, addressed from
# 192.0.2.0/24 (a documentation range that is never routed). A control host, two sender hosts
# and a service host share this kernel and this filesystem, and each has its own network stack,
# addresses and routes. Each sender host runs an SSH server that this test starts in its
# namespace, on its address only: Dropbear's server, which Debian ships without a service, so
# that installing it starts nothing on the machine. Its keys and the authorized key live in the
# test's folder, bound over root's home in that host's own mount namespace. The control host runs
# the recipe as the README writes it, with only PARALLEL_SSH added; the service host runs the
# listener with the whole list, and its verdict must hold. Then nftables on the service host
# drops every tenth datagram, and the verdict must name exactly what its counter counted.
# usage: scale-out-test.sh VESK LOOPBACK_GUARD README
set -euo pipefail
# shellcheck source=hosts.sh
. "$(dirname "$0")/hosts.sh"
vesk=$(realpath "$1") guard=$(realpath "$2") readme=$3
vesk_dir=$(dirname "$vesk")
[[ -d /usr/local/bin ]] || { echo "scale-out: no /usr/local/bin to hold vesk on a host"; exit 1; }
for tool in unshare nsenter ip ssh ssh-keygen dropbear dropbearkey parallel jq nft; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin:/sbin
  command -v "$tool" >/dev/null || { echo "scale-out: no $tool"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-scale-out.XXXXXX")
declare -A pid=()
started=()
trap end_hosts EXIT
fail() {
  echo "scale-out: $*" >&2
  for log in "$work"/*.log; do [[ -s $log ]] && { echo "--- $log"; tail -20 "$log"; }; done >&2
  exit 1
}

network=192.0.2.0/24
declare -A address=([ctl]=192.0.2.1 [sender1]=192.0.2.11 [sender2]=192.0.2.12
                    [service]=192.0.2.50)
senders=(sender1 sender2)
# a sanitizers' build keeps its options on every host
carried=()
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  if [[ -n ${!name:-} ]]; then carried+=("$name=${!name}"); fi
done
# What runs on a host: its network and its mount namespace, one locale, the guard that lets it
# reach the test network and nothing else. Entering a mount namespace sets the root to the
# namespace's own: -r keeps the host's process's, where this test itself runs in a chroot.
on() {
  local host=$1
  shift
  nsenter -t "${pid[$host]}" -n -m -r -w -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LC_ALL=C.UTF-8 LD_PRELOAD="$guard" VESK_TEST_NETWORK=$network "${carried[@]}" "$@"
}

# A host is a process that holds new namespaces, for as long as the test at the most.
for host in switch "${!address[@]}"; do
  unshare --net --mount --propagation private sleep 600 &
  pid[$host]=$!
  until_ok 5 own_namespace "${pid[$host]}" || fail "no namespaces for $host"
done

# The bridge lives in a namespace of its own, with no address; each host's eth0 is a veth whose
# other end is a port of it.
nsenter -t "${pid[switch]}" -n ip link add br0 type bridge
nsenter -t "${pid[switch]}" -n ip link set br0 up
for host in "${!address[@]}"; do
  nsenter -t "${pid[switch]}" -n ip link add "to-$host" type veth peer name eth0 netns "${pid[$host]}"
  nsenter -t "${pid[switch]}" -n ip link set "to-$host" master br0 up
  nsenter -t "${pid[$host]}" -n ip link set lo up
  nsenter -t "${pid[$host]}" -n ip addr add "${address[$host]}/24" dev eth0
  nsenter -t "${pid[$host]}" -n ip link set eth0 up
done

# Nothing leaves: no host has a route but the test network's own, and the bridge has no other
# port.
for host in "${!address[@]}"; do
  routes=$(nsenter -t "${pid[$host]}" -n ip -4 route show)
  [[ $routes == "192.0.2.0/24 dev eth0 proto kernel scope link src ${address[$host]} " ||
     $routes == "192.0.2.0/24 dev eth0 proto kernel scope link src ${address[$host]}" ]] ||
    fail "$host has routes beyond the test network: $routes"
  ! nsenter -t "${pid[$host]}" -n ip route get 198.51.100.1 >/dev/null 2>&1 ||
    fail "$host has a route off the test network"
  [[ -z $(nsenter -t "${pid[$host]}" -n ip -6 route show | grep -v '^fe80::/64\|^multicast\|^local') ]] ||
    fail "$host has IPv6 routes"
done
ports=$(nsenter -t "${pid[switch]}" -n ip -o link show master br0 | wc -l)
((ports == ${#address[@]})) || fail "the bridge has $ports ports"
[[ -z $(nsenter -t "${pid[switch]}" -n ip -4 route show) ]] || fail "the bridge's namespace has routes"

# Keys: the client's, each server's, the servers' public halves the client knows beforehand.
ssh-keygen -q -t ed25519 -N '' -C vesk-scale-out -f "$work/id"
: >"$work/known_hosts"
for host in ctl "${senders[@]}"; do
  mkdir -m 700 "$work/home-$host"
  nsenter -t "${pid[$host]}" -m -r -w mount --bind "$work/home-$host" /root
done
for host in "${senders[@]}"; do
  mkdir -m 700 "$work/home-$host/.ssh"
  echo "no-port-forwarding,no-agent-forwarding,no-X11-forwarding,no-pty $(cat "$work/id.pub")" \
    >"$work/home-$host/.ssh/authorized_keys"
  chmod 600 "$work/home-$host/.ssh/authorized_keys"
  dropbearkey -t ed25519 -f "$work/$host.key" >/dev/null 2>&1
  echo "${address[$host]} $(dropbearkey -y -f "$work/$host.key" | grep '^ssh-ed25519')" \
    >>"$work/known_hosts"
  # vesk is where an install puts it: /usr/local/bin, on the PATH the server gives root's
  # sessions, is this host's own folder holding it
  mkdir "$work/bin-$host"
  ln -s "$vesk" "$work/bin-$host/vesk"
  nsenter -t "${pid[$host]}" -m -r -w mount --bind "$work/bin-$host" /usr/local/bin
  # -e hands the server's environment on to its sessions, the PATH aside: the locale and the
  # guard
  nsenter -t "${pid[$host]}" -n -m -r -w -- env -i PATH=/usr/bin:/bin HOME=/root \
    LC_ALL=C.UTF-8 LD_PRELOAD="$guard" VESK_TEST_NETWORK=$network "${carried[@]}" \
    /usr/sbin/dropbear -F -E -e -s -j -k -m -p "${address[$host]}:22" -r "$work/$host.key" \
    -P "$work/$host.pid" 2>"$work/$host.log" &
  started+=($!)
done
for host in "${senders[@]}"; do
  until_ok 10 sh -c "nsenter -t ${pid[$host]} -n ss -Htln | grep -q '${address[$host]}:22 '" ||
    fail "no SSH server on $host"
done
ssh_options="ssh -F /dev/null -i $work/id -o IdentitiesOnly=yes -o BatchMode=yes \
-o UserKnownHostsFile=$work/known_hosts -o GlobalKnownHostsFile=/dev/null \
-o StrictHostKeyChecking=yes -o ConnectTimeout=5"
for host in "${senders[@]}"; do
  # shellcheck disable=SC2086
  found=$(on ctl $ssh_options "${address[$host]}" 'command -v vesk; echo "$LD_PRELOAD $LC_ALL"' 2>&1) ||
    true
  [[ $found == "/usr/local/bin/vesk"$'\n'"$guard C.UTF-8" ]] ||
    fail "vesk, the guard or the locale is not there over ssh on $host: $found"
done

# The recipe, as the README writes it: the listener's line, and the control host's block.
recipe_block() {
  awk -v mark="<!-- $1 -->" '
    $0 == mark { on = 1; next }
    on && /^    / { sub(/^    /, ""); print; found = 1; next }
    on && found { exit }' "$readme"
}
recipe_block "the scale-out listener" >"$work/listener.sh"
recipe_block "the scale-out recipe" >"$work/control.sh"
[[ -s $work/listener.sh && -s $work/control.sh ]] || fail "no recipe in $readme"

count=4000
for i in $(seq 1 $count); do echo "user$i@example.com"; done >"$work/addresses.txt"
service=${address[service]}

# One run of the recipe: the listener on the service host, the shards from the control host.
run() {
  local name=$1
  on service PATH="$vesk_dir:/usr/bin:/bin" SERVICE="$service" \
    sh -euc "cd '$work' && . ./listener.sh" 2>"$work/$name.verdict" &
  local listener_pid=$!
  started+=($listener_pid)
  # as the README says: the shards go once the listener has written that it is ready
  until_ok 60 test -e "$work/ready" || fail "$name: the listener never said it was ready"
  on ctl PARALLEL_SSH="$ssh_options" HOSTS="${address[sender1]},${address[sender2]}" JOBS=2 \
    RATE=500 SERVICE="$service" timeout 120 sh -euc "cd '$work' && . ./control.sh" \
    >"$work/$name.totals" 2>"$work/$name.log" || fail "$name: the recipe failed"
  local waited=0
  while kill -0 "$listener_pid" 2>/dev/null; do
    ((waited++ < 900)) || fail "$name: the listener never ended"
    sleep 0.1
  done
  set +e
  wait "$listener_pid"
  listened=$?
  set -e
  mv "$work/arrivals.txt" "$work/$name.arrivals"
  rm -f "$work/ready"
  mv "$work/shards.json" "$work/$name.shards"
}

# The figure after a name in the listener's verdict line.
verdict() { grep '^vesk listen: expected ' "$work/$1.verdict" | grep -o "$2 [0-9]*" | head -1 | cut -d' ' -f2; }
totals() { jq -r ".$2" "$work/$1.totals"; }

# 1. Every address arrives exactly once, and the shards' totals add up to what the service got.
run whole
((listened == 0)) || fail "whole: the listener exited $listened: $(cat "$work/whole.verdict")"
[[ $(totals whole sent) == "$count" && $(totals whole failed) == 0 && $(totals whole refused) == 0 ]] ||
  fail "whole: the shards' totals are $(cat "$work/whole.totals")"
[[ $(verdict whole expected) == "$count" && $(verdict whole received) == "$count" &&
   $(verdict whole distinct) == "$count" && $(verdict whole missing) == 0 &&
   $(verdict whole duplicates) == 0 && $(verdict whole unknown) == 0 ]] ||
  fail "whole: $(grep 'expected' "$work/whole.verdict")"
grep -q "^vesk listen: $count received, 0 dropped by the system, 0 left unread$" "$work/whole.verdict" ||
  fail "whole: $(cat "$work/whole.verdict")"
# from both sender hosts, each address once
for host in "${senders[@]}"; do
  grep -q "^${address[$host]}:" "$work/whole.arrivals" || fail "whole: nothing came from $host"
done
[[ $(awk '{ print $NF }' "$work/whole.arrivals" | sort -u | wc -l) == "$count" ]] ||
  fail "whole: the arrivals do not name every address"

# 2. The service host's firewall drops every tenth datagram: the verdict finds exactly those.
on service nft -f - <<'RULES'
table inet vesk_loss {
  chain input {
    type filter hook input priority filter; policy accept;
    udp dport 44023 numgen inc mod 10 == 0 counter drop
  }
}
RULES
run lossy
dropped=$(on service nft list chain inet vesk_loss input | grep -o 'counter packets [0-9]*' | cut -d' ' -f3)
((dropped > 0)) || fail "lossy: the rule dropped nothing"
((listened == 3)) || fail "lossy: the listener exited $listened: $(cat "$work/lossy.verdict")"
[[ $(totals lossy sent) == "$count" ]] || fail "lossy: the shards' totals are $(cat "$work/lossy.totals")"
[[ $(verdict lossy missing) == "$dropped" && $(verdict lossy received) == $((count - dropped)) &&
   $(verdict lossy duplicates) == 0 && $(verdict lossy unknown) == 0 ]] ||
  fail "lossy: the rule dropped $dropped: $(grep 'expected' "$work/lossy.verdict")"
grep -q "^vesk listen: $((count - dropped)) received, 0 dropped by the system, 0 left unread$" \
  "$work/lossy.verdict" || fail "lossy: $(cat "$work/lossy.verdict")"
# the missing list names exactly the addresses that did not arrive
# a line alone, or a run of lines, each run's lines read back from the list
{
  { grep '^vesk listen: missing: line ' "$work/lossy.verdict" || true; } |
    sed -E 's/^vesk listen: missing: line [0-9]+: ([^;]*);.*$/\1/'
  { grep -o '^vesk listen: missing: lines [0-9]*-[0-9]*' "$work/lossy.verdict" || true; } |
    awk '{ print $NF }' |
    while IFS=- read -r first last; do sed -n "${first},${last}p" "$work/addresses.txt"; done
} | sort >"$work/missing"
awk '{ print $NF }' "$work/lossy.arrivals" | sort >"$work/arrived"
[[ $(wc -l <"$work/missing") == "$dropped" ]] || fail "lossy: $(wc -l <"$work/missing") named missing"
[[ -z $(comm -12 "$work/missing" "$work/arrived") ]] || fail "lossy: an address both missing and arrived"
sort -m "$work/missing" "$work/arrived" | cmp -s - <(sort "$work/addresses.txt") ||
  fail "lossy: the missing and the arrived are not the list"

echo "scale-out: $count of $count arrived across ${#senders[@]} hosts; with $dropped dropped by the firewall, the verdict named all $dropped"
