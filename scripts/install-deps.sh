#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when one is missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang ccache mold lld python3
          zlib1g-dev libtinyxml-dev libvorbis-dev libogg-dev glslang-dev libbullet-dev
          libgtest-dev libgmock-dev libbenchmark-dev libglm-dev liblua5.4-dev sox libsamplerate0-dev libsndfile1-dev
          librecast-dev libboost-graph-dev libbox2d-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
