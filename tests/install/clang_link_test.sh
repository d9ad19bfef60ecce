#!/usr/bin/env bash
# Usage: clang_link_test.sh <source folder> <build folder> <clang> <clang++>
# Builds the library with clang and links a C caller against it as any
# program would, without -latomic: an atomic that clang cannot make inline
# leaves the library calling libatomic without saying so. Skipped (77)
# without clang.
set -euo pipefail
source=$1 build=$2 cc=$3 cxx=$4

fail() { echo "clang link test: $*" >&2; exit 1; }
if [ ! -x "$cc" ] || [ ! -x "$cxx" ]; then
  echo "clang link test: no clang here, skipped"
  exit 77
fi

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=None -DTELVORAN_BUILD_TESTS=OFF \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; fail "configure failed"; }
cmake --build "$build" -j 2 --target Telvoran >"$build.build.log" 2>&1 || { cat "$build.build.log"; fail "build failed"; }

lib=$build/sdk/libTelvoran.so
# Taken whole first: under pipefail a grep -q that stops reading early would
# fail nm with SIGPIPE and hide the very call it found.
undefined=$(nm -D --undefined-only "$lib") || fail "nm failed on the library"
if grep -q '__atomic_' <<<"$undefined"; then
  fail "the library calls libatomic: $(grep '__atomic_' <<<"$undefined" | tr -s ' \n' ' ')"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/telvoran-clang-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$cc" -std=c11 -Wall -Werror "$source/tests/install/caller/caller.c" -I"$source/sdk/include" \
  -L"$build/sdk" -lTelvoran -Wl,-rpath,"$build/sdk" -o "$work/caller" >"$work/link.log" 2>&1 ||
  { cat "$work/link.log"; fail "the caller does not link"; }
cp "$source/firmware/setting.cfg" "$work/"
(cd "$work" && TELVORAN_SIMULATED_CARDS=TARN ./caller) >"$work/run.log" 2>&1 || { cat "$work/run.log"; fail "the caller failed"; }
echo "clang link test: passed"
