#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer, replays the kept regression inputs, then
# fuzzes each target for a bounded time (VESK_FUZZ_SECONDS, 30 by default), two at a time. What
# a target prints of its own goes nowhere (-close_fd_mask); the fuzzer's and the sanitizers'
# words stay.
set -euo pipefail
# shellcheck source=prelude.sh
source "$(dirname "$0")/prelude.sh"
build=$here/build-fuzz
seconds=${VESK_FUZZ_SECONDS:-30}
build_preset fuzz "$build"
own_work fuzz
# the targets are what the build made; each has its kept corpus and regressions beside it
mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x -printf '%f\n' |
  sed 's/^fuzz_//' | sort)
for t in "${targets[@]}"; do
  [[ -d $here/fuzz/corpus/$t && -d $here/fuzz/regressions/$t ]] ||
    { echo "fuzz: fuzz_$t has no corpus or regressions folder under fuzz/"; exit 1; }
done
status=0
for t in "${targets[@]}"; do
  # every input that once broke a target stays here and must pass
  mapfile -t kept < <(find "$here/fuzz/regressions/$t" -type f ! -name '.*')
  if ((${#kept[@]})); then
    "$build/fuzz/fuzz_$t" -close_fd_mask=3 "${kept[@]}" >"$work/$t.replay.log" 2>&1 || { cat "$work/$t.replay.log"; status=1; }
  fi
done

run() {
  local t=$1
  mkdir -p "$work/corpus-$t"
  cp "$here/fuzz/corpus/$t/"* "$work/corpus-$t/"
  if "$build/fuzz/fuzz_$t" -close_fd_mask=3 -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/$t-" \
       "$work/corpus-$t" >"$work/$t.log" 2>&1; then
    echo "fuzz_$t: $(grep -E '^Done' "$work/$t.log" || echo done), no failure"
  else
    echo "fuzz_$t FAILED; the input that broke it:"
    tail -n 30 "$work/$t.log"
    ls "$work/$t-"* 2>/dev/null
    return 1
  fi
}
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for t in "${targets[@]:i:2}"; do run "$t" & pids+=($!); done
  for p in "${pids[@]}"; do wait "$p" || status=1; done
done
exit $status
