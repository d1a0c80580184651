#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
#   install-deps.sh        everything: library, quarn, every test, ARM, fuzzing
#   install-deps.sh demo   only what scripts/demo.sh needs (library, quarn and
#                          the sample's file-system images)
set -euo pipefail
demo=(cmake g++ make pkg-config nlohmann-json3-dev dosfstools e2fsprogs util-linux)
all=("${demo[@]}" libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils python3
  g++-arm-linux-gnueabihf qemu-user googletest clang libclang-rt-14-dev libxml2-dev valgrind
  python3-jsonschema)
if [ "${1:-}" = demo ]; then
  wanted=("${demo[@]}")
else
  wanted=("${all[@]}")
fi
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for pkg in "${wanted[@]}"; do
  have "$pkg" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing Debian packages: ${need[*]}; install them with: sudo bash scripts/install-deps.sh${1:+ $1}" >&2
    exit 1
  fi
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi
