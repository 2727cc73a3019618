# FLAC encoding of the 24-bit track: our encoder against the reference encoder at -0 (fixed
# predictors, like ours) and -5 (its default) on the same WAV file. Our program reports the
# decoding of the WAV file and the encoding separately; the encoding alone is what compares
# with a whole flac run, which decodes its WAV input far more simply (no conversion to doubles).
timed "valix FLAC 24-bit (read WAV, encode)" "$BUILD/bench/bench_flacenc" "$WAV24" "$WORK/valix24.flac" 24
valixWhole=$SECONDS_LAST
valixPeak=$PEAK_LAST
valixRead=$(awk '$1 == "read" {print $2}' "$WORK/stdout.txt")
valixEncode=$(awk '$1 == "encode" {print $2}' "$WORK/stdout.txt")
echo "  read alone: $valixRead s; encoding alone: $valixEncode s"
if flac -s -t "$WORK/valix24.flac" 2>/dev/null; then echo "  flac -t: ok"; else echo "  flac -t: FAILED"; fi
timed "flac -0 -f (24-bit WAV)" flac -0 -f -s "$WAV24" -o "$WORK/flac0.flac"
flac0=$SECONDS_LAST
timed "flac -5 -f (24-bit WAV)" flac -5 -f -s "$WAV24" -o "$WORK/flac5.flac"
flac5=$SECONDS_LAST
ratio "valix encoding / flac -0" "$valixEncode" "$flac0"
ratio "valix encoding / flac -5" "$valixEncode" "$flac5"
ratio "valix whole process / flac -0" "$valixWhole" "$flac0"
valixBytes=$(stat -c %s "$WORK/valix24.flac")
flac0Bytes=$(stat -c %s "$WORK/flac0.flac")
flac5Bytes=$(stat -c %s "$WORK/flac5.flac")
wavBytes=$(stat -c %s "$WAV24")
printf '%-44s %12d bytes (%.1f %% of the WAV)\n' "size: valix" "$valixBytes" "$(echo "100 * $valixBytes / $wavBytes" | bc -l)"
printf '%-44s %12d bytes (%.1f %% of the WAV)\n' "size: flac -0" "$flac0Bytes" "$(echo "100 * $flac0Bytes / $wavBytes" | bc -l)"
printf '%-44s %12d bytes (%.1f %% of the WAV)\n' "size: flac -5" "$flac5Bytes" "$(echo "100 * $flac5Bytes / $wavBytes" | bc -l)"
ratio "size valix / flac -0" "$valixBytes" "$flac0Bytes"
ratio "size valix / flac -5" "$valixBytes" "$flac5Bytes"
