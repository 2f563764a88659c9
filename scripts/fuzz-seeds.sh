#!/usr/bin/env bash
# Makes seed corpora of real files for the decoder fuzz targets, so that a
# fuzz run starts from real structure rather than only the small hand-made
# files in fuzz/corpus/. Everything comes from the Debian packages that
# scripts/install-deps.sh installs: recordings from sound-theme-freedesktop
# and alsa-utils (the ones the sound tests play), and pictures that
# ImageMagick makes from its built-in photograph (as the picture tests do).
#
#   scripts/fuzz-seeds.sh OUT    -> OUT/image_bmp, OUT/image_gif, ... OUT/sound_ogg
#
# A seed source that is missing is skipped with a note; the script fails only
# when it cannot write OUT.
set -euo pipefail
out=${1:?usage: fuzz-seeds.sh OUT}
mkdir -p "$out"
out=$(cd "$out" && pwd)

note() { echo "fuzz-seeds: $*" >&2; }

# ---- sounds -------------------------------------------------------------------
sounds=/usr/share/sounds
mkdir -p "$out/sound_ogg" "$out/sound_wav"
for f in complete bell alarm-clock-elapsed audio-volume-change phone-outgoing-calling dialog-information; do
  src="$sounds/freedesktop/stereo/$f.oga"
  if [ -f "$src" ]; then cp -L "$src" "$out/sound_ogg/$f.ogg"; else note "missing $src"; fi
done
for f in Front_Center Noise; do
  src="$sounds/alsa/$f.wav"
  if [ -f "$src" ]; then cp -L "$src" "$out/sound_wav/$f.wav"; else note "missing $src"; fi
done

# ---- pictures -------------------------------------------------------------------
# ImageMagick 6 under its versioned name (another `convert` may come first).
magick=convert
[ -x /usr/bin/convert-im6.q16 ] && magick=/usr/bin/convert-im6.q16
if ! command -v "$magick" >/dev/null 2>&1; then
  note "ImageMagick not installed: no picture seeds"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The photograph at an odd width, so that every row stride has padding, and
# small, so that each fuzz input decodes quickly.
"$magick" rose: -resize 37x -define png:exclude-chunks=all "$work/photo.png"
photo="$work/photo.png"
ramp="-alpha set -channel A -fx (i+j)/(w+h) +channel"

make() {  # make TARGET FILE OPTIONS...
  local target=$1 file=$2
  shift 2
  mkdir -p "$out/$target"
  # shellcheck disable=SC2068
  "$magick" "$photo" $@ "$out/$target/$file" 2>/dev/null || note "could not make $target/$file"
}

make image_bmp b1.bmp -monochrome
make image_bmp b4.bmp -colors 16 -type Palette -compress none
make image_bmp b8.bmp -colors 200 -type Palette -compress none
make image_bmp b24.bmp -type TrueColor
make image_bmp b32.bmp $ramp -define bmp3:alpha=true

make image_gif plain.gif
make image_gif interlaced.gif -interlace GIF
make image_gif transparent.gif -fuzz 12% -transparent '#30302d'
make image_gif small-colours.gif -colors 5
make image_gif offset.gif -repage 60x50+10+10
make image_gif animated.gif '(' +clone -negate -transparent black ')' -loop 0

make image_png grey1.png -colorspace Gray -define png:color-type=0 -define png:bit-depth=1
make image_png grey16.png -colorspace Gray -depth 16 -define png:color-type=0 -define png:bit-depth=16
make image_png rgb8.png -define png:color-type=2 -define png:bit-depth=8
make image_png palette.png -colors 60 -define png:color-type=3
make image_png palette-trns.png -colors 60 -fuzz 10% -transparent '#30302d' -define png:color-type=3
make image_png greyalpha8.png -colorspace Gray $ramp -define png:color-type=4 -define png:bit-depth=8
make image_png rgba16.png -depth 16 $ramp -define png:color-type=6 -define png:bit-depth=16
make image_png interlaced.png $ramp -interlace PNG -define png:color-type=6

make image_jpeg colour.jpg -quality 85
make image_jpeg grey.jpg -colorspace Gray
make image_jpeg progressive.jpg -interlace JPEG -sampling-factor 2x2

# ---- image sequences ----------------------------------------------------------------
# Sequence files around real JPEG frames: the header (8 zero bytes, frame
# count, alpha mode, three header values, 4 zero bytes), the offset, size
# and alpha-size tables, then each frame's pictures, every byte k of a
# picture XOR-ed with mask byte k mod 16 (byte for byte what tools/nvseq
# writes, which the fuzz build does not build). perl is part of every Debian
# system.
mkdir -p "$out/sequence_file"
"$magick" "$photo" -quality 80 "$work/f0.jpg"
"$magick" "$photo" -flop -quality 60 "$work/f1.jpg"
"$magick" "$photo" -colorspace Gray -quality 90 "$work/a0.jpg"
"$magick" "$photo" -negate -colorspace Gray -quality 90 "$work/a1.jpg"
sequence() {  # sequence OUT ALPHA_MODE COLOUR... [-- ALPHA...]
  perl -e '
    use strict;
    my ($file, $mode, @rest) = @ARGV;
    my $split = 0; $split++ while $split < @rest && $rest[$split] ne "--";
    my @colour = @rest[0 .. $split - 1];
    my @alpha = $split < @rest ? @rest[$split + 1 .. $#rest] : ();
    my @mask = map { hex } qw(4E 56 53 51 5A 3C 91 E7 08 B2 6D 1F C4 73 A5 39);
    sub slurp { local $/; open(my $f, "<:raw", $_[0]) or die "$_[0]: $!"; my $d = <$f>; $d }
    sub scramble { my @b = unpack("C*", $_[0]); $b[$_] ^= $mask[$_ % 16] for 0 .. $#b; pack("C*", @b) }
    my @c = map { slurp($_) } @colour;
    my @a = map { slurp($_) } @alpha;
    my $n = @c;
    my $pos = 32 + 12 * $n;
    my (@off, @size, @asize);
    for my $i (0 .. $n - 1) {
      push @off, $pos;
      push @size, length $c[$i];
      push @asize, @a ? length $a[$i] : 0;
      $pos += length($c[$i]) + (@a ? length $a[$i] : 0);
    }
    my $data = "\0" x 8 . pack("l<l<l<l<l<", $n, $mode, 640, 480, 30) . "\0" x 4;
    $data .= pack("V*", @off, @size, @asize);
    for my $i (0 .. $n - 1) { $data .= scramble($c[$i]); $data .= scramble($a[$i]) if @a; }
    open(my $o, ">:raw", $file) or die "$file: $!";
    print $o $data;
  ' "$@"
}
sequence "$out/sequence_file/photo-one.seq" 0 "$work/f0.jpg"
sequence "$out/sequence_file/photo-alpha.seq" 1 "$work/f0.jpg" "$work/f1.jpg" -- "$work/a0.jpg" "$work/a1.jpg"
sequence "$out/sequence_file/photo-alpha-only.seq" 2 "$work/f0.jpg" -- "$work/a1.jpg"
