# Window server: render and analysis requests for the 300-second track, sent over loopback HTTP
# as the page sends them (raw body, settings in the query), while a heartbeat keeps the server
# alive. Times are whole requests (upload, work, answer); the memory column of those lines is
# the sending shell's, while the server's own peak and resident memory, read from /proc after
# the requests, are on the last line.

gui_post() {  # port path file: sends the file as the body, prints the raw answer
  exec 3<>"/dev/tcp/127.0.0.1/$1"
  printf 'POST %s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\nContent-Length: %s\r\n\r\n' \
    "$2" "$1" "$(stat -c %s "$3")" >&3
  cat "$3" >&3
  cat <&3
  exec 3<&-
}
export -f gui_post

gui_request() {  # label path file
  timed "$1" bash -c 'gui_post "$@"' _ "$GUI_PORT" "$2" "$3" || return 0
  head -1 "$WORK/stdout.txt" | grep -q ' 200 ' || { echo "  answer: $(head -c 300 "$WORK/stdout.txt")"; }
}

GUI_TMP="$(mktemp -d "$WORK/gui.XXXXXX")"
VALIX_BROWSER=none TMPDIR="$GUI_TMP" "$BUILD/valix" >"$WORK/gui-address.txt" &
GUI_PID=$!
for _ in $(seq 100); do [ -s "$WORK/gui-address.txt" ] && break; sleep 0.1; done
GUI_ADDRESS="$(head -1 "$WORK/gui-address.txt")"
GUI_PORT="${GUI_ADDRESS#http://127.0.0.1:}"
GUI_PORT="${GUI_PORT%%/*}"
GUI_PREFIX="/${GUI_ADDRESS#http://127.0.0.1:*/}"
exec 4<>"/dev/tcp/127.0.0.1/$GUI_PORT"
printf 'GET %salive HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n\r\n' "$GUI_PREFIX" "$GUI_PORT" >&4

GUI_Q="dosage=0.8&retard=10&salle=0.3&tour=12&sens=1&graves=120&dose8=0.85&angle=60&hauteur=10"
GUI_Q="$GUI_Q&distance=2.5&piece=0.4&ecart=50&elevation=40&contraste=0.6&trajet=sphere&ext=wav"
gui_request "gui analyze, pitch only" "${GUI_PREFIX}analyze?ext=wav&only=la" "$TRACK"
gui_request "gui analyze, full" "${GUI_PREFIX}analyze?ext=wav" "$TRACK"
gui_request "gui render 3D, WAV 24-bit (as the console)" "${GUI_PREFIX}render?$GUI_Q&mode=3d" "$TRACK"
if [ -n "${ours3d:-}" ]; then ratio "gui 3d request / console 3d run" "$SECONDS_LAST" "$ours3d"; fi
gui_request "gui render 8D, WAV 24-bit (as the console)" "${GUI_PREFIX}render?$GUI_Q&mode=8d" "$TRACK"
if [ -n "${ours8d:-}" ]; then ratio "gui 8d request / console 8d run" "$SECONDS_LAST" "$ours8d"; fi
gui_request "gui render 8D, FLAC 16-bit" "${GUI_PREFIX}render?$GUI_Q&mode=8d&flac=1&bits=16" "$TRACK"
gui_request "gui render 3D, 48 kHz, beats and tone" \
  "${GUI_PREFIX}render?$GUI_Q&mode=3d&rate=48000&bin=1&porteuse=200&battement=8&niveau=0.05&ton=1&tonf=120&tonn=0.04" \
  "$TRACK"
# The window road against the console road, side by side: for each mode, one request first (the
# server's first render of that mode, not counted), then 7 pairs of a console run and the same
# render requested from the server, in turn, so that a change in the machine's speed falls on
# both; the median of the pairs' ratios, with their range.
for mode in 3d 8d; do
  gui_post "$GUI_PORT" "${GUI_PREFIX}render?$GUI_Q&mode=$mode" "$TRACK" >/dev/null
  ratios=()
  for _ in 1 2 3 4 5 6 7; do
    start=$(date +%s.%N)
    "$BUILD/valix" --mode "$mode" -o "$WORK/pair.wav" "$TRACK" </dev/null >/dev/null 2>&1
    middle=$(date +%s.%N)
    gui_post "$GUI_PORT" "${GUI_PREFIX}render?$GUI_Q&mode=$mode" "$TRACK" >/dev/null
    end=$(date +%s.%N)
    ratios+=("$(echo "($end - $middle) / ($middle - $start)" | bc -l)")
  done
  printf '%s\n' "${ratios[@]}" | sort -n | awk -v label="gui $mode request / console run, 7 pairs" \
    '{ r[NR] = $1 } END { printf "%-44s %8.2f median (%.2f to %.2f)\n", label, r[4], r[1], r[7] }'
done
printf '%-44s %8.1f MiB peak %9.1f MiB resident after the requests\n' "gui server memory" \
  "$(awk '/VmHWM/ {print $2 / 1024}' "/proc/$GUI_PID/status")" \
  "$(awk '/VmRSS/ {print $2 / 1024}' "/proc/$GUI_PID/status")"

exec 4<&-  # the page closes: the server removes its folder and ends by itself
for _ in $(seq 150); do kill -0 "$GUI_PID" 2>/dev/null || break; sleep 0.1; done
kill "$GUI_PID" 2>/dev/null || true
wait "$GUI_PID" 2>/dev/null || true
