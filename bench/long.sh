#!/usr/bin/env bash
# Renders a 2 h 10 min track (the longest the window accepts) in 3D and in 8D and prints each
# run's time, peak memory and peak memory per input frame. Needs about 15 GiB of free memory and
# 3 GiB of disk; it takes minutes, so it stays out of the test command and of bench/run.sh.
# Usage: bench/long.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./setup.sh
BUILD="$root/build"
WORK="$(mktemp -d /tmp/valix-long.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
"$BUILD/bench/bench_track" "$WORK/part.wav" 16
# 26 copies of the 300-second track: 7800 s.
parts=()
for _ in $(seq 26); do parts+=("$WORK/part.wav"); done
sox "${parts[@]}" "$WORK/long.wav"
rm "$WORK/part.wav"
frames=$(soxi -s "$WORK/long.wav")
echo "track: $(soxi -d "$WORK/long.wav"), $frames frames at 44100 Hz"
for mode in 3d 8d; do
  /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$BUILD/valix" --mode "$mode" -o "$WORK/out.wav" "$WORK/long.wav" >/dev/null
  read -r seconds peakKiB <"$WORK/time.txt"
  printf 'valix --mode %s: %8.1f s, peak %7.2f GiB, %5.1f bytes per input frame\n' "$mode" "$seconds" \
    "$(echo "$peakKiB / 1048576" | bc -l)" "$(echo "$peakKiB * 1024 / $frames" | bc -l)"
  rm -f "$WORK/out.wav"
done
