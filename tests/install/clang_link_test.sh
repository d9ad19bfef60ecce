#!/usr/bin/env bash
# Usage: clang_link_test.sh <source folder> <build folder> <clang> <clang++> <shipped data folder>
# Builds the library with clang and links the C example against it as any
# program would, without -latomic, then updates a simulated card with it:
# an atomic that clang cannot make inline leaves the library calling
# libatomic without saying so. Skipped (77) without clang.
set -euo pipefail
source=$1 build=$2 cc=$3 cxx=$4 shipped=$5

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
"$cc" -Wall -Werror "$source/examples/update_card.c" -I"$source/sdk/include" \
  -L"$build/sdk" -lTelvoran -Wl,-rpath,"$build/sdk" -o "$work/update_card" >"$work/link.log" 2>&1 ||
  { cat "$work/link.log"; fail "the example does not link"; }
# clang's default standard (gnu++14 in clang 14) stops at once at the class
# interface's #error, and nowhere else in the header; C++17 compiles it.
printf '#include <telvoran/tool_core.h>\n' >"$work/class.cpp"
default_standard=$("$cxx" -dM -E -x c++ /dev/null | sed -n 's/^#define __cplusplus \([0-9]*\)L$/\1/p')
if [ "$default_standard" -lt 201703 ]; then
  ! "$cxx" -fsyntax-only -I"$source/sdk/include" "$work/class.cpp" >"$work/default.log" 2>&1 ||
    fail "the class interface compiles with clang's default standard, $default_standard"
  [ "$(grep -c 'error:' "$work/default.log")" = 1 ] && grep -q 'needs C++17 or later' "$work/default.log" ||
    { cat "$work/default.log"; fail "clang's default standard does not stop at the #error alone"; }
fi
"$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$source/sdk/include" "$work/class.cpp" \
  >"$work/cxx17.log" 2>&1 || { cat "$work/cxx17.log"; fail "the class interface does not compile as C++17"; }

image=QuenmarTARN_MM32_APP_v0E.07.80.0202_20220615.bin
cp "$shipped/setting.cfg" "$shipped/$image" "$work/"
(cd "$work" && XDG_DATA_HOME="$work/data" TELVORAN_SIMULATED_CARDS=TARN ./update_card setting.cfg "$image") \
  >"$work/run.log" 2>&1 || { cat "$work/run.log"; fail "the example failed"; }
echo "clang link test: passed"
