#!/usr/bin/env bash
# Sets Valix up if needed, then runs the tests a contributor runs after each change: the format
# check, the unit and integration suites and the page in Debian's Chromium. With --all it goes
# on, as CI does, with the same suites under AddressSanitizer + UndefinedBehaviorSanitizer, the
# threaded code's suites under ThreadSanitizer and a short fuzzing pass over the decoders.
# Prints the time each step took.
set -euo pipefail
cd "$(dirname "$0")"
all=false
case "${1:-}" in
  "") ;;
  --all) all=true ;;
  *) echo "Utilisation : ./test.sh [--all]" >&2; exit 2 ;;
esac
step() {  # name, command...
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "-- $name: $((SECONDS - start)) s"
}
step setup ./setup.sh
step format tools/checkFormat.sh
step suites ctest --test-dir build --output-on-failure --timeout 900 -j2
step browser node --test --test-concurrency=1 tests/browser/
if $all; then
  step asan tools/sanitize.sh asan
  step tsan tools/sanitize.sh tsan
  step fuzz bash fuzz/smoke.sh
fi
