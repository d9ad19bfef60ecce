#!/usr/bin/env bash
set -euo pipefail
library=$1
symbols=$(nm -D --defined-only "$library" | awk '{print $3}' | c++filt)
unexpected=$(printf '%s\n' "$symbols" | grep -v -E '^(KOVRSDK_[A-Za-z0-9_]+|createToolCore|GetPropertyManagerWin_Export|(typeinfo( name)? for |vtable for )?VideoConsoleCore::.*)$' || true)
if [ -n "$unexpected" ]; then
  echo "unexpected exported symbols:"
  printf '%s\n' "$unexpected"
  exit 1
fi
for required in KOVRSDK_Init KOVRSDK_Free_PeCHAR KOVRSDK_Free_DeviceList KOVRSDK_Check_IsFirmwareUpdating; do
  printf '%s\n' "$symbols" | grep -qx "$required" || { echo "missing export $required"; exit 1; }
done
echo "exports ok: $(printf '%s\n' "$symbols" | wc -l) symbols"
