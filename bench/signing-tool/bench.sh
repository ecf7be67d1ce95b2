#!/bin/sh
# Times the four signing-tool runs of one signed receipt (encrypt and decrypt the turnover
# counter, chaining value, signature) against four starts of /bin/true, side by side, and
# prints the median of each, the cost of one tool run and the ratio (the tool's share of the
# time beyond the bare process start).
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

"$TOOL" --aes_generate --outfile "$OUT"
read -r KEY < "$OUT"
"$TOOL" --certserialhex --outfile "$OUT"
read -r SERIAL < "$OUT"
PREVIOUS="eyJhbGciOiJFUzI1NiJ9.X1IxLUFUMTAwX0tBU1NFLTFfMjAyNDAzMDEtMQ.c2lnbmF0dXJl"

receipt() { # the four runs of one receipt
    "$TOOL" --aes_encrypt --aes_key "$KEY" --umsatz 123456 --kassenid KASSE-1 --belegnummer 20240301-2 --outfile "$OUT"
    read -r ENC < "$OUT"
    "$TOOL" --aes_decrypt --aes_key "$KEY" --encrypted_data "$ENC" --kassenid KASSE-1 --belegnummer 20240301-2 --outfile "$OUT"
    "$TOOL" --hash_sig_voriger_beleg "$PREVIOUS" --outfile "$OUT"
    read -r CHAIN < "$OUT"
    "$TOOL" --signjws "_R1-AT100_KASSE-1_20240301-2_2024-03-01T12:30:00_12,50_0,00_0,00_0,00_0,00_${ENC}_${SERIAL}_${CHAIN}" --outfile "$OUT"
}
baseline() { /bin/true; /bin/true; /bin/true; /bin/true; }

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
    printf "runs per receipt: 4, receipts: %d\n", n
    printf "%-34s %8.2f ms\n", "four tool runs (one receipt)", t / 1e6
    printf "%-34s %8.2f ms\n", "one tool run", t / 4e6
    printf "%-34s %8.2f ms\n", "four starts of /bin/true", b / 1e6
    printf "%-34s %8.2f\n", "ratio tool / bare start", t / b
}'
