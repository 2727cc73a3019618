# 8D rendering of the whole track by the executable (read, render with the console's defaults,
# normalise, write 24-bit WAV), against ffmpeg's sofalizer placing the two channels on virtual
# loudspeakers at ±60 degrees through the same KEMAR measurements (sofalizer counts azimuth
# anticlockwise, so the left loudspeaker is "FL 60" and the right one "FR 300"), 24-bit output.
# Each side keeps its fastest of three runs. Peak memory is given per input frame above the executable's own baseline (the
# same command on a 0.1 s excerpt).

frames8d=$(soxi -s "$TRACK")
sox "$TRACK" "$WORK/short8d.wav" trim 0 0.1
timed "valix --mode 8d, 0.1 s excerpt (baseline)" "$BUILD/valix" --mode 8d -o "$WORK/short8d_out.wav" "$WORK/short8d.wav" </dev/null
base8d=$PEAK_LAST
fastest "valix --mode 8d (read, render, write)" "$BUILD/valix" --mode 8d -o "$WORK/x8d.wav" "$TRACK" </dev/null
ours8d=$SECONDS_LAST
peak8d=$PEAK_LAST
keep
fastest "ffmpeg sofalizer ±60° (24-bit)" ffmpeg -nostdin -v error -y -i "$TRACK" \
  -af "aformat=channel_layouts=stereo,sofalizer=sofa=$SOFA:speakers=FL 60|FR 300" \
  -c:a pcm_s24le "$WORK/sofalizer.wav"
against "valix 8d / ffmpeg sofalizer"
printf '%-44s %8.1f bytes per input frame (target ≤ 9)\n' "valix 8d peak above baseline" \
  "$(echo "($peak8d - $base8d) * 1024 / $frames8d" | bc -l)"
# FLAC and MP3 inputs are decoded whole before the render, beside the result (target ≤ 17).
flac -s -f -o "$WORK/track8d.flac" "$TRACK"
lame --quiet -b 192 "$TRACK" "$WORK/track8d.mp3"
for kind in flac mp3; do
  timed "valix --mode 8d, $kind input" "$BUILD/valix" --mode 8d -o "$WORK/x8d_$kind.wav" \
    "$WORK/track8d.$kind" </dev/null
  printf '%-44s %8.1f bytes per input frame (target ≤ 17)\n' "valix 8d peak above baseline, $kind" \
    "$(echo "($PEAK_LAST - $base8d) * 1024 / $frames8d" | bc -l)"
done
# The same work in a timing program.
timed "bench_mode8d (same work, engine timed)" "$BUILD/bench/bench_mode8d" "$TRACK" "$WORK/x8d_bench.wav"
echo "  8D rendering alone: $(cat "$WORK/stdout.txt") s"
