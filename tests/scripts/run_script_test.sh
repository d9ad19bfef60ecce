#!/usr/bin/env bash
# Usage: run_script_test.sh <scripts/run>
# Runs scripts/run in a copy of the repository's layout whose project builds
# one small C program named like the updater; setup and the start of the
# program are stand-ins, and every cmake call is noted on its way through.
set -euo pipefail
run_script=$1

work=$(mktemp -d "${TMPDIR:-/tmp}/run-script-XXXXXX")
trap 'rm -rf "$work"' EXIT
repo=$work/repo
fail() { echo "run script test: $*" >&2; exit 1; }

mkdir -p "$repo/scripts" "$repo/quistrel" "$work/bin"
cp "$run_script" "$repo/scripts/run"
printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/setup"
printf '#!/bin/sh\n: >"%s/started"\necho "started $*" 2>/dev/null\n' "$work" >"$repo/scripts/start-quistrel"
chmod +x "$repo/scripts/setup" "$repo/scripts/start-quistrel"
cat >"$repo/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(run_script_fixture C)
option(TELVORAN_BUILD_TESTS "the real project's switch, given by scripts/run" OFF)
add_subdirectory(quistrel)
add_custom_target(shipped_data)
add_custom_target(udev_rule)
CMAKE
echo 'add_executable(quistrel main.c)' >"$repo/quistrel/CMakeLists.txt"
echo 'int main(void) { return 0; }' >"$repo/quistrel/main.c"

real_cmake=$(command -v cmake)
cat >"$work/bin/cmake" <<WRAPPER
#!/bin/sh
echo "\$*" >>"$work/cmake.calls"
exec "$real_cmake" "\$@"
WRAPPER
chmod +x "$work/bin/cmake"

# Runs scripts/run with `level` as CMAKE_BUILD_PARALLEL_LEVEL (unset when
# empty); its output in $said, its cmake calls in $calls.
start() {
  local level=$1
  : >"$work/cmake.calls"
  if [ -n "$level" ]; then
    said=$(cd "$work" && PATH=$work/bin:$PATH CMAKE_BUILD_PARALLEL_LEVEL=$level repo/scripts/run -f 2>&1) ||
      fail "run failed: $said"
  else
    said=$(cd "$work" && env -u CMAKE_BUILD_PARALLEL_LEVEL PATH="$work/bin:$PATH" repo/scripts/run -f 2>&1) ||
      fail "run failed: $said"
  fi
  calls=$(cat "$work/cmake.calls")
}
first='scripts/run: building the program in build/ (the first build takes about a minute)'
changed='scripts/run: building what changed in build/'

# The first start: said, and built with the jobs asked for.
start 2
[ "$said" = "$first"$'\n'"started -f" ] || fail "first start said: $said"
[ -x "$repo/build/quistrel/quistrel" ] || fail "the first start built no program"
grep -q -e '^--build build -j 2 --target quistrel shipped_data udev_rule' <<<"$calls" ||
  fail "first start did not build with 2 jobs: $calls"

# Nothing changed: nothing said; one job per processor when none is asked for.
start ""
[ "$said" = "started -f" ] || fail "an up-to-date start said: $said"
grep -q -e "^--build build -j $(nproc) --target" <<<"$calls" || fail "not built with $(nproc) jobs: $calls"

# A changed source: said as such, not as a first build.
touch -d '+1 minute' "$repo/quistrel/main.c"
start 1
[ "$said" = "$changed"$'\n'"started -f" ] || fail "a start after a change said: $said"

# Standard output closed, or a full device: what it would say is lost
# without a word on standard error, and the program still starts.
# A changed source each time, so that there is something to say.
minutes=2
for output in closed /dev/full; do
  touch -d "+$minutes minutes" "$repo/quistrel/main.c"
  minutes=$((minutes + 1))
  rm -f "$work/started"
  if [ "$output" = closed ]; then
    (cd "$work" && PATH=$work/bin:$PATH repo/scripts/run -f >&- 2>"$work/noise") || true
  else
    (cd "$work" && PATH=$work/bin:$PATH repo/scripts/run -f >"$output" 2>"$work/noise") || true
  fi
  [ -e "$work/started" ] || fail "a start with standard output $output never started the program"
  [ ! -s "$work/noise" ] || fail "a start with standard output $output said on standard error: $(cat "$work/noise")"
done

# A job count that is no number: a clear error, and no build.
: >"$work/cmake.calls"
if said=$(cd "$work" && PATH=$work/bin:$PATH CMAKE_BUILD_PARALLEL_LEVEL=many repo/scripts/run 2>&1); then
  fail "a job count of 'many' was taken: $said"
fi
grep -q "CMAKE_BUILD_PARALLEL_LEVEL must be a number of jobs (1 or more), not 'many'" <<<"$said" ||
  fail "a job count of 'many' said: $said"
[ ! -s "$work/cmake.calls" ] || fail "a job count of 'many' still ran cmake: $(cat "$work/cmake.calls")"
echo "run script test: passed"
