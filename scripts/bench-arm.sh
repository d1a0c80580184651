#!/usr/bin/env bash
# The full pass against its honest floor on the appliance's processor (32-bit
# ARM, hard float) under user-mode emulation, beside the native pass on the
# same machine. Builds quarn_pass_bench natively and with the cross toolchain,
# runs each stand-in size on every side in turn, so that all sides see the
# same load, and prints pass ms, floor ms, ratio and cpu ratio side by side.
#
# The emulated library starts its tools in one of two ways, and each is a
# side of its own:
#   arm   the ARM stand-ins, which the kernel hands to qemu-arm through a
#         binfmt_misc registration private to this run (in a user namespace
#         of its own: Linux 6.7 or later); every start pays qemu-arm's start-up
#   host  the native stand-ins, which the emulated library starts natively
# The appliance lies between the two: there the tools start at the speed of
# the processor the library runs on.
#
# Figures only; exits non-zero when a pass does not start exactly the tools
# its root demands, or when an emulated pass starts or opens a different
# number of tools or files than the native one.
#   QUARN_BENCH_DIR        native build directory (default: build-bench)
#   QUARN_ARM_BENCH_DIR    cross build directory (default: build-bench-arm)
#   QUARN_JOBS             parallel build jobs (default: all processors)
#   QUARN_BENCH_MIN_TIME   seconds of pass and floor per size and side (default: 2)
#   QUARN_BENCH_SIZES      "D,P D,P ..." (default: every stand-in size)
#   QUARN_BENCH_ARM_TOOLS  the emulated sides: "arm host" (default), "arm" or "host"
#   QUARN_QEMU_ARM         the emulator (default: qemu-arm, else qemu-arm-static)
set -euo pipefail
cd "$(dirname "$0")/.."
native_dir=${QUARN_BENCH_DIR:-build-bench}
arm_dir=${QUARN_ARM_BENCH_DIR:-build-bench-arm}
jobs=${QUARN_JOBS:-$(nproc)}
sizes=${QUARN_BENCH_SIZES:-1,1 1,4 1,16 4,1 4,4 4,16 14,1 14,4 14,16 14,127}
read -r -a sides <<<"${QUARN_BENCH_ARM_TOOLS:-arm host}"
export QUARN_BENCH_MIN_TIME=${QUARN_BENCH_MIN_TIME:-2}
triple="arm-linux-gnueabihf"
sysroot=/usr/$triple

missing=()
command -v "$triple-g++" >/dev/null || missing+=("g++-$triple")
qemu=${QUARN_QEMU_ARM:-$(command -v qemu-arm || command -v qemu-arm-static || true)}
[ -n "$qemu" ] || missing+=(qemu-user)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
command -v unshare >/dev/null || missing+=(util-linux)
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench-arm: missing ${missing[*]}; run scripts/install-deps.sh" >&2
  exit 1
fi

cmake -S . -B "$native_dir" -DQUARN_BUILD_TESTS=ON -DQUARN_BUILD_BENCH=ON >/dev/null
cmake --build "$native_dir" -j "$jobs" --target quarn_pass_bench
cmake -S . -B "$arm_dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$triple.cmake" -DQUARN_BUILD_TESTS=ON \
  -DQUARN_BUILD_BENCH=ON >/dev/null
cmake --build "$arm_dir" -j "$jobs" --target quarn_pass_bench
# Roots in memory, as scripts/bench.sh makes them.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
native_bench=$(cd "$native_dir/bench" && pwd)
arm=$(cd "$arm_dir/bench" && pwd)/quarn_pass_bench
native=$native_bench/quarn_pass_bench
native_stand_in=$native_bench/quarn_bench_stand_in

