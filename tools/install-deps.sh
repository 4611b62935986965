#!/usr/bin/env bash
# Installs, on Debian 12, every package that building and testing quillon needs, when one of
# them is missing (nothing is asked for, and nothing needs the network, when all are there).
# The one list of them: the README's commands and CI both use it.
set -euo pipefail

packages=(
  # build (mold: the linker)
  build-essential cmake ninja-build ccache mold pkg-config git
  # the kernel's input event codes, which the physical-key table is tested against
  linux-libc-dev
  # the call bridge's generator (tools/gen_bridge.py)
  python3
  # the help previews' generator (app/src/ui/assets/gifs/make_gifs.py)
  python3-pil
  # library and its tests
  libgtest-dev libgmock-dev libbenchmark-dev libhidapi-dev
  # host input: X11 RECORD capture (libXtst), display bounds (libXrandr), game controllers
  # (SDL2, loaded by the library when a gamepad is first read); the tests start their own Xvfb
  libx11-dev libxtst-dev libxrandr-dev libsdl2-dev xvfb
  # the start-up measure's private session bus (a desktop session has one)
  dbus-daemon
  # the application: Qt 6 (its bridge client needs Qt Core only)
  qt6-base-dev
  # the screen toolkit's SVG icons, and the system's font configuration (read ahead at start)
  qt6-svg-dev libfontconfig-dev
  # the tutorial videos' web view, a module of its own opened when a tutorial is first shown
  # (its engine process and resources come with it)
  qt6-webengine-dev
  # the fonts that draw every locale's texts (Latin, Cyrillic, Vietnamese, Thai, CJK)
  fonts-noto-core fonts-noto-cjk
  # the screens' design faces: geometric (titles, bodies), humanist (labels), rounded (badges),
  # and the geometric face of the Cyrillic texts, Latin and Cyrillic in one face in every
  # weight the looks use, 400 to 800 (League Spartan has no Cyrillic)
  fonts-league-spartan fonts-cantarell fonts-comfortaa fonts-manrope
  # sanitizers and libFuzzer
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ $status == ii* ]] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
