#!/usr/bin/env bash
# Installs the Debian packages nvrt builds and tests with. Idempotent: packages
# already present are skipped, and apt is not touched when nothing is missing.
set -euo pipefail

runtime=(
  build-essential cmake ninja-build pkg-config ccache
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libogg-dev libvorbis-dev
  libsdl2-dev libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libegl-dev libgl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri   # GPU presentation: EGL/GL headers, Mesa (software renderer headless)
  libspeechd-dev libespeak-ng-dev   # self-voicing: speech-dispatcher, espeak-ng as the fallback
  libglib2.0-dev   # the tray icon: StatusNotifierItem and dbusmenu over GDBus
  imagemagick sox vorbis-tools   # the demo game's pictures and sounds are made at build time
)
tests=(
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev liblua5.4-dev libgif-dev
  clang libclang-rt-14-dev xvfb xauth xdotool
  sound-theme-freedesktop alsa-utils manpages-ja
  dbus libglib2.0-bin   # the tray test: its own session bus (dbus-run-session) and a gdbus watcher
)

missing=()
for p in "${runtime[@]}" "${tests[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
