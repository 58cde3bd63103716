#!/usr/bin/env bash
# Runs the test command (or the command given after --) and says whether it left the machine as
# it found it: the checkout's git status; a listing (path, size, modification time) of the home
# folder, /etc, /var and /tmp; and no process of the run's own still running. Meant for a machine
# where the test command has run once already, as root.
#   check-rerun.sh [--ignore PATH]... [-- COMMAND...]
# Folders are listed by path alone, since a folder's own time changes whenever something is made
# and removed in it, which leaves nothing behind. Left out: apt's lists and archives, /var/log,
# and the clean root that the package test keeps in /var/cache/vesk-clean-root on purpose;
# --ignore leaves out another path (what something else on the machine writes meanwhile).
# A process is the run's own when it carries the run's mark in its environment, or when it was
# started during the run and has been handed to init since. Exit 0 when nothing changed, 1 when
# something did (each change is listed), or the command's own code when it failed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
ignore=(/var/cache/apt /var/lib/apt /var/log /var/cache/vesk-clean-root)
while (($#)); do
  case $1 in
    --ignore) ignore+=("$(realpath -m "$2")"); shift 2 ;;
    --) shift; break ;;
    *) echo "check-rerun: unknown option $1; usage: check-rerun.sh [--ignore PATH]... [-- COMMAND...]" >&2; exit 2 ;;
  esac
done
command=("$@")
((${#command[@]})) || command=(bash "$here/scripts/test.sh")
[[ $(id -u) == 0 ]] || { echo "check-rerun: run as root, as the test command is" >&2; exit 2; }

work=$(mktemp -d /tmp/vesk-rerun.XXXXXX)
trap 'rm -rf "$work"' EXIT
ignore+=("$work")

listing() {
  local prune=() p
  for p in "${ignore[@]}"; do prune+=(-path "$p" -prune -o); done
  find "$HOME" /etc /var /tmp -xdev "${prune[@]}" \
    \( -type d -printf 'folder %p\n' -o -printf '%y %p %s %T@\n' \) 2>/dev/null | LC_ALL=C sort -T "$work"
}
state() { git -C "$here" status --porcelain=v1 --untracked-files=all; listing; }

mark=vesk-rerun-$$-$RANDOM
ticks=$(getconf CLK_TCK)
started=$(awk '{print int($1 * '"$ticks"')}' /proc/uptime)
state >"$work/before"
echo "check-rerun: ${command[*]}"
rc=0
env VESK_RERUN_MARK="$mark" "${command[@]}" || rc=$?
state >"$work/after"

# what is still running of the run
left=()
for p in /proc/[0-9]*; do
  pid=${p#/proc/}
  [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
  if grep -qz "^VESK_RERUN_MARK=$mark\$" "$p/environ" 2>/dev/null; then
    left+=("$pid $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)")
    continue
  fi
  # fields after the command's name: state ppid ... starttime is the 20th of them
  read -r -a stat < <(sed 's/^.*) //' "$p/stat" 2>/dev/null) || continue
  ((${#stat[@]} > 19)) || continue
  if [[ ${stat[1]} == 1 ]] && ((stat[19] >= started)); then
    left+=("$pid $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)")
  fi
done

changed=0
if ! diff -u "$work/before" "$work/after" >"$work/diff"; then
  changed=1
  echo "check-rerun: the run changed these (- before, + after):"
  grep -E '^[-+][^-+]' "$work/diff"
fi
if ((${#left[@]})); then
  changed=1
  echo "check-rerun: still running after the run:"
  printf '  %s\n' "${left[@]}"
fi
((rc == 0)) || { echo "check-rerun: the command failed with $rc"; exit "$rc"; }
((changed == 0)) || exit 1
echo "check-rerun: git status, the listing of $HOME, /etc, /var and /tmp, and the processes are as they were"
