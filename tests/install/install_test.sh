#!/usr/bin/env bash
# Usage: install_test.sh <build folder> <libdir> <C compiler> <C++ compiler> <sanitizer> <examples folder>
set -euo pipefail
build=$1 libdir=$2 cc=$3 cxx=$4 sanitize=$5 examples=$6

work=$(mktemp -d "${TMPDIR:-/tmp}/telvoran-install-XXXXXX")
updater=
# An updater or an example left running by a failed check is ended with the
# test.
trap '[ -z "$updater" ] || kill -KILL "$updater" 2>/dev/null; kill -KILL $(jobs -p) 2>/dev/null || :; rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }

# The library with its versioned name and SONAME, the headers, both
# package descriptions and the udev rule.
lib=$prefix/$libdir
[ -f "$lib/libTelvoran.so.1.0" ] && [ -L "$lib/libTelvoran.so.1" ] && [ -L "$lib/libTelvoran.so" ] ||
  fail "library names: $(ls "$lib")"
# Each tool's output is taken whole before it is searched: under pipefail a
# grep -q that stops reading early would fail the tool with SIGPIPE.
dynamic=$(readelf -d "$lib/libTelvoran.so.1.0") || fail "readelf failed on the library"
grep -q 'SONAME.*\[libTelvoran.so.1\]' <<<"$dynamic" || fail "no SONAME libTelvoran.so.1"
for header in telvoran.h telvoran_export.h tool_core.h; do
  [ -f "$prefix/include/telvoran/$header" ] || fail "no header $header"
done
[ -f "$lib/pkgconfig/telvoran.pc" ] || fail "no pkg-config file"
[ -f "$lib/cmake/Telvoran/TelvoranConfig.cmake" ] || fail "no CMake package"
rule=$prefix/lib/udev/rules.d/70-telvoran.rules
grep -qx 'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="abcd", ATTRS{idProduct}=="2700", TAG+="uaccess"' "$rule" ||
  fail "udev rule: $(cat "$rule")"

# The updater in its own folder, the library beside it, found by its run
# path and not by LD_LIBRARY_PATH.
app=$prefix/libexec/quistrel
for f in quistrel libTelvoran.so.1 setting.cfg QuenmarTARN_MM32_APP_v0E.07.80.0202_20220615.bin; do
  [ -e "$app/$f" ] || fail "updater folder lacks $f: $(ls "$app")"
done
# The bridge images belong to the library, one per simulated model, in a
# folder of its own: the updater writes only the microcontroller.
bridge_images=$prefix/share/telvoran/bridge-images
bridge_image=QuenmarTARN_USB_v24.12.05.01.hex pell_bridge_image=QuenmarPELL_USB_v24.12.05.01.hex
for f in $bridge_image $pell_bridge_image; do
  [ -f "$bridge_images/$f" ] || fail "no bridge image $f: $(ls "$bridge_images" 2>&1)"
done
! ls "$app/"*.hex >/dev/null 2>&1 || fail "a bridge image in the updater's folder: $(ls "$app")"
dynamic=$(readelf -d "$app/quistrel") || fail "readelf failed on the updater"
grep -Eq '(RUNPATH|RPATH).*\[\$ORIGIN\]' <<<"$dynamic" || fail "the updater's run path is not \$ORIGIN"
libraries=$(unset LD_LIBRARY_PATH; ldd "$app/quistrel") || fail "ldd failed on the updater"
grep -q "libTelvoran.so.1 => $app/libTelvoran.so.1" <<<"$libraries" ||
  fail "the updater does not find the library beside itself"

