#!/usr/bin/env bash
# Installs, on Debian 12, every package that building and testing quillon needs.
# The one list of them: the README's commands and CI both use it.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config git
  # the kernel's input event codes, which the physical-key table is tested against
  linux-libc-dev
  # the call bridge's generator (tools/gen_bridge.py)
  python3
  # library and its tests
  libgtest-dev libgmock-dev libbenchmark-dev libhidapi-dev
  # host input: X11 RECORD capture (libXtst), display bounds (libXrandr), game controllers
  # (SDL2); the tests start their own Xvfb
  libx11-dev libxtst-dev libxrandr-dev libsdl2-dev xvfb
  # the application: Qt 6 (its bridge client needs Qt Core only)
  qt6-base-dev
  # the screen toolkit's SVG icons
  qt6-svg-dev
  # the fonts that draw every locale's texts (Latin, Cyrillic, Vietnamese, Thai, CJK)
  fonts-noto-core fonts-noto-cjk
  # the screens' design faces: geometric (titles, bodies), humanist (labels), rounded (badges)
  fonts-league-spartan fonts-cantarell fonts-comfortaa
  # sanitizers and libFuzzer
  clang-14 libclang-rt-14-dev
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${packages[@]}"
