#!/usr/bin/env bash
# Times Valix against the reference tools on the same deterministic 300-second 44.1 kHz stereo
# track, in one run on this machine, and prints each pair's times, ratios and peak memory.
# Usage: bench/run.sh [section-name-filter]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./setup.sh  # builds everything, benchmark programs included, in Release under build/
BUILD="$root/build"
WORK="$(mktemp -d /tmp/valix-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
TRACK="$WORK/track.wav"
WAV24="$WORK/track24.wav"
SOFA=/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa
"$BUILD/bench/bench_track" "$TRACK" 16
"$BUILD/bench/bench_track" "$WAV24" 24
export BUILD WORK TRACK WAV24 SOFA

# timed LABEL cmd...: wall seconds, peak resident memory and minor page faults of one command;
# its standard output is kept in $WORK/stdout.txt.
timed() {
  local label="$1"; shift
  local stats="$WORK/time.txt"
  /usr/bin/time -f "%e %M %R" -o "$stats" "$@" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" || {
    echo "$label: failed"; cat "$WORK/stderr.txt"; return 1; }
  read -r SECONDS_LAST PEAK_LAST FAULTS_LAST <"$stats"
  printf '%-44s %8.2f s %9.1f MiB %9d faults\n' "$label" "$SECONDS_LAST" \
    "$(echo "$PEAK_LAST / 1024" | bc -l)" "$FAULTS_LAST"
}

# fastest LABEL cmd...: three runs through timed, keeping the fastest time and the largest peak
# and fault count, so that a busy machine disturbs the ratios less.
fastest() {
  local label="$1"; shift
  local best="" peak=0 faults=0
  for _ in 1 2 3; do
    timed "$label" "$@" >/dev/null || return 1
    if [[ -z "$best" ]] || [[ $(echo "$SECONDS_LAST < $best" | bc -l) == 1 ]]; then best=$SECONDS_LAST; fi
    if (( PEAK_LAST > peak )); then peak=$PEAK_LAST; fi
    if (( FAULTS_LAST > faults )); then faults=$FAULTS_LAST; fi
  done
  SECONDS_LAST=$best
  PEAK_LAST=$peak
  FAULTS_LAST=$faults
  printf '%-44s %8.2f s %9.1f MiB %9d faults  (fastest of 3)\n' "$label" "$SECONDS_LAST" \
    "$(echo "$PEAK_LAST / 1024" | bc -l)" "$FAULTS_LAST"
}

# ratio LABEL A B: A / B to two decimals.
ratio() {
  printf '%-44s %8.2f\n' "$1" "$(echo "$2 / $3" | bc -l)"
}

# against LABEL: after two `fastest` runs (ours, then the reference's, whose figures are still in
# the *_LAST variables), the time ratio with both tools' peak memory and minor page faults, which
# unlike times do not depend on the machine.
against() {
  printf '%-44s %8.2f   peak %.0f / %.0f MiB   minor faults %d / %d (%.2f ×)\n' "$1" \
    "$(echo "$OURS_SECONDS / $SECONDS_LAST" | bc -l)" "$(echo "$OURS_PEAK / 1024" | bc -l)" \
    "$(echo "$PEAK_LAST / 1024" | bc -l)" "$OURS_FAULTS" "$FAULTS_LAST" \
    "$(echo "$OURS_FAULTS / $FAULTS_LAST" | bc -l)"
}
# keep: remembers the last `fastest` figures as ours, for `against`.
keep() { OURS_SECONDS=$SECONDS_LAST OURS_PEAK=$PEAK_LAST OURS_FAULTS=$FAULTS_LAST; }

echo "Machine: $(nproc) logical processors; track: 300 s, 44100 Hz, stereo"
echo "Touching 232 MB of fresh memory: $("$BUILD/bench/bench_touch" plain) s in 4 KiB pages," \
  "$("$BUILD/bench/bench_touch" huge) s with huge pages advised" \
  "(over 0.5 s: faults cost more than computing here; under 0.1 s: they are cheap)"
for section in bench/sections/*.sh; do
  [[ -z "${1:-}" || "$section" == *"$1"* ]] || continue
  echo
  echo "== $(basename "$section" .sh)"
  # shellcheck source=/dev/null
  source "$section"
done
