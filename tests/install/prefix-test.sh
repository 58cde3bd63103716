#!/usr/bin/env bash
# cmake --install into an empty prefix, and what a user finds there: both programs, vesk
# running from it, a valid desktop entry whose Exec and Icon the prefix holds, the icons at
# each size, AppStream metadata that validates, manual pages of this version that render
# without a warning, the bash completion, and each package's licence.
set -euo pipefail
build=$1 version=$2
prefix=$(mktemp -d /tmp/vesk-prefix.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install: FAIL: $*" >&2; exit 1; }
# the loopback guard stays on for the installed programs; the system's tools (man and its
# sandboxed helpers) run as they are, since a sanitizer build's guard cannot live in them
guard=${LD_PRELOAD:-}
unset LD_PRELOAD

cmake --install "$build" --prefix "$prefix" >/dev/null
[[ -x $prefix/bin/VeskClientTest ]] || fail "no bin/VeskClientTest"
said=$(LD_PRELOAD=$guard "$prefix/bin/vesk" --version)
[[ $said == "vesk $version" ]] || fail "bin/vesk --version: $said"

entry=$prefix/share/applications/VeskClientTest.desktop
desktop-file-validate --no-hints "$entry" || fail "the desktop entry is not valid"
[[ -x $prefix/bin/$(sed -n 's/^Exec=//p' "$entry") ]] || fail "the entry's Exec is not in bin/"
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png
  [[ -s $png ]] || fail "no $size-pixel icon"
  # a PNG's width and height stand big-endian at bytes 16 to 23
  read -r -a dims < <(od -An -tu1 -j16 -N8 "$png")
  (( (dims[2] << 8 | dims[3]) == size && (dims[6] << 8 | dims[7]) == size )) || fail "$png is not $size x $size"
done

metainfo=$prefix/share/metainfo/invalid.vesk.ClientTest.metainfo.xml
said=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "the AppStream metadata: $said"
! grep -qE '^[EW]:' <<<"$said" || fail "the AppStream metadata: $said"
grep -qF "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" ||
  fail "the AppStream metadata does not launch $(basename "$entry")"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the AppStream metadata has no release $version"

for page in vesk VeskClientTest; do
  man=$prefix/share/man/man1/$page.1.gz
  gzip -t "$man" || fail "$man is not gzip"
  # the whole page read, so that no early end of the reader breaks zcat's write
  first=$(zcat "$man" | awk 'NR == 1')
  grep -qF "(Client Test) $version\"" <<<"$first" || fail "$page(1) is not of version $version"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >/dev/null) ||
    fail "$page(1) does not render: $warnings"
  [[ -z $warnings ]] || fail "$page(1): $warnings"
done

completion=$prefix/share/bash-completion/completions/vesk
bash -c 'source "$1"; COMP_WORDS=(vesk li); COMP_CWORD=1; _vesk; [[ "${COMPREPLY[*]}" == listen ]]' _ "$completion" ||
  fail "the completion does not complete \"vesk li\""
for package in vesk vesk-client-test; do
  [[ -s $prefix/share/doc/$package/copyright ]] || fail "no copyright file for $package"
  [[ -s $prefix/share/doc/$package/changelog.gz ]] || fail "no changelog for $package"
  zcat "$prefix/share/doc/$package/changelog.gz" | awk 'NR == 1' | grep -qF "($version)" ||
    fail "the changelog's latest entry is not $version"
done
echo "install: everything in place under an empty prefix"
