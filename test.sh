#!/usr/bin/env bash
# Sets Valix up if needed, then runs every test: the unit and integration suites, the page in
# Debian's Chromium, and a short fuzzing pass over the decoders.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
ctest --test-dir build --output-on-failure --timeout 900 -j2
node --test --test-concurrency=1 tests/browser/
bash fuzz/smoke.sh