# The installed updater started through its launcher by an ordinary user
# (an unprivileged one when the test runs as root: root writes any file), for
# whom the installed settings are read-only: the SDK's log goes to that
# user's data folder, and nothing says the log could not be made.
as_user=()
if [ "$(id -u)" = 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
user_home=$work/user-home user_tmp=$work/user-tmp
mkdir -p "$user_home" "$user_tmp"
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$work"
  chown 65534:65534 "$user_home" "$user_tmp"
else
  chmod a-w "$app/setting.cfg"
fi
! "${as_user[@]}" test -w "$app/setting.cfg" || fail "the installed setting.cfg is writable by its user"
"${as_user[@]}" env -u APPDATA -u XDG_DATA_HOME -u XDG_RUNTIME_DIR -u LD_LIBRARY_PATH HOME="$user_home" TMPDIR="$user_tmp" \
  QT_QPA_PLATFORM=offscreen TELVORAN_SIMULATED_CARDS=TARN@0e.07.80.0202 "$app/quistrel-launcher" \
  >"$work/updater.log" 2>&1 &
updater=$!
for _ in $(seq 600); do
  grep -qs "CAPTURE_CARD_STATE: Connected" "$user_tmp/quistrel.log" && break
  kill -0 "$updater" 2>/dev/null || break
  sleep 0.1
done
grep -qs "CAPTURE_CARD_STATE: Connected" "$user_tmp/quistrel.log" ||
  { cat "$work/updater.log" "$user_tmp/quistrel.log" 2>/dev/null || :; fail "the updater found no card"; }
kill -TERM "$updater"
updater_status=0
wait "$updater" || updater_status=$?
updater=
[ "$updater_status" = 0 ] || { cat "$work/updater.log"; fail "the updater ended with status $updater_status"; }
ls "$user_home/.local/share/Quenmar/Orvalt/"Device_Log_*.txt >/dev/null 2>&1 ||
  fail "no SDK log in the user's data folder"
for output in "$work/updater.log" "$user_tmp/quistrel-console.log"; do
  ! grep -q "create log file failed!!!" "$output" || { cat "$output"; fail "the SDK made no log: $output"; }
done
! ls "$app/"Device_Log_*.txt >/dev/null 2>&1 || fail "an SDK log in the updater's folder"

# The example clients, built as a caller builds them from the installed
# package alone, with each compiler's default language standard: built as
# the library was (a sanitizer build needs its runtime in the program too).
flags=()
case $sanitize in
  address) flags=(-fsanitize=address,undefined -fno-omit-frame-pointer) ;;
  thread) flags=(-fsanitize=thread) ;;
esac

# Only the installed package's own description can be found, none of the
# system's (libcrypto's among them): a caller of the shared library needs
# no package of the library's own dependencies.
unset PKG_CONFIG_PATH
export PKG_CONFIG_LIBDIR=$lib/pkgconfig
package=$(pkg-config --cflags --libs telvoran) || fail "pkg-config --cflags --libs telvoran failed"
built=$work/built
mkdir -p "$built"
"$cc" "${flags[@]}" -Wall -Wextra -Werror "$examples/update_card.c" $package -Wl,-rpath,"$lib" \
  -o "$built/update_card" || fail "the C example does not build through pkg-config"
"$cxx" "${flags[@]}" -Wall -Wextra -Werror "$examples/update_card_class.cpp" $package -Wl,-rpath,"$lib" \
  -o "$built/update_card_class" || fail "the C++ example does not build through pkg-config"

# A caller built as C++14 stops at once at the class interface's #error,
# which names the standard it needs, and nowhere else in the header.
printf '#include <telvoran/tool_core.h>\n' >"$work/cxx14.cpp"
! "$cxx" -std=c++14 -fsyntax-only $package "$work/cxx14.cpp" >"$work/cxx14.log" 2>&1 ||
  fail "the class interface compiles as C++14"
[ "$(grep -c 'error:' "$work/cxx14.log")" = 1 ] && grep -q 'needs C++17 or later' "$work/cxx14.log" ||
  { cat "$work/cxx14.log"; fail "a C++14 caller does not stop at the #error alone"; }

# The plain functions' header compiles, strictly, as the C and C++
# standards the README names as the oldest: C99 and C++11.
printf '#include <telvoran/telvoran.h>\n' >"$work/plain.c"
"$cc" -std=c99 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only $package "$work/plain.c" ||
  fail "telvoran.h does not compile as C99"
