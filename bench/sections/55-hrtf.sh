# A measured set from a SOFA file (Debian's KEMAR measurements, 1.1 MiB): what reading and
# converting it costs, on its own and on top of a whole console run, and renders through it
# against renders through the embedded set, with the level each mode's output moves by.

timed "bench_hrtfSet (set alone, engines timed)" "$BUILD/bench/bench_hrtfSet" "$TRACK" "$SOFA"
sed 's/^/  /' "$WORK/stdout.txt"
fastest "valix --mode 3d" "$BUILD/valix" --mode 3d -o "$WORK/h3.wav" "$TRACK" </dev/null
embedded=$SECONDS_LAST
fastest "valix --mode 3d --hrtf (read, convert, render)" "$BUILD/valix" --mode 3d --hrtf "$SOFA" \
  -o "$WORK/h3s.wav" "$TRACK" </dev/null
printf '%-44s %8.2f s (target ≤ 0.2)\n' "whole run, loaded set − embedded set" \
  "$(echo "$SECONDS_LAST - $embedded" | bc -l)"
