#!/bin/sh
# Converts the same PNGs to BMP with vexapiccmd and with ImageMagick's convert,
# side by side, and prints the fastest time of each and their ratio per image
# (below 1.00: vexapiccmd is faster).
#
# usage: bench.sh [path/to/vexapiccmd] [repeats]
#   CONVERT=...  ImageMagick's convert (default: convert-im6.q16, magick or convert)
#   BENCH_TINY=1 only the receipt-size pictures (the check under ctest)
set -eu

VEXAPIC=${1:-vexapiccmd}
REPEATS=${2:-10}
if [ -z "${CONVERT:-}" ]; then
    for c in convert-im6.q16 magick convert; do
        if command -v "$c" >/dev/null 2>&1; then CONVERT=$c; break; fi
    done
fi
command -v "$VEXAPIC" >/dev/null 2>&1 || [ -x "$VEXAPIC" ] || { echo "vexapiccmd not found: $VEXAPIC" >&2; exit 1; }
[ -n "${CONVERT:-}" ] || { echo "ImageMagick convert not found" >&2; exit 1; }
VEXAPIC=$(cd "$(dirname "$VEXAPIC")" 2>/dev/null && pwd)/$(basename "$VEXAPIC") 2>/dev/null || true

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/in" "$WORK/vx" "$WORK/im"

# The pictures: a 1-bit code image, an 8-bit palette image, a 24-bit photo-like
# image and a 32-bit image with alpha, each at receipt size and at 2000 x 2000.
make_set() { # size suffix
    s=$1; n=$2
    "$CONVERT" -size 41x41 xc: +noise Random -channel G -separate -threshold 50% -scale "$s" \
        -type bilevel "PNG:$WORK/in/code-$n.png"
    "$CONVERT" -size "$s" plasma:fractal -seed 7 -colors 200 "PNG8:$WORK/in/palette-$n.png"
    "$CONVERT" -size "$s" -seed 3 plasma:fractal -blur 0x1 "PNG24:$WORK/in/photo-$n.png"
    "$CONVERT" -size "$s" -seed 5 plasma:fractal \( -size "$s" radial-gradient: \) \
        -alpha off -compose CopyOpacity -composite "PNG32:$WORK/in/alpha-$n.png"
}
make_set 384x384 receipt
[ -n "${BENCH_TINY:-}" ] || make_set 2000x2000 2000

now() { date +%s%N; }

# Runs alternate between the two programs, and the fastest run of each counts,
# so that load from other processes on the machine disturbs both alike.
printf '%-22s %12s %12s %8s\n' image "vexapic ms" "convert ms" ratio
vxsum=0; imsum=0
for f in "$WORK"/in/*.png; do
    name=$(basename "$f" .png)
    "$VEXAPIC" -q -i "$f" -o "$WORK/vx/" -c bmp  # warm-up
    "$CONVERT" "$f" "$WORK/im/$name.bmp"
    [ -s "$WORK/vx/$name.bmp" ] || { echo "vexapiccmd wrote no $name.bmp" >&2; exit 1; }
    vx=0; im=0; i=0
    while [ $i -lt "$REPEATS" ]; do
        t0=$(now); "$VEXAPIC" -q -i "$f" -o "$WORK/vx/" -c bmp; t1=$(now)
        "$CONVERT" "$f" "$WORK/im/$name.bmp"; t2=$(now)
        a=$(( (t1 - t0) / 1000 )); b=$(( (t2 - t1) / 1000 ))
        if [ $vx -eq 0 ] || [ $a -lt $vx ]; then vx=$a; fi
        if [ $im -eq 0 ] || [ $b -lt $im ]; then im=$b; fi
        i=$((i + 1))
    done
    awk -v n="$name" -v a="$vx" -v b="$im" 'BEGIN { printf "%-22s %12.1f %12.1f %8.2f\n", n, a / 1000, b / 1000, a / b }'
    vxsum=$((vxsum + vx)); imsum=$((imsum + im))
done
awk -v a="$vxsum" -v b="$imsum" 'BEGIN { printf "ratio converter_vs_imagemagick %.2f\n", a / b }' 
