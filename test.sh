#!/usr/bin/env bash
# Sets Valix up if needed, then runs every test: the format check, the unit and integration
# suites (Release, warnings as errors), the page in Debian's Chromium, the same suites under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded code's suites under
# ThreadSanitizer, and a short fuzzing pass over the decoders. Prints the time each step took.
set -euo pipefail
cd "$(dirname "$0")"
step() {  # name, command...
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "-- $name: $((SECONDS - start)) s"
}
step setup env VALIX_WERROR=ON ./setup.sh
step format tools/checkFormat.sh
step suites ctest --test-dir build --output-on-failure --timeout 900 -j2
step browser node --test --test-concurrency=1 tests/browser/
step asan tools/sanitize.sh asan
step tsan tools/sanitize.sh tsan
step fuzz bash fuzz/smoke.sh
