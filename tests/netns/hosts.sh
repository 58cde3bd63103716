# What the tests of many namespace hosts share, sourced: a bounded wait, a host's own network
# namespace told, and the end of every process they started. The sourcing script sets pid (an
# associative array, a host's holder each), started (the other processes) and work (its folder).

# Until a command succeeds, for seconds at the most.
until_ok() {
  local seconds=$1 start=$SECONDS
  shift
  until "$@" 2>/dev/null; do
    ((SECONDS - start < seconds)) || return 1
    sleep 0.05
  done
}

# Whether a process holds a network namespace other than this script's.
own_namespace() { [[ $(readlink "/proc/$1/ns/net") != $(readlink /proc/self/ns/net) ]]; }

# Every process started ended and waited for (the hosts' holders, and with them their
# namespaces), and the folder removed.
end_hosts() {
  local p
  for p in "${started[@]}" "${pid[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${started[@]}" "${pid[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
