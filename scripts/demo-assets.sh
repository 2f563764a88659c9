#!/usr/bin/env bash
# Draws and synthesises every picture and sound of the demo game from code
# (ImageMagick for pictures, SoX for the synthesised WAVs, oggenc for Ogg
# Vorbis), so the repository holds no binary assets.
#
#   scripts/demo-assets.sh OUT_DIR [NVCLIP]
#
# Writes OUT_DIR/cg, chara, rule, ui and sound, and with NVCLIP (the build's
# clip writer) the opening movie in OUT_DIR/movie. The colours of the flat areas
# are part of the game's contract with its tests (tests/app/demo_game_test.cpp
# samples them from screenshots): change both together.
set -euo pipefail
out=${1:?usage: demo-assets.sh OUT_DIR [NVCLIP]}
nvclip=${2:-}
mkdir -p "$out"/cg "$out"/chara "$out"/rule "$out"/ui "$out"/sound "$out"/movie

# ImageMagick 6 under its versioned name when it exists (Debian installs both).
if command -v convert-im6.q16 >/dev/null; then IM=convert-im6.q16; else IM=convert; fi
for tool in sox oggenc; do
  command -v "$tool" >/dev/null || { echo "demo-assets: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

# A Japanese-capable font for the captions drawn into pictures; without one
# ImageMagick's default font draws the Latin text and boxes for the rest.
font=()
for name in IPAPGothic IPAGothic; do
  f=$(fc-match -f '%{file}' "$name" 2>/dev/null || true)
  if [ -n "$f" ] && [ -f "$f" ]; then font=(-font "$f"); break; fi
done
if [ ${#font[@]} -eq 0 ]; then  # no fontconfig tools: where fonts-ipafont-gothic puts them
  for f in /usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf; do
    if [ -f "$f" ]; then font=(-font "$f"); break; fi
  done
fi

im() { "$IM" "$@"; }
text() { # text SIZE COLOUR GRAVITY X Y STRING: an -annotate group
  printf '%s\n' -pointsize "$1" -fill "$2" -stroke none -gravity "$3" -annotate "+$4+$5" "$6"
}

# ---- backgrounds (640 x 480, opaque) ------------------------------------------
# Title: a dusk gradient with stars; the lowest 40 rows are flat #2a1e3c.
mapfile -t t1 < <(text 54 '#fff4f8' north 0 90 'はるかぜ散歩')
mapfile -t t2 < <(text 20 '#ffd8e8' north 0 168 'a small nvrt demo — click a button')
im -size 640x440 gradient:'#1b2a49'-'#e890b0' \
   -size 640x40 xc:'#2a1e3c' -append \
   -fill '#fff8e0' -draw 'circle 80,60 82,60' -draw 'circle 560,40 562,40' -draw 'circle 470,120 471,120' \
   -draw 'circle 150,150 151,150' -draw 'circle 600,200 601,200' -draw 'circle 40,230 41,230' \
   "${font[@]}" "${t1[@]}" "${t2[@]}" \
   PNG24:"$out/cg/title.png"

# Park by day: sky gradient, hills, a tree; the grass from row 340 is flat #6dbb5a.
im -size 640x340 gradient:'#6fb4f0'-'#d4eefa' \
   -size 640x140 xc:'#6dbb5a' -append \
   -fill '#8fd07a' -draw 'ellipse 140,350 260,60 180,360' -draw 'ellipse 520,345 220,45 180,360' \
   -fill '#6dbb5a' -draw 'rectangle 0,340 639,479' \
   -fill '#fff6c0' -draw 'circle 560,70 596,70' \
   -fill '#ffffff' -draw 'ellipse 160,80 60,20 0,360' -draw 'ellipse 210,70 50,24 0,360' \
   -fill '#7a5230' -draw 'rectangle 70,220 90,345' \
   -fill '#3f8f48' -draw 'circle 80,200 130,200' \
   PNG24:"$out/cg/park.png"

# Hill at sunset: warm sky, a low sun; the ground from row 340 is flat #4a3a50.
im -size 640x340 gradient:'#f4a860'-'#c05878' -flip \
   -size 640x140 xc:'#4a3a50' -append \
   -fill '#ffe0a0' -draw 'circle 320,330 380,330' \
   -fill '#4a3a50' -draw 'rectangle 0,340 639,479' -draw 'ellipse 320,345 400,40 180,360' \
   -fill '#2e2436' -draw 'rectangle 540,250 546,345' -draw 'circle 543,240 570,240' \
   PNG24:"$out/cg/sunset.png"

# Street at night: dark sky with a moon; the road from row 340 is flat #24283c.
im -size 640x340 gradient:'#0a1028'-'#283a68' \
   -size 640x140 xc:'#24283c' -append \
   -fill '#fffbe0' -draw 'circle 120,80 150,80' \
   -fill '#141a30' -draw 'rectangle 380,160 470,340' -draw 'rectangle 490,200 600,340' -draw 'rectangle 20,230 120,340' \
   -fill '#ffd870' -draw 'rectangle 400,180 415,195' -draw 'rectangle 430,220 445,235' -draw 'rectangle 510,230 525,245' \
   -fill '#e0e0f0' -draw 'circle 300,20 301,20' -draw 'circle 250,110 251,110' -draw 'circle 600,60 601,60' \
   PNG24:"$out/cg/night.png"

# Plain black, for fades to and from black.
im -size 640x480 xc:black PNG24:"$out/cg/black.png"

# ---- rule images (grey, 640 x 480): brighter pixels change first ---------------
im -size 480x640 gradient:white-black -rotate -90 -colorspace sRGB -type TrueColor PNG24:"$out/rule/wipe.png"
im -size 640x480 radial-gradient:white-black -colorspace sRGB -type TrueColor PNG24:"$out/rule/circle.png"

# ---- the character (220 x 360, transparent around her) --------------------------
# Her dress is flat #e0607a; the tests sample it at (110, 260) of the picture.
im -size 220x360 xc:none \
   -fill '#5a3a2a' -draw 'ellipse 110,80 62,70 0,360' \
   -fill '#f8dcc8' -draw 'ellipse 110,90 48,54 0,360' \
   -fill '#5a3a2a' -draw 'ellipse 110,52 52,26 180,360' \
   -fill '#302028' -draw 'circle 92,96 96,96' -draw 'circle 128,96 132,96' \
   -fill '#f0a0a0' -draw 'ellipse 84,112 7,4 0,360' -draw 'ellipse 136,112 7,4 0,360' \
   -fill '#c04860' -draw 'ellipse 110,124 9,4 0,180' \
   -fill '#f8dcc8' -draw 'rectangle 100,140 120,160' \
   -fill '#e0607a' -draw 'polygon 60,160 160,160 200,359 20,359' \
   -fill '#ffffff' -draw 'polygon 90,160 130,160 110,190' \
   PNG32:"$out/chara/aoi.png"

# ---- buttons and panels (transparent outside their rounded shape) ---------------
button() { # button FILE WIDTH HEIGHT FILL EDGE INK SIZE CAPTION
  local w=$2 h=$3
  mapfile -t cap < <(text "$7" "$6" center 0 0 "$8")
  im -size "${w}x${h}" xc:none -fill "$4" -stroke "$5" -strokewidth 3 \
     -draw "roundrectangle 2,2 $((w - 3)),$((h - 3)) 14,14" \
     "${font[@]}" "${cap[@]}" PNG32:"$1"
}
button "$out/ui/start.png" 200 56 '#fff0f5' '#c04070' '#802850' 22 'はじめる  Start'
button "$out/ui/load.png" 200 56 '#f0f6ff' '#4060c0' '#283c80' 22 'つづき  Load'
button "$out/ui/choice_a.png" 300 56 '#fff4e0' '#d08030' '#704010' 20 '夕焼けを見に行く  See the sunset'
button "$out/ui/choice_b.png" 300 56 '#eef0ff' '#5050b0' '#283070' 20 '街を歩いて帰る  Walk home'
button "$out/ui/menu.png" 80 30 '#ffffffd8' '#606080' '#303050' 14 'MENU'
button "$out/ui/save.png" 200 44 '#f4fff0' '#40a050' '#205028' 20 'セーブ  Save'
button "$out/ui/restore.png" 200 44 '#f0f6ff' '#4060c0' '#283c80' 20 'ロード  Load'
button "$out/ui/back.png" 200 44 '#fff0f0' '#a04040' '#602020' 20 'もどる  Back'
button "$out/ui/title.png" 200 44 '#f8f0ff' '#8050b0' '#482870' 20 'タイトルへ  Title'
button "$out/ui/saved.png" 180 36 '#fffbe0' '#c0a030' '#605010' 16 'セーブしました  Saved'

# The menu panel: translucent dark glass behind the menu buttons.
im -size 280x250 xc:none -fill '#20203080' -stroke '#c0c0e0' -strokewidth 2 \
   -draw 'roundrectangle 1,1 278,248 18,18' PNG32:"$out/ui/panel.png"
# The message window, translucent, the transparent layer its text is typed
# into, and the click-to-continue mark.
im -size 600x130 xc:none -fill '#101828b0' -stroke '#e0e8ff' -strokewidth 2 \
   -draw 'roundrectangle 1,1 598,128 12,12' PNG32:"$out/ui/window.png"
im -size 568x104 xc:none PNG32:"$out/ui/text.png"
im -size 20x16 xc:none -fill '#fff0a0' -draw 'polygon 0,0 19,0 10,15' PNG32:"$out/ui/next.png"

# ---- sound ------------------------------------------------------------------------
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rate=22050

# melody OUT.wav VOICE "NOTE:BEATS ..." SECONDS_PER_BEAT: one note after the
# other, each with a short release so notes do not click; R is a rest.
melody() {
  local outf=$1 voice=$2 notes=$3 beat=$4 args=() first=1 n len dur
  for n in $notes; do
    len=${n#*:}
    n=${n%%:*}
    dur=$(awk -v b="$beat" -v l="$len" 'BEGIN { printf "%.4f", b * l }')
    [ $first -eq 1 ] || args+=(:)
    first=0
    if [ "$n" = R ]; then
      args+=(synth "$dur" sine 0 vol 0)
    else
      args+=(synth "$dur" "$voice" "$n" fade 0 "$dur" 0.04)
    fi
  done
  sox -q -n -r $rate -c 1 -b 16 "$outf" "${args[@]}"
}

# music NAME BEAT "MELODY" "BASS": the two voices mixed, normalised, then Ogg.
music() {
  melody "$tmp/$1-hi.wav" pluck "$3" "$2"
  melody "$tmp/$1-lo.wav" triangle "$4" "$2"
  sox -q -m -v 0.9 "$tmp/$1-hi.wav" -v 0.35 "$tmp/$1-lo.wav" "$tmp/$1.wav" gain -n -3
  oggenc -Q -q 2 -o "$out/sound/$1.ogg" "$tmp/$1.wav"
}

# Title: a calm C major waltz-like figure, 16 bars of 3 beats.
music title 0.3 \
  "E4:1 G4:1 C5:1 B4:2 G4:1 A4:1 G4:1 E4:1 D4:3 F4:1 A4:1 D5:1 C5:2 A4:1 G4:1 E4:1 C4:1 D4:3
   E4:1 G4:1 C5:1 E5:2 D5:1 C5:1 B4:1 A4:1 G4:3 A4:1 C5:1 F5:1 E5:2 D5:1 C5:1 D5:1 B4:1 C5:3" \
  "C3:3 G2:3 F2:3 G2:3 D3:3 A2:3 G2:3 G2:3
   C3:3 E3:3 A2:3 E3:3 F2:3 D3:3 G2:3 C3:3"

# Story: a walking tune in F major, 8 bars of 4 beats.
music story 0.25 \
  "F4:1 A4:1 C5:1 A4:1 Bb4:2 G4:2 A4:1 C5:1 F5:1 C5:1 D5:2 C5:2
   Bb4:1 D5:1 F5:1 D5:1 C5:2 A4:2 G4:1 A4:1 Bb4:1 G4:1 F4:4
   A4:1 C5:1 F5:1 E5:1 D5:2 Bb4:2 C5:1 A4:1 F4:1 A4:1 G4:2 E4:2
   F4:1 G4:1 A4:1 Bb4:1 C5:2 E4:2 F4:4 R:4" \
  "F2:4 C3:4 F2:4 Bb2:4 Bb2:4 F2:4 C3:4 F2:4 F2:4 Bb2:4 A2:4 C3:4 D3:4 C3:4 F2:4 F2:4"

# A short bright click for the buttons, kept as WAV. 1900 Hz lies between
# the overtones of every note of the music, so the tests can hear it apart.
sox -q -n -r $rate -c 1 -b 16 "$out/sound/click.wav" synth 0.07 sine 1900 fade 0 0.07 0.06 vol 0.7

# ---- the opening movie ---------------------------------------------------------
# Four seconds of the game's colours, one a second (blossom, sky, grass,
# dusk), over a soft 523 Hz tone; Theora and Vorbis in Ogg. The colours are
# part of the contract with tests/app/demo_movie_test.cpp.
if [ -n "$nvclip" ]; then
  "$nvclip" "$out/movie/opening.ogv" --container ogg --video libtheora --audio libvorbis --size 320x240 \
    --fps 25 --seconds 4 --colours e0607a,87b5e8,6dbb5a,2a1e3c --tone 523.25 --amplitude 0.15
fi
