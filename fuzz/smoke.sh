#!/usr/bin/env bash
# Builds the decoder and SOFA reader fuzz targets with clang 16 and libc++ 16 (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) into build-fuzz/ and runs each one briefly from a
# seed corpus. Exits non-zero on any finding in Valix's code. VALIX_FUZZ_SECONDS sets the time per
# target (default 20).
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
       ninja -C "$build" -j2 fuzz_wav fuzz_flac fuzz_mp3 fuzz_sofa; } >"$build/build.log" 2>&1; then
  cat "$build/build.log"
  echo "fuzz targets: build failed"
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/valix-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seeds/wav" "$work/seeds/flac" "$work/seeds/mp3" "$work/seeds/sofa" \
  "$build/findings"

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

# Small SOFA sets in the layouts the reader meets, from the tests' generator (python3 with h5py).
for py in /usr/bin/python3 python3; do
  if "$py" -c 'import h5py' 2>/dev/null; then
    gen=$root/tests/spatial/makeSOFA.py
    "$py" "$gen" "$work/seeds/sofa/a.sofa" --taps 32 --az-step 90 --el-step 45
    "$py" "$gen" "$work/seeds/sofa/b.sofa" --taps 16 --az-step 120 --el-step 60 --variant cartesian
    "$py" "$gen" "$work/seeds/sofa/c.sofa" --taps 16 --az-step 120 --el-step 60 --variant delays \
      --rate 44100
    break
  fi
done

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

# The SOFA reader hands the bytes to libmysofa, which Debian's build crashes on or loops forever
# on with some damaged files: Valix reads SOFA files in a child process for that reason. The
# fuzzer keeps going after such faults (fork mode), and each recorded input is replayed to see
# where it fails: inside libmysofa (reported, known), or anywhere else (a finding). Leaks are not
# looked for here: libmysofa leaks on nearly every damaged file, which would end every fuzzing
# job at once, and the reader holds the library's record in a unique_ptr. A file of at most
# 64 KiB takes the library milliseconds: two seconds is a hang.
sofaOptions=(-detect_leaks=0 -timeout=2 -rss_limit_mb=2048 -malloc_limit_mb=1024)
# Where a recorded input fails when replayed: "library" when the stack of the fault holds a
# frame of libmysofa (which calls nothing of Valix's), "valix" for any other fault, "none" when
# the replay does not fail (fork mode also records inputs of jobs that died between inputs).
whereItFails() {
  local report
  if report=$("$build/fuzz/fuzz_sofa" "${sofaOptions[@]}" "$1" 2>&1); then
    echo none
    return
  fi
  awk '/^ +#[0-9]+ / { if ($0 ~ /libmysofa\.so/) found = 1; inStack = 1; next }
       inStack { exit }
       END { print found ? "library" : "valix" }' <<<"$report"
}
corpus=$work/corpus/sofa
mkdir -p "$corpus"
log=$build/findings/sofa.log
rm -f "$build/findings/sofa-"*
"$build/fuzz/fuzz_sofa" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  "${sofaOptions[@]}" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$build/findings/sofa-" "$corpus" "$work/seeds/sofa" >"$log" 2>&1 || true
library=0
unreproduced=0
ours=()
for input in "$build/findings/sofa-"*; do
  [ -e "$input" ] || continue
  case $(whereItFails "$input") in
    library) library=$((library + 1)) ;;
    none) unreproduced=$((unreproduced + 1)) ;;
    *) ours+=("$input") ;;
  esac
done
if [ ${#ours[@]} -gt 0 ]; then
  status=1
  echo "fuzz_sofa: FINDING outside libmysofa: ${ours[*]} (see $log)"
else
  echo "fuzz_sofa: no finding in Valix in ${seconds} s; $library inputs crash or hang libmysofa" \
    "(read apart in Valix), $unreproduced recorded inputs do not fail again (kept in" \
    "$build/findings/)"
fi
exit $status