"$cxx" -std=c++11 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only -x c++ $package "$work/plain.c" ||
  fail "telvoran.h does not compile as C++11"

cmake -S "$examples" -B "$work/examples-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="${flags[*]}" -DCMAKE_CXX_FLAGS="${flags[*]}" \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "find_package(Telvoran) failed"; }
cmake --build "$work/examples-build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the CMake build failed"; }
# The package, not the caller, asks for the library's language standard.
commands=$(cat "$work/examples-build/compile_commands.json")
grep -Eq -- '-std=(c|gnu)\+\+20 .*update_card_class\.cpp' <<<"$commands" ||
  fail "Telvoran::Telvoran does not carry C++20: $commands"

# Each example updates a simulated card in a folder holding the shipped
# settings and an image; the shipped settings send the SDK's log to the
# user's data folder, never into the folder the caller runs in. The runs
# last as long as real updates, so they run side by side. The C example
# also writes the bridge images, as the README shows: TARN's once more with
# its standard error a pipe nobody reads (the update goes on), and in the
# area modes, which read the image's Firmware Area header; PELL's to a PELL
# card.
image=QuenmarTARN_MM32_APP_v0E.07.80.0202_20220615.bin
# run_example <name> <cards> <added setting line or ""> <image folder> <image> <command...>
run_example() {
  local name=$1 cards=$2 setting=$3 folder=$4 file=$5
  shift 5
  mkdir "$work/$name"
  cp "$app/setting.cfg" "$folder/$file" "$work/$name/"
  if [ -n "$setting" ]; then
    chmod u+w "$work/$name/setting.cfg"
    echo "$setting" >>"$work/$name/setting.cfg"
  fi
  (cd "$work/$name" && unset APPDATA && export XDG_DATA_HOME="$work/data" TELVORAN_SIMULATED_CARDS=$cards &&
    if [ "$name" = c-bridge-closed-stderr ]; then
      "$@" "$file" 2>&1 >"$work/$name.log" | true
    else
      "$@" "$file" >"$work/$name.log" 2>"$work/$name.err"
    fi)
}
runs=()
run_example c-pkg-config TARN "" "$app" "$image" "$built/update_card" setting.cfg &
runs+=(c-pkg-config:$!)
run_example cxx-pkg-config TARN "" "$app" "$image" "$built/update_card_class" &
runs+=(cxx-pkg-config:$!)
run_example c-cmake TARN "" "$app" "$image" "$work/examples-build/update_card" setting.cfg &
runs+=(c-cmake:$!)
run_example cxx-cmake TARN "" "$app" "$image" "$work/examples-build/update_card_class" &
runs+=(cxx-cmake:$!)
run_example c-bridge TARN "" "$bridge_images" "$bridge_image" "$work/examples-build/update_card" setting.cfg &
runs+=(c-bridge:$!)
run_example c-bridge-closed-stderr TARN "" "$bridge_images" "$bridge_image" \
  "$work/examples-build/update_card" setting.cfg &
runs+=(c-bridge-closed-stderr:$!)
run_example c-bridge-pell PELL "" "$bridge_images" "$pell_bridge_image" \
  "$work/examples-build/update_card" setting.cfg &
runs+=(c-bridge-pell:$!)
run_example c-bridge-area-3 TARN USB_Burn_Area=3 "$bridge_images" "$bridge_image" \
  "$work/examples-build/update_card" setting.cfg &
runs+=(c-bridge-area-3:$!)
# The installed images end inside the Customized Area, which 2 and 4 write:
# the start refuses them after its first record.
run_example c-bridge-area-4 TARN USB_Burn_Area=4 "$bridge_images" "$bridge_image" \
  "$work/examples-build/update_card" setting.cfg &