# 32-bit little-endian ARM executables (the magic and mask Debian's
# qemu-user-binfmt registers), run by qemu-arm, opened once at registration.
rule=':quarn-arm:M::\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00'
rule+=':\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
rule+=":$qemu:F"
# Runs its arguments where the kernel starts ARM programs through qemu-arm:
# a user and mount namespace of their own, with binfmt_misc's instance of
# that namespace, so that the machine's own registrations stay as they are.
with_arm_binfmt() {
  # shellcheck disable=SC2016
  unshare --user --map-root-user --mount sh -c \
    'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc && printf %s "$0" >/proc/sys/fs/binfmt_misc/register &&
     exec "$@"' "$rule" "$@"
}
for i in "${!sides[@]}"; do
  [ "${sides[$i]}" = arm ] || continue
  if ! with_arm_binfmt true 2>/dev/null; then
    echo "bench-arm: the kernel does not start ARM programs in a user namespace of this run's own" \
      "(binfmt_misc there needs Linux 6.7); the side with ARM stand-ins is not measured" >&2
    unset 'sides[i]'
  fi
done
sides=(native "${sides[@]}")

# One size on one side: the row of quarn_pass_bench's table.
run() {
  local side=$1 size=$2
  case $side in
    native) QUARN_BENCH_SIZES=$size "$native" ;;
    arm) QUARN_BENCH_SIZES=$size with_arm_binfmt "$qemu" -L "$sysroot" "$arm" ;;
    host) QUARN_BENCH_SIZES=$size QUARN_BENCH_STAND_IN=$native_stand_in "$qemu" -L "$sysroot" "$arm" ;;
  esac | awk '$1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/ && NF >= 10 && !done { print; done = 1 }'
}

declare -A rows
failed=0
for size in $sizes; do
  for side in "${sides[@]}"; do
    if ! row=$(run "$side" "$size") || [ -z "$row" ]; then
      echo "bench-arm: ${size/,/ x } on the $side side: no figures (see above)" >&2
      failed=1
      continue
    fi
    rows[$side,$size]=$row
  done
done

declare -A titles=([native]="native x86-64" [arm]="ARM, ARM stand-ins" [host]="ARM, native stand-ins")
echo
echo "Full pass against its floor with the stand-in tools: native, and 32-bit ARM under qemu-arm"
printf '%12s' ""
for side in "${sides[@]}"; do printf ' | %-35s' "${titles[$side]}"; done
for side in "${sides[@]:1}"; do printf ' | %-15s' "$side / native"; done
printf '\n%5s %6s' disks parts
for side in "${sides[@]}"; do printf ' | %8s %8s %7s %9s' "pass ms" "floor ms" ratio "cpu ratio"; done
for side in "${sides[@]:1}"; do printf ' | %7s %7s' ratio cpu; done
echo
declare -A within
for size in $sizes; do
  printf '%5s %6s' "${size%,*}" "${size#*,}"
  read -r _ _ _ _ n_ratio n_cpu n_procs _ n_opens _ <<<"${rows[native,$size]:-- - - - 0 0 - - -}"
  for side in "${sides[@]}"; do
    read -r _ _ pass floor ratio cpu _ <<<"${rows[$side,$size]:-- - - - - -}"
    printf ' | %8s %8s %7s %9s' "$pass" "$floor" "$ratio" "$cpu"
  done
  for side in "${sides[@]:1}"; do
    read -r _ _ _ _ ratio cpu procs _ opens _ <<<"${rows[$side,$size]:-- - - - 0 0 - - -}"
    if [ -n "${rows[native,$size]:-}" ] && [ -n "${rows[$side,$size]:-}" ] &&
      { [ "$procs" != "$n_procs" ] || [ "$opens" != "$n_opens" ]; }; then
      echo >&2
      echo "bench-arm: ${size/,/ x } on the $side side: $procs tool starts and $opens opens per pass," \
        "native $n_procs and $n_opens" >&2
      failed=1
    fi
    awk -v a="$ratio" -v b="$n_ratio" -v c="$cpu" -v d="$n_cpu" \
      'BEGIN { if (b > 0 && d > 0) printf " | %7.3f %7.3f", a / b, c / d; else printf " | %7s %7s", "-", "-" }'
    within[$side]=$((${within[$side]:-0} + $(awk -v a="$ratio" -v b="$n_ratio" \
      'BEGIN { print (b > 0 && a / b >= 0.9 && a / b <= 1.1) ? 1 : 0 }')))
  done
  echo
done
count=$(wc -w <<<"$sizes")
for side in "${sides[@]:1}"; do
  echo "${titles[$side]}: ratio within 10% of the native one at ${within[$side]:-0} of $count sizes"
done
exit "$failed"
