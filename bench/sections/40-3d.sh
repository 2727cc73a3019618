# The whole 3D rendering (read, room responses, four long convolutions, normalisation, 24-bit
# write) against ffmpeg running the same four convolutions on the same file: the track is spread
# to four channels (left, left, right, right), each convolved with its room response by afir,
# and summed back per ear (responses 0 + 2 at the left ear, 1 + 3 at the right). Processor time
# (user + system, all threads) is printed beside the wall time, since both tools use threads and
# the machine may be shared.
taps=$("$BUILD/bench/bench_roomIRs" 44100 "$WORK/room4.wav")
echo "room responses: 4 x $taps taps at 44100 Hz"
cpuOf() { awk '{ printf "%.2f", $1 + $2 }' "$WORK/cpu.txt"; }
fastest "valix --mode 3d (whole run)" /usr/bin/time -f "%U %S" -o "$WORK/cpu.txt" \
  "$BUILD/valix" --mode 3d -o "$WORK/x3d.wav" "$TRACK"
oursPeak=$PEAK_LAST
oursCPU=$(cpuOf)
keep
ours3d=$SECONDS_LAST
fastest "ffmpeg afir, same 4 convolutions" /usr/bin/time -f "%U %S" -o "$WORK/cpu.txt" \
  ffmpeg -nostdin -v error -y -i "$TRACK" -i "$WORK/room4.wav" \
  -lavfi "[0:a]pan=4c|c0=c0|c1=c0|c2=c1|c3=c1[s];[s][1:a]afir=gtype=none:irfmt=input[w];[w]pan=stereo|c0=c0+c2|c1=c1+c3[out]" \
  -map "[out]" -c:a pcm_s24le "$WORK/afir3d.wav"
theirsCPU=$(cpuOf)
against "valix 3d / ffmpeg afir (wall)"
echo "  processor time: valix $oursCPU s, ffmpeg $theirsCPU s"

# Memory per input frame above the executable's baseline: the same command on a one-second
# excerpt carries every fixed cost (HRTF set, responses, transform buffers) but no track.
sox "$TRACK" "$WORK/second.wav" trim 0 1
timed "valix --mode 3d, 1 s excerpt (baseline)" "$BUILD/valix" --mode 3d -o "$WORK/x3d1.wav" "$WORK/second.wav"
frames=$(soxi -s "$TRACK")
printf '%-44s %8.1f bytes\n' "peak memory per input frame above baseline" \
  "$(echo "($oursPeak - $PEAK_LAST) * 1024 / ($frames - 44100)" | bc -l)"
