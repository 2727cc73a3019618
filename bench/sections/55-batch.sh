# A folder of 20 three-minute tracks rendered in 8D by one console run, against the sum of the
# same 20 renders, each by a run of its own. The batch renders its files one after the other,
# each with every processor, so it should cost no more than the single runs (target: at most
# 1.05 × their sum). The tracks are 180-second stretches of the test track, each starting 6 s
# later than the one before, so that no two are the same. The single runs go once before and
# once after the folder run, so that a change in the machine's load shows as two different sums;
# the ratio is against their mean.

mkdir -p "$WORK/batch" "$WORK/batch_out" "$WORK/single_out"
for i in $(seq -w 1 20); do
  sox "$TRACK" "$WORK/batch/track$i.wav" trim "$(( (10#$i - 1) * 6 ))" 180
done
singleRuns() {  # label: the sum of the 20 single runs' wall times, in $singles
  singles=0
  for file in "$WORK"/batch/*.wav; do
    timed "valix --mode 8d, one 180 s track" "$BUILD/valix" --mode 8d \
      -o "$WORK/single_out/$(basename "$file")" "$file" </dev/null >/dev/null
    singles=$(echo "$singles + $SECONDS_LAST" | bc -l)
  done
  printf '%-44s %8.2f s\n' "$1" "$singles"
}
singleRuns "sum of the 20 single 8D runs, before"
before=$singles
timed "valix --mode 8d on the folder of 20 tracks" "$BUILD/valix" --mode 8d \
  --sortie "$WORK/batch_out" "$WORK/batch" </dev/null
batch=$SECONDS_LAST
singleRuns "sum of the 20 single 8D runs, after"
ratio "folder run / mean of the sums (≤ 1.05)" "$batch" "$(echo "($before + $singles) / 2" | bc -l)"
rm -rf "$WORK/batch" "$WORK/batch_out" "$WORK/single_out"
