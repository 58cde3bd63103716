#!/usr/bin/env bash
# The page of a run, opened in a real browser: Debian's chromium, headless, in a network
# namespace of the test's own with nothing in it but loopback, its profile in the test's
# folder. Three pages: a listener's clean run and its run with a loss made by a firewall
# (listen --report), and a run of two senders' shards made after the fact from the saved JSON
# lines (vesk report). Each page must draw something (its screenshot is not blank), and its DOM
# must say what the listener's JSON totals say, mark each interval of the chart, and name the
# missing lines where the loss was made; the shards' page draws each sender and their sum. Each
# is then read by a script of the test's in a frame 400 px wide: its headline against the JSON,
# a tick and a gridline on each axis, each missing mark's height against its count, a title on
# each slice, no width past the frame, a print and a dark style, every line at least 3:1 against
# the bars and the ground in both, a caption on each table. A run's reversing mark is escaped.
# usage: report-page-test.sh VESK
set -euo pipefail
vesk=$1
if [[ -z ${VESK_OWN_NETWORK:-} ]]; then
  unshare -n true 2>/dev/null || { echo "report page test: no network namespace here" >&2; exit 77; }
  exec unshare -n env VESK_OWN_NETWORK=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
command -v chromium >/dev/null || { echo "report page test: no chromium" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-page.XXXXXX")
trap '[[ -n ${VESK_KEEP:-} ]] || rm -rf "$work"' EXIT
fail() { echo "report page test: $*" >&2; exit 1; }

count=5000 port=44023
awk -v n=$count 'BEGIN { for (i = 1; i <= n; i++) printf "user%d@example.com\n", i }' \
  >"$work/addresses.txt"

# run NAME: a listener with its page and JSON totals, and a sender of the whole list
run() {
  rm -f "$work/ready"
  "$vesk" listen --port $port --expect "$work/addresses.txt" --timeout 1 --json --summary \
    --report "$work/$1.html" --ready "$work/ready" >"$work/$1.json" 2>"$work/$1.err" &
  local listener=$!
  for _ in $(seq 100); do [[ -s $work/ready ]] && break; sleep 0.1; done
  "$vesk" load --no-offload --port $port --rate 5000 - <"$work/addresses.txt" 2>/dev/null ||
    fail "$1: the sender failed"
  wait "$listener" || true
  [[ -s $work/$1.html ]] || fail "$1: no page: $(cat "$work/$1.err")"
}

# browse NAME: the page's DOM after it is drawn, and its screenshot. The browser runs without
# the loopback guard, which is for vesk's sockets; the namespace has no other network anyway.
browse() {
  local flags=(--headless --no-sandbox --disable-gpu --user-data-dir="$work/profile" --no-first-run)
  env -u LD_PRELOAD chromium "${flags[@]}" --dump-dom "file://$work/$1.html" >"$work/$1.dom" 2>>"$work/chromium.log" ||
    fail "$1: chromium could not read the page: $(tail -3 "$work/chromium.log")"
  env -u LD_PRELOAD chromium "${flags[@]}" --window-size=1024,900 --screenshot="$work/$1.png" \
    "file://$work/$1.html" >>"$work/chromium.log" 2>&1 || fail "$1: no screenshot"
  # a blank screenshot is one colour: this one must have a drawn chart's and text's too
  python3 - "$work/$1.png" <<'PY' || fail "$1: the screenshot is blank"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
chunks, at = [], 8
while at < len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    chunks.append((kind, data[at + 8:at + 8 + size]))
    at += 12 + size
width, height, depth, colour = struct.unpack(">IIBB", dict(chunks)[b"IHDR"][:10])
pixels = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
sys.exit(0 if len(set(pixels[1:width * 3])) > 1 or len(set(pixels)) > 3 else 1)
PY
}

# figure NAME FIGURE: a figure of the page's verdict; total NAME FIELD: of the JSON totals
figure() { sed -n "s/.*data-figure=\"$2\">\([^<]*\)<.*/\1/p" "$work/$1.dom" | head -n 1; }
total() { tail -n 1 "$work/$1.json" | grep -o "\"$2\":[0-9a-z]*" | cut -d: -f2; }

check() {
  local name=$1 verdict=$2
  grep -q "id=\"verdict\" data-verdict=\"$verdict\"" "$work/$name.dom" || fail "$name: not $verdict"
  for field in received missing duplicates unknown reordered; do
    [[ $(figure "$name" $field) == "$(total "$name" $field)" ]] ||
      fail "$name: the page's $field $(figure "$name" $field), the totals' $(total "$name" $field)"
  done
  # a mark in the chart for each interval of its table
  local marks rows
  marks=$(grep -o 'class="slice"' "$work/$name.dom" | wc -l)
  rows=$(sed -n '/id="series"/,/<\/table>/p' "$work/$name.dom" | grep -c '<tr><td>')
  ((marks > 0 && marks == rows)) || fail "$name: $marks marks for $rows intervals"
}

run clean
browse clean
check clean passed
grep -q '<ol id="missing">\s*</ol>' "$work/clean.dom" || [[ -z $(grep -o '<li data-first-line' "$work/clean.dom") ]] ||
  fail "clean: missing lines named"

# every tenth packet dropped on the way in: the missing lines are every tenth of the list
nft add table inet loss
nft add chain inet loss in '{ type filter hook input priority 0; }'
nft add rule inet loss in udp dport $port numgen inc mod 10 == 0 counter drop
run lossy
browse lossy
check lossy failed
mapfile -t lines < <(grep -o 'li data-first-line="[0-9]*"' "$work/lossy.dom" | grep -o '[0-9]*')
((${#lines[@]} > 0)) || fail "lossy: no missing line named"
for line in "${lines[@]}"; do
  (((line - lines[0]) % 10 == 0)) || fail "lossy: line $line is missing, not one in ten from ${lines[0]}"
done
marked=$(grep -c 'class="missing"' "$work/lossy.dom" || true)
((marked > 0)) || fail "lossy: no loss marked on the chart"

# two senders' shards of the list at once, each half its own file, saved as parallel leaves
# them (one after the other in one file); the listener's JSON saved beside them (shards.json,
# whose totals the page must say)
nft flush ruleset
rm -f "$work/ready"
"$vesk" listen --port $port --expect "$work/addresses.txt" --timeout 1 --json --interval 0.2 \
  --ready "$work/ready" >"$work/shards.json" 2>"$work/listener.err" &
listener=$!
for _ in $(seq 100); do [[ -s $work/ready ]] && break; sleep 0.1; done
head -n $((count / 2)) "$work/addresses.txt" >"$work/shard-1.txt"
tail -n +$((count / 2 + 1)) "$work/addresses.txt" >"$work/shard-2.txt"
for shard in 1 2; do
  "$vesk" load --no-offload --port $port --rate 2500 --json --summary --interval 0.2 - \
    <"$work/shard-$shard.txt" >"$work/shard-$shard.json" 2>/dev/null &
done
wait %2 %3 || fail "shards: a sender failed"
wait "$listener" || fail "shards: the listener's verdict: $(tail -n 2 "$work/listener.err")"
cat "$work/shard-1.json" "$work/shard-2.json" >"$work/senders.json"
"$vesk" report --output "$work/shards.html" "$work/shards.json" "$work/senders.json" 2>"$work/shards.err" ||
  fail "shards: vesk report: $(cat "$work/shards.err")"
browse shards
check shards passed
senders=$(grep -oE 'class="sent s[0-9]" data-sender="[^"]*"' "$work/shards.dom" | sort -u | wc -l)
((senders == 2)) || fail "shards: $senders senders drawn, not 2"
grep -q 'class="sent sum" data-sender="sum"' "$work/shards.dom" || fail "shards: no sum drawn"
[[ $(figure shards sent) == "$count" ]] || fail "shards: the page says $(figure shards sent) sent, not $count"

# look NAME: the page in a frame 400 px wide, read by a script of the test's own: the headline,
# the axes, the missing marks against their counts, the titles, the width, the print and dark
# styles and the contrast of the lines; it writes what it found into its own page, dumped
cat >"$work/look.html" <<'HTML'
<!DOCTYPE html><html><body><iframe id="f" style="width:400px;height:600px;border:0"></iframe>
<pre id="out">waiting</pre><script>
const name = location.hash.slice(1), f = document.getElementById("f");
f.onload = () => {
  const d = f.contentDocument, w = f.contentWindow, said = [];
  const fault = (text) => said.push("FAULT " + text);
  const q = (s) => Array.from(d.querySelectorAll(s));
  const head = (k) => { const e = d.querySelector('[data-headline="' + k + '"]'); return e ? e.textContent : null; };
  said.push("arrived " + head("arrived"), "loss " + head("loss"), "rate " + head("rate"));
  for (const axis of ["x", "y"]) {
    if (!q('.grid[data-axis="' + axis + '"]').length) fault("no gridline on " + axis);
    if (!q('.tick[data-axis="' + axis + '"]').length) fault("no tick on " + axis);
  }
  if (!q('.tick[data-axis="x"]').some((t) => / s/.test(t.textContent))) fault("no seconds on x");
  if (!q(".clock").length) fault("no clock times on x");
  if (!/,/.test(q('.tick[data-axis="y"]').map((t) => t.textContent).join(" ")) &&
      q('.tick[data-axis="y"]').some((t) => +t.textContent.replace(/,/g, "") >= 1000)) fault("y ticks ungrouped");
  // a missing mark stands as high for its count as the bar beside it for its own
  for (const g of q("g.at")) {
    if (!g.querySelector("title")) fault("a slice without a title");
    const bar = g.querySelector(".slice"), lost = g.querySelector(".missing");
    if (!bar || !lost) continue;
    const b = +bar.dataset.count, l = +lost.dataset.count, hb = +bar.getAttribute("height"), hl = +lost.getAttribute("height");
    if (b > 20 && l > 0 && Math.abs(hl / l - hb / b) > 0.2 * (hb / b) + 0.02) fault("missing " + l + " drawn " + hl + " high beside " + b + " drawn " + hb);
  }
  // every mark within the plot's frame
  const frame = d.querySelector(".frame"), fy = +frame.getAttribute("y"), fh = +frame.getAttribute("height");
  for (const r of q("rect.slice, rect.missing")) {
    const y = +r.getAttribute("y"), h = +r.getAttribute("height");
    if (y < fy - 0.5 || y + h > fy + fh + 0.5) { fault("a mark outside the frame: y " + y + " height " + h); break; }
  }
  if (d.documentElement.scrollWidth > 400) fault("wider than 400 px: " + d.documentElement.scrollWidth);
  const rules = Array.from(d.styleSheets[0].cssRules);
  const media = (m) => rules.find((r) => r.media && r.media.mediaText.includes(m));
  if (!media("print")) fault("no print style");
  const dark = media("dark");
  if (!dark) fault("no dark style");
  const lum = (hex) => { const c = hex.replace("#", "").replace(/^(.)(.)(.)$/, "$1$1$2$2$3$3");
    const ch = [0, 2, 4].map((i) => parseInt(c.slice(i, i + 2), 16) / 255).map((v) => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4));
    return 0.2126 * ch[0] + 0.7152 * ch[1] + 0.0722 * ch[2]; };
  const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
  const root = rules.find((r) => r.selectorText === ":root").style;
  for (const [scheme, style] of [["light", root], ["dark", dark.cssRules[0].style]])
    for (const line of ["--s0", "--s1", "--s2", "--s3", "--s4", "--sum"])
      for (const under of ["--bar", "--ground"]) {
        const r = ratio(style.getPropertyValue(line).trim(), style.getPropertyValue(under).trim());
        if (r < 3) fault(scheme + " " + line + " against " + under + ": " + r.toFixed(2));
      }
  for (const t of q("table")) if (!t.querySelector("caption")) fault("a table without a caption: " + t.id);
  document.getElementById("out").textContent = said.join("\n") + "\nDONE";
};
f.src = name + ".html";
</script></body></html>
HTML
look() {
  env -u LD_PRELOAD chromium --headless --no-sandbox --disable-gpu --user-data-dir="$work/profile" \
    --no-first-run --allow-file-access-from-files --virtual-time-budget=5000 --dump-dom \
    "file://$work/look.html#$1" 2>>"$work/chromium.log" |
    sed -n '/<pre id="out">/,/<\/pre>/p' >"$work/$1.look"
  grep -q DONE "$work/$1.look" || fail "$1: the page could not be looked at: $(cat "$work/$1.look")"
  ! grep FAULT "$work/$1.look" || fail "$1: $(grep FAULT "$work/$1.look" | head -3)"
  local arrived loss expected missing
  expected=$(total "$1" expected) missing=$(total "$1" missing)
  arrived=$(sed -n 's/.*arrived \([0-9,]*\) of \([0-9,]*\) expected$/\1 \2/p' "$work/$1.look" | tr -d ,)
  [[ $arrived == "$((expected - missing)) $expected" ]] || fail "$1: the headline's arrived: $arrived"
  loss=$(sed -n 's/^loss .*(\([0-9]*\))$/\1/p' "$work/$1.look")
  [[ $loss == "$missing" ]] || fail "$1: the headline's loss $loss, the totals' $missing"
}
for name in clean lossy shards; do look $name; done

# what a terminal shows escaped is escaped on the page too: a reversing mark stays a mark
printf 'plain@x\nevil\342\200\256moc.x@x\n' >"$work/odd.txt"
"$vesk" listen --port $port --expect "$work/odd.txt" --timeout 0.2 --report "$work/odd.html" 2>/dev/null &&
  fail "odd: a verdict of nothing passed"
grep -qF 'evil\u{202e}moc.x@x' "$work/odd.html" || fail "odd: the reversing mark is not escaped"
! grep -q $'\u202e' "$work/odd.html" || fail "odd: the reversing mark stands on the page"
grep -q '<p class="none">none</p>' "$work/odd.html" || fail "odd: no 'none' under the empty duplicates"

echo "report page test: a clean and a lossy run's pages and two shards' page, read back in chromium"