area_4=$!
for run in "${runs[@]}"; do
  name=${run%%:*} log=$work/${run%%:*}.log err=$work/${run%%:*}.err
  touch "$err"
  wait "${run#*:}" || { cat "$log" "$err"; fail "the example $name failed"; }
  grep -q "UpdateCompleted" "$log" || { cat "$log" "$err"; fail "the example $name reported no completed update"; }
  ! grep -q "create log file failed" "$log" "$err" || { cat "$log" "$err"; fail "the example $name made no SDK log"; }
  ! ls "$work/$name/"Device_Log_*.txt >/dev/null 2>&1 || fail "an SDK log in the working folder of $name"
done
grep -q "^image: 24.12.05.01" "$work/c-bridge.log" && grep -q "USB firmware is verifying" "$work/c-bridge.log" ||
  { cat "$work/c-bridge.log"; fail "the bridge update's image or progress"; }
grep -q "^card: PELL HDMI capture card, ABCD:2701" "$work/c-bridge-pell.log" &&
  grep -q "^image: 24.12.05.01" "$work/c-bridge-pell.log" ||
  { cat "$work/c-bridge-pell.log"; fail "the PELL bridge update's card or image"; }
# The Firmware Area header as the generator wrote it, read big-endian.
grep -q "^FlashWrite -- Header_len - 0x100$" "$work/c-bridge-area-3.err" &&
  grep -q "^FlashWrite -- Boot_Size - 0xbf00$" "$work/c-bridge-area-3.err" ||
  { cat "$work/c-bridge-area-3.err"; fail "the bridge update in area mode 3 read another Firmware Area header"; }
! wait "$area_4" || { cat "$work/c-bridge-area-4.log"; fail "area mode 4 wrote an image that ends before its area"; }
[ "$(tail -n 2 "$work/c-bridge-area-4.log")" = $'Updating initialization\nUpdateFailed' ] &&
  grep -q "^The USB firmware image ends before the end of the Customized Area.$" "$work/c-bridge-area-4.err" ||
  { cat "$work/c-bridge-area-4.log" "$work/c-bridge-area-4.err"; fail "area mode 4's refusal"; }
# Both updates write to standard error from the update thread.
grep -q "^MCU firmware is updating..$" "$work/c-cmake.err" || { cat "$work/c-cmake.err"; fail "no update line on standard error"; }
grep -q "^FlashWrite -- Compare data OK.$" "$work/c-bridge.err" ||
  { cat "$work/c-bridge.err"; fail "no bridge update line on standard error"; }
grep -q "^card: TARN HDMI capture card, ABCD:2700" "$work/c-cmake.log" || { cat "$work/c-cmake.log"; fail "the C example's card"; }
grep -q "^microcontroller firmware: 0e.06.80.0202ff" "$work/c-cmake.log" || { cat "$work/c-cmake.log"; fail "the C example's version"; }
ls "$work/data/Quenmar/Orvalt/"Device_Log_*.txt >/dev/null 2>&1 || fail "no SDK log in the data folder"

# Every installed file is in the manifest, which ends with a line feed, so
# that a `while read` loop sees the last one too; removing what it lists
# leaves nothing but empty folders.
manifest=$build/install_manifest.txt
[ -s "$manifest" ] && [ -z "$(tail -c 1 "$manifest")" ] || fail "the manifest does not end with a line feed"
listed=0
while read -r file; do [ -z "$file" ] || listed=$((listed + 1)); done <"$manifest"
installed=$(find "$prefix" -not -type d | wc -l)
[ "$listed" = "$installed" ] || fail "the manifest lists $listed files, $installed are installed"
# Removed as the README says, also from a prefix whose name holds a space.
for removed in "$prefix" "$work/my prefix"; do
  [ "$removed" = "$prefix" ] || cmake --install "$build" --prefix "$removed" >"$work/install.log" ||
    { cat "$work/install.log"; fail "install to \"$removed\" failed"; }
  xargs -d '\n' rm -- <"$manifest" || fail "removing the manifest's files from \"$removed\" failed"
  left=$(find "$removed" -not -type d)
  [ -z "$left" ] || fail "left after removing the manifest's files: $left"
done
echo "install test: passed"
