# Two 42,336-tap convolutions (each channel with its own kernel) of the whole track.
fastest "valix conv x2 (read, convolve, write)" "$BUILD/bench/bench_conv" "$TRACK" "$WORK/kernel.wav" "$WORK/conv.wav"
keep
echo "  convolutions alone: $(cat "$WORK/stdout.txt") s"
fastest "ffmpeg afir x2" ffmpeg -nostdin -v error -y -i "$TRACK" -i "$WORK/kernel.wav" \
  -lavfi "[0:a][1:a]afir=gtype=none[out]" -map "[out]" -c:a pcm_s24le "$WORK/afir.wav"
against "valix / ffmpeg afir"
