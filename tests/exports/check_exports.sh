#!/usr/bin/env bash
# The shared library exports exactly its interface (interface.txt): every
# plain function listed, members of the listed classes and the listed
# functions of namespace VideoConsoleCore, and nothing else (no spdlog, fmt
# or std symbols, nothing of the library's internals).
set -euo pipefail
library=$1
list=${2:-$(dirname "$0")/interface.txt}
symbols=$(nm -D --defined-only "$library" | awk '{print $3}' | c++filt)

plain=$(grep -v -e '^#' -e '^class ' -e '^function ' "$list")
classes=$(sed -n 's/^class //p' "$list" | sed 's/[][\.*^$]/\\&/g' | paste -sd '|')
functions=$(sed -n 's/^function //p' "$list" | paste -sd '|')
allowed="^($(printf '%s\n' "$plain" | paste -sd '|')|((typeinfo( name)? for |vtable for )?VideoConsoleCore::($classes)(::.*)?)|VideoConsoleCore::($functions)\(.*\))$"

unexpected=$(grep -v -E -- "$allowed" <<<"$symbols" || true)
if [ -n "$unexpected" ]; then
  echo "unexpected exported symbols:"
  printf '%s\n' "$unexpected"
  exit 1
fi
missing=0
for required in $plain; do
  grep -qx -- "$required" <<<"$symbols" || { echo "missing export $required"; missing=1; }
done
for class in $(sed -n 's/^class //p' "$list"); do
  grep -qF -- "VideoConsoleCore::$class::" <<<"$symbols" || { echo "missing class $class"; missing=1; }
done
for function in $(sed -n 's/^function //p' "$list"); do
  grep -qF -- "VideoConsoleCore::$function(" <<<"$symbols" || { echo "missing function $function"; missing=1; }
done
[ "$missing" -eq 0 ] || exit 1
echo "exports ok: $(wc -l <<<"$symbols") symbols"
