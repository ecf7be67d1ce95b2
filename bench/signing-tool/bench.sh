#!/bin/sh
# Times the signing-tool run of one signed receipt (the signature; the till encrypts the
# turnover counter and chains the receipt itself) against a start of /bin/true, side by side,
# and prints the median of each and their ratio (the tool's cost beyond the bare process start).
#
# usage: bench.sh [path/to/ATrustRegistrierkasseExe] [repeats]
set -eu

TOOL=${1:-build/platform/signing-tool/ATrustRegistrierkasseExe}
REPEATS=${2:-50}
[ -x "$TOOL" ] || { echo "signing tool not found: $TOOL" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export ZANQVELMORA_SIGNATURE_CARD="$WORK/karte"
unset ZANQVELMORA_CARD_FAULTS
OUT="$WORK/out.txt"

ENC="RU5DUllQVEVE" # the till's encrypted counter and chaining value: any base64 text will do
CHAIN="Q0hBSU4xMjM="
"$TOOL" --certserialhex --outfile "$OUT"
read -r SERIAL < "$OUT"

receipt() { # the one run of a receipt
    "$TOOL" --signjws "_R1-AT100_KASSE-1_20240301-2_2024-03-01T12:30:00_12,50_0,00_0,00_0,00_0,00_${ENC}_${SERIAL}_${CHAIN}" --outfile "$OUT"
}
baseline() { /bin/true; }

now() { date +%s%N; }
receipt # warm-up: the card exists, the caches are filled
: > "$WORK/tool"; : > "$WORK/base"
i=0
while [ "$i" -lt "$REPEATS" ]; do
    t0=$(now); receipt; t1=$(now); baseline; t2=$(now)
    echo $((t1 - t0)) >> "$WORK/tool"
    echo $((t2 - t1)) >> "$WORK/base"
    i=$((i + 1))
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
TOOL_NS=$(median "$WORK/tool")
BASE_NS=$(median "$WORK/base")
awk -v t="$TOOL_NS" -v b="$BASE_NS" -v n="$REPEATS" 'BEGIN {
    printf "runs per receipt: 1, receipts: %d\n", n
    printf "%-34s %8.2f ms\n", "the tool run (one receipt)", t / 1e6
    printf "%-34s %8.2f ms\n", "a start of /bin/true", b / 1e6
    printf "%-34s %8.2f\n", "ratio tool / bare start", t / b
    printf "ratio signing_tool_vs_bare_start %.2f\n", t / b
}'
