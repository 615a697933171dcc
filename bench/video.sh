#!/bin/sh
# Times expanding a video into frames and exporting it as a GIF with vantrel-cli, against
# ffmpeg's own palette pipeline on the same clip, in one run.
#
#   bench/video.sh [path/to/vantrel-cli] [work folder]
#
# The clip: 10 seconds of 640x360 at 25 frames per second (H.264 in MP4, with grain so that
# palettes have real work), made once with ffmpeg. Timed:
#   frames   vantrel-cli frames clip.mp4           (the expansion alone: every frame decoded)
#   ours     vantrel-cli make -W 320 -H 180 clip.mp4  (expansion, then export of all 250 frames)
#   ffmpeg   ffmpeg -i clip.mp4 -vf fps=25,scale=320:180:flags=bilinear,split[a][b];
#            [a]palettegen[p];[b][p]paletteuse out.gif
# Prints wall seconds, peak resident MB, output sizes and the ratio ffmpeg / ours (above 1:
# we are faster). RUNS=n takes the best of n runs per tool (default 1). Needs ffmpeg and GNU time.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-}
if [ -z "$cli" ]; then
  for c in "$here"/../build-video/bin/vantrel-cli "$here"/../build/bin/vantrel-cli; do
    if [ -x "$c" ]; then cli=$c; break; fi
  done
fi
[ -n "$cli" ] && [ -x "$cli" ] || { echo "video.sh: vantrel-cli not found; pass its path" >&2; exit 2; }
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/vantrel-video-bench.XXXXXX")}
mkdir -p "$work"
runs=${RUNS:-1}
ff=/usr/bin/ffmpeg
for tool in "$ff" /usr/bin/time; do
  [ -x "$tool" ] || { echo "video.sh: $tool is missing" >&2; exit 2; }
done

clip="$work/clip.mp4"
if [ ! -e "$clip" ]; then
  "$ff" -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=10" \
    -vf "noise=alls=12:allf=t" -c:v libx264 -pix_fmt yuv420p -g 50 "$clip"
fi

# time_it LABEL OUT CMD...: best wall seconds, peak resident MB and output bytes of RUNS runs.
time_it() {
  label=$1; out=$2; shift 2
  best=""; peak=0
  i=0
  while [ "$i" -lt "$runs" ]; do
    rm -f "$out"
    /usr/bin/time -v -o "$work/time.txt" "$@" > "$work/$label.log" 2>&1 || {
      echo "video.sh: $label failed:" >&2; tail -5 "$work/$label.log" >&2; exit 1; }
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
        n = split($2, t, ":"); s = 0; for (k = 1; k <= n; ++k) s = s * 60 + t[k]; printf "%.3f", s }' "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ { printf "%d", $2 / 1024 }' "$work/time.txt")
    if [ -z "$best" ] || awk "BEGIN { exit !($wall < $best) }"; then best=$wall; fi
    if [ "$rss" -gt "$peak" ]; then peak=$rss; fi
    i=$((i + 1))
  done
  size=0
  [ -e "$out" ] && size=$(stat -c %s "$out")
  echo "$best $peak $size"
}

set -- $(time_it frames "$work/frames.log" "$cli" frames -q "$clip")
frames_s=$1; frames_mb=$2
set -- $(time_it ours "$work/ours.gif" "$cli" make -q -W 320 -H 180 -o "$work/ours.gif" "$clip")
ours_s=$1; ours_mb=$2; ours_b=$3
set -- $(time_it ffmpeg "$work/ffmpeg.gif" "$ff" -v error -y -i "$clip" \
  -vf "fps=25,scale=320:180:flags=bilinear,split[a][b];[a]palettegen[p];[b][p]paletteuse" "$work/ffmpeg.gif")
ff_s=$1; ff_mb=$2; ff_b=$3

frames=$(grep -c ' ms$' "$work/frames.log" || true)
printf "%-22s %8s %8s %10s\n" "" "wall s" "peak MB" "output KB"
printf "%-22s %8s %8s %10s\n" "expansion ($frames frames)" "$frames_s" "$frames_mb" "-"
printf "%-22s %8s %8s %10d\n" "vantrel-cli make" "$ours_s" "$ours_mb" $((ours_b / 1024))
printf "%-22s %8s %8s %10d\n" "ffmpeg palette" "$ff_s" "$ff_mb" $((ff_b / 1024))
awk "BEGIN { printf \"ratio ffmpeg / ours: %.2f\n\", $ff_s / $ours_s }"
