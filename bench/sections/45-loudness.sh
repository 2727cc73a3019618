# What measuring the loudness adds to a render: the whole 3D run of the console without and with
# --sonie (same file written, the measurement of the result between render and write), wall and
# processor time (user + system, all threads); then the measurement alone on the rendered
# result, and its processor time as a share of the plain run's (the whole runs' difference is
# within the noise of a shared machine). Last, the figures against ffmpeg's ebur128 filter on
# the same result file.
cpuOf() { awk '{ printf "%.2f", $1 + $2 }' "$WORK/cpu.txt"; }
fastest "valix --mode 3d (whole run)" /usr/bin/time -f "%U %S" -o "$WORK/cpu.txt" \
  "$BUILD/valix" --mode 3d -o "$WORK/plain3d.wav" "$TRACK"
plainWall=$SECONDS_LAST
plainCPU=$(cpuOf)
fastest "valix --mode 3d --sonie (whole run)" /usr/bin/time -f "%U %S" -o "$WORK/cpu.txt" \
  "$BUILD/valix" --mode 3d --sonie -o "$WORK/sonie3d.wav" "$TRACK"
sonieWall=$SECONDS_LAST
sonieCPU=$(cpuOf)
grep '^Sonie' "$WORK/stdout.txt" | sed 's/^/  /'
ratio "with --sonie / without (wall)" "$sonieWall" "$plainWall"
ratio "with --sonie / without (processor)" "$sonieCPU" "$plainCPU"
timed "measureLoudness alone (read, measure)" "$BUILD/bench/bench_loudness" "$WORK/sonie3d.wav"
sed 's/^/  /' "$WORK/stdout.txt"
measureCPU=$(awk '/^measure/ {print $5}' "$WORK/stdout.txt")
printf '%-44s %8.1f %%\n' "measure / plain run (processor)" "$(echo "100 * $measureCPU / $plainCPU" | bc -l)"
ffmpeg -nostdin -hide_banner -nostats -i "$WORK/sonie3d.wav" -af ebur128=peak=true -f null - 2>&1 |
  awk '/^  Integrated loudness:/ {s = 1} s && /I:|LRA:|Peak:/ {print "  ffmpeg ebur128: " $0}'
