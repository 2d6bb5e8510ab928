#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing, the GUI tests and
# the benchmarks need. Safe to run again: returns at once when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-image-formats-plugins
  libeigen3-dev libzip-dev libminizip-dev libpugixml-dev libstb-dev uuid-dev zlib1g-dev libdeflate-dev libisal-dev
  libspng-dev libturbojpeg0-dev
  libglu1-mesa-dev libtinyobjloader-dev libassimp-dev nlohmann-json3-dev libtinygltf-dev
  xvfb xdotool imagemagick
)
# The glTF tests run the reference validator with Node.js; a Node.js installed otherwise
# (with its own npm) is used as it is.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -ne 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages: ${missing[*]}" >&2
    echo "install-deps: run this script as root (or with sudo) to install them" >&2
    exit 1
  fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends --no-upgrade -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

# The glTF validator from npm, into a cache outside the source tree (CMake looks there too:
# VELMAR_GLTF_VALIDATOR_DIR). Pinned, so that every machine checks against the same rules.
validator_version=2.0.0-dev.3.10
validator_dir="${VELMAR_GLTF_VALIDATOR_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmar/gltf-validator}"
if ! grep -qs "\"version\": \"$validator_version\"" \
    "$validator_dir/node_modules/gltf-validator/package.json"; then
  echo "install-deps: installing gltf-validator $validator_version into $validator_dir"
  mkdir -p "$validator_dir"
  npm install --prefix "$validator_dir" --no-save --no-audit --no-fund --loglevel=error \
    "gltf-validator@$validator_version"
fi
