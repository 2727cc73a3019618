#!/usr/bin/env bash
# Installs what Valix needs on Debian 12 (as root, or with sudo), then builds it in Release.
# Idempotent and quiet when everything is already in place.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ clang-16 libc++-16-dev libc++abi-16-dev libclang-rt-16-dev
  clang-format-16 pkg-config
  libmpg123-dev libflac-dev libcpp-httplib-dev nlohmann-json3-dev
  libmysofa-dev libmysofa1 libtag1-dev libebur128-dev libmp3lame-dev libgtest-dev python3-h5py
  flac lame sox ffmpeg time bc chromium fonts-noto-color-emoji
  desktop-file-utils man-db groff-base dpkg-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installation des paquets : ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ -f package-lock.json ] && ! npm ls >/dev/null 2>&1; then
  npm ci --no-audit --no-fund --loglevel=error >/dev/null
fi

# One build for ./run.sh and ./test.sh: the tree compiles without a warning on this compiler, so
# every build treats warnings as errors and neither command compiles again after the other.
# VALIX_WERROR=OFF builds a tree with local changes that still warn.
werror=${VALIX_WERROR:-ON}
if [ ! -f build/build.ninja ] || ! grep -qx "VALIX_WERROR:BOOL=$werror" build/CMakeCache.txt; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALIX_WERROR="$werror" >/dev/null
fi
log=$(ninja -C build 2>&1) || { echo "$log"; exit 1; }

if [ ! -f demo/demo.wav ]; then
  mkdir -p demo
  build/tools/valix_demo demo/demo.wav
fi
