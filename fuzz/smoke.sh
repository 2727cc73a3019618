#!/usr/bin/env bash
# Builds the decoder fuzz targets with clang 16 and libc++ 16 (libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer) into build-fuzz/ and runs each one briefly from a seed corpus. Exits non-zero on
# any finding. VALIX_FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz
seconds=${VALIX_FUZZ_SECONDS:-20}
testdata=$root/../shared/testdata

# The sanitizers instrument every object of the build, decoders included. libc++ rather than
# libstdc++ 12: clang 16 cannot use the latter's std::expected (hidden behind a concepts level
# that clang only reports from version 19 on), while libc++ 16 has its own. Debian builds the
# libFuzzer runtime itself against libstdc++, so the link names both (their symbols live in
# different namespaces and do not meet).
flags="-g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined"
flags+=" -fno-sanitize-recover=all -stdlib=libc++"
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -G Ninja -DVALIX_FUZZ=ON -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_CXX_FLAGS="$flags" \
         -DCMAKE_EXE_LINKER_FLAGS="-stdlib=libc++ -Wl,--no-as-needed,-lstdc++,--as-needed" &&
       ninja -C "$build" -j2 fuzz_wav fuzz_flac fuzz_mp3; } >"$build/build.log" 2>&1; then
  cat "$build/build.log"
  echo "fuzz targets: build failed"
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/valix-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seeds/wav" "$work/seeds/flac" "$work/seeds/mp3" "$build/findings"

# Small well-formed files in many layouts, so that mutations start from deep inside the
# decoders: short enough that several frames fit below the input size limit.
if command -v sox >/dev/null; then
  n=0
  for layout in "-r 8000 -c 1 -b 8" "-r 44100 -c 2 -b 16" "-r 48000 -c 2 -b 24" \
                "-r 22050 -c 1 -b 32" "-r 32000 -c 2 -e floating-point -b 32" \
                "-r 16000 -c 1 -e floating-point -b 64" "-r 44100 -c 6 -b 16"; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    sox -n $layout "$work/seeds/wav/$n.wav" synth 0.02 sine 440 noise 2>/dev/null || true
  done
  if command -v flac >/dev/null; then
    for options in "-0 --blocksize=192" "-8 --blocksize=256" "-5 --blocksize=1152"; do
      for wav in "$work/seeds/wav/1.wav" "$work/seeds/wav/2.wav" "$work/seeds/wav/3.wav"; do
        n=$((n + 1))
        # shellcheck disable=SC2086
        flac --silent --force --no-padding $options -o "$work/seeds/flac/$n.flac" "$wav" \
          2>/dev/null || true
      done
    done
  fi
  if command -v lame >/dev/null; then
    sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 0.2 sine 440 sine 660 2>/dev/null
    sox -n -r 8000 -c 1 -b 16 "$work/low.wav" synth 0.3 sine 300 2>/dev/null
    lame --quiet -b 32 "$work/long.wav" "$work/seeds/mp3/a.mp3" || true
    lame --quiet -m m -b 8 "$work/low.wav" "$work/seeds/mp3/b.mp3" || true
    lame --quiet --abr 64 --resample 22.05 "$work/long.wav" "$work/seeds/mp3/c.mp3" || true
    lame --quiet -b 32 --tt titre --add-id3v2 "$work/low.wav" "$work/seeds/mp3/d.mp3" || true
  fi
fi

status=0
for kind in wav flac mp3; do
  corpus=$work/corpus/$kind
  mkdir -p "$corpus"
  seeds=("$work/seeds/$kind")
  [ -d "$testdata/$kind" ] && seeds+=("$testdata/$kind")
  log=$build/findings/$kind.log
  # 8 KiB inputs: highly compressible FLAC frames can expand about 80,000 times, which keeps the
  # largest legitimate decode of a fuzz input well inside the memory limits below.
  if "$build/fuzz/fuzz_$kind" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
      -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$kind-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz_$kind: no finding in ${seconds} s ($runs inputs)"
  else
    status=1
    echo "fuzz_$kind: FINDING (see $log and $build/findings/)"
    tail -n 40 "$log"
  fi
done
exit $status
