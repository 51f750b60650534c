#!/bin/sh
# check_executable_exports.sh <executable> <name>...: fails unless, of the names the executable's
# dynamic symbol table defines, exactly the given (demangled) names are its own: the rest must be
# names the shared libraries it needs define too (template instances and copied data the dynamic
# linker has to see in the executable). CTest velmora_executable_exports_test (cmake/Console.cmake).
set -eu
exe=$1
shift
names() { nm -D --defined-only "$1" | awk 'NF == 3 { sub(/@.*/, "", $3); print $3 }' | sort -u; }
libraries=$(ldd "$exe" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }')
shared=$(mktemp)
own=$(mktemp)
trap 'rm -f "$shared" "$own"' EXIT
for lib in $libraries; do names "$lib"; done | sort -u >"$shared"
names "$exe" | comm -23 - "$shared" |
  grep -vE '^(_IO_stdin_used|_edata|_end|__bss_start|_init|_fini|__data_start|data_start)$' |
  c++filt | sort >"$own" || true
expected=$(for name in "$@"; do echo "$name"; done | sort)
if [ "$(cat "$own")" != "$expected" ]; then
  echo "exported from $exe:"
  cat "$own"
  exit 1
fi
