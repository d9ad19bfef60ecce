#!/usr/bin/env bash
# Usage: install_test.sh <build folder> <libdir> <C compiler> <sanitizer> <caller source folder>
set -euo pipefail
build=$1 libdir=$2 cc=$3 sanitize=$4 caller=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/telvoran-install-XXXXXX")
updater=
# An updater left running by a failed check is ended with the test.
trap '[ -z "$updater" ] || kill -KILL "$updater" 2>/dev/null; rm -rf "$work"' EXIT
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
[ -f "$prefix/include/telvoran/telvoran.h" ] && [ -f "$prefix/include/telvoran/telvoran_export.h" ] || fail "headers"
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

# The caller: built as the library was (a sanitizer build needs its
# runtime in the program too).
flags=()
case $sanitize in
  address) flags=(-fsanitize=address,undefined -fno-omit-frame-pointer) ;;
  thread) flags=(-fsanitize=thread) ;;
esac

# The shipped settings send the SDK's log to the user's data folder, never
# into the folder the caller runs in.
cp "$app/setting.cfg" "$work/"
run_caller() {
  (cd "$work" && unset APPDATA && XDG_DATA_HOME="$work/data" TELVORAN_SIMULATED_CARDS=TARN "$1") >"$work/run.log" 2>&1 ||
    { cat "$work/run.log"; fail "$1 failed"; }
  grep -q "caller: ABCD 2700 USB type 3, firmware 0e.06.80.0202ff" "$work/run.log" || { cat "$work/run.log"; fail "$1 output"; }
  ! grep -q "create log file failed" "$work/run.log" || { cat "$work/run.log"; fail "$1 made no log"; }
  ls "$work/data/Quenmar/Orvalt/"Device_Log_*.txt >/dev/null 2>&1 || fail "no SDK log in the data folder"
  ! ls "$work/"Device_Log_*.txt >/dev/null 2>&1 || fail "an SDK log in the working folder"
}

export PKG_CONFIG_PATH=$lib/pkgconfig
# The library links libcrypto privately; a static link needs it named.
static_libs=$(pkg-config --static --libs telvoran) || fail "pkg-config failed"
grep -qw -- -lcrypto <<<"$static_libs" || fail "telvoran.pc does not name libcrypto"
"$cc" "${flags[@]}" -std=c11 -Wall -Werror "$caller/caller.c" $(pkg-config --cflags --libs telvoran) \
  -Wl,-rpath,"$lib" -o "$work/caller-pkg-config" || fail "the pkg-config build failed"
run_caller "$work/caller-pkg-config"

cmake -S "$caller" -B "$work/caller-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="${flags[*]}" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "find_package failed"; }
cmake --build "$work/caller-build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the CMake build failed"; }
run_caller "$work/caller-build/caller"
echo "install test: passed"
