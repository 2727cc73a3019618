# A Dream Machine programme from the console: the 300-second track fitted to a 20-minute
# session (passes and crossfades), rendered in 8D, with binaural beats, a background tone and
# the programme's bass and treble; written as 24-bit WAV rather than the programme's own format,
# so that the line times the processing and not an MP3 encoder. The fitted track is read as the
# render goes, so the peak holds the track and the 20-minute result, not a fitted copy too: per
# output frame above the 8D baseline, the result's 8 bytes plus the track's share (its 300 s
# spread over 1200), about 10 bytes; a fitted copy would add 8 more.
timed "valix --programme (20 min, 8D, beats, WAV)" "$BUILD/valix" --programme "Pure Waves 3 Alpha" \
  --format wav -o "$WORK/programme.wav" "$TRACK" </dev/null
outFrames=$(soxi -s "$WORK/programme.wav")
printf '%-44s %8.1f bytes per output frame\n' "peak above the 8D baseline" \
  "$(echo "($PEAK_LAST - ${base8d:-0}) * 1024 / $outFrames" | bc -l)"
