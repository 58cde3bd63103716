#!/usr/bin/env bash
# Runs a command in a network namespace of its own: only loopback, and a resolver on
# 127.0.0.1 that answers every name "no such name" (or, with --no-resolver, nothing at all),
# so that a real name lookup leaves nothing on the machine's network.
# usage: run-private.sh [--no-resolver] RESPONDER COMMAND...
set -euo pipefail
if [[ "${VESK_IN_PRIVATE_NET:-}" != 1 ]]; then
  export VESK_IN_PRIVATE_NET=1
  exec unshare --net --mount --propagation private -- "$0" "$@"
fi
resolver=1
if [[ "$1" == --no-resolver ]]; then resolver=0; shift; fi
responder=$1; shift

ip link set lo up
conf=$(mktemp)
trap 'rm -f "$conf"' EXIT
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' > "$conf"
mount --bind "$conf" /etc/resolv.conf
if ((resolver)); then
  pid=$("$responder")
  trap 'kill "$pid" 2>/dev/null; rm -f "$conf"' EXIT
fi
"$@"
