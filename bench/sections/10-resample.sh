# Rate conversion 44.1 → 48 kHz of the whole track: read, convert, write 16-bit.
fastest "valix resample (read, convert, write)" "$BUILD/bench/bench_resample" "$TRACK" "$WORK/r48.wav"
keep
echo "  conversion alone: $(cat "$WORK/stdout.txt") s"
fastest "sox rate 48000 (default quality)" sox "$TRACK" -r 48000 "$WORK/sox48.wav"
against "valix / sox"
