# Full analysis of the 300-second track: measures, tempo, reference pitch, recommendations.
# Beyond the track it holds no array of the track's length: one pass reads it for every measure.
timed "valix analyze (read, analyze)" "$BUILD/bench/bench_analyze" "$TRACK"
echo "  analyze alone: $(awk '$1 == "analyze" {print $2}' "$WORK/stdout.txt") s"
echo "  memory before analyze: $(awk '$1 == "before" {sub(/^before /, ""); print}' "$WORK/stdout.txt")"
echo "  peak during analyze: $(awk '$1 == "peak" {sub(/^peak /, ""); print}' "$WORK/stdout.txt")"
echo "  $(grep '^tempo' "$WORK/stdout.txt")"
