# Reference pitch (the track's A) of the whole 300-second track: at most 2000 transforms.
timed "valix reference (read, measure A)" "$BUILD/bench/bench_reference" "$TRACK"
echo "  reference alone: $(head -n 1 "$WORK/stdout.txt") s"
echo "  answer: $(tail -n 1 "$WORK/stdout.txt")"
