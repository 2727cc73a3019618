#!/usr/bin/env bash
# Sets Valix up if needed, then runs every test: the unit and integration suites, and a short
# fuzzing pass over the decoders.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
ctest --test-dir build --output-on-failure --timeout 900 -j2
bash fuzz/smoke.sh
