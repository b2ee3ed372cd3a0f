#!/usr/bin/env bash
# Installs the build dependencies that are missing; does nothing when all are present.
set -euo pipefail
pkgs=(cmake ninja-build g++ mpich libmpich-dev libopenblas-dev libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev)
# The install tests compile a program with the flags pkg-config gives.
pkgs+=(pkg-config)
# The vector files are checked against SciPy's Matrix Market reader and writer.
pkgs+=(python3-scipy)
# The test program loads the single-threaded OpenBLAS where it is present.
pkgs+=(libopenblas0-serial)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
