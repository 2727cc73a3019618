#!/usr/bin/env bash
# Checking builds, each in its own folder beside build/ (-O1 -g):
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer over the unit and integration suites
#   build-tsan  ThreadSanitizer over the suites of the code that splits work across threads
#               (dsp/: workers, resampler, convolution; spatial/: 3D and 8D modes, HRTF loading;
#               audio/: the WAV writer's conversion; analysis/: the A, loudness, the analysis's
#               pass, beats, bass and treble; pipeline/: normalisation, both renders)
# Usage: tools/sanitize.sh [asan|tsan]... (both when none is named). Exits non-zero on any report.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Any report ends the process with an error; leaks are reported too (LeakSanitizer is part of
# AddressSanitizer on Linux).
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

configure() {  # folder, sanitizers
  [ -f "$1/build.ninja" ] && return
  # Warnings are errors in the Release build; under sanitizer instrumentation g++ 12's flow
  # warnings misfire inside the standard library (-Wmaybe-uninitialized in <regex>), so here
  # they stay warnings.
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVALIX_SANITIZE="$2" >/dev/null
}

build() {  # folder, targets...
  local folder=$1
  shift
  local log
  log=$(ninja -C "$folder" -j2 "$@" 2>&1) || { echo "$log"; return 1; }
}

asan() {
  configure build-asan address,undefined
  build build-asan
  # install and debPackage check packaging (file lists, dependencies), not code: they run in the
  # Release build only. Two console tests cap the executable with ulimit -v, under which
  # AddressSanitizer cannot reserve its shadow memory: they too run in the Release build only.
  ctest --test-dir build-asan --output-on-failure --timeout 900 -j2 \
    -E '^(install|debPackage|consoleRoad\.endlessOrHugeInputsStopWithAMessage|consoleRoad\.waitForEnterKeepsNoLine)$'
}

tsan() {
  configure build-tsan thread
  build build-tsan tests_dsp tests_spatial tests_audio tests_analysis tests_pipeline
  # The data-file test only compares the generator's output, a separate single-threaded program.
  # The window's suites stay out: its HTTP library is a prebuilt shared library that the
  # sanitizer cannot see into, so its own locking would be reported as races.
  build-tsan/tests/tests_dsp --gtest_brief=1
  build-tsan/tests/tests_spatial --gtest_brief=1 --gtest_filter='-hrtfData.*'
  build-tsan/tests/tests_audio --gtest_brief=1
  build-tsan/tests/tests_analysis --gtest_brief=1
  build-tsan/tests/tests_pipeline --gtest_brief=1
}

kinds=("$@")
((${#kinds[@]})) || kinds=(asan tsan)
for kind in "${kinds[@]}"; do
  case $kind in
    asan | tsan) "$kind" ;;
    *) echo "usage: tools/sanitize.sh [asan|tsan]..." >&2; exit 2 ;;
  esac
done
