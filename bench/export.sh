#!/bin/sh
# Times `vantrel-cli make` against ImageMagick and ffmpeg on the same inputs, in one run.
#
#   bench/export.sh [path/to/vantrel-cli] [work folder]
#
# Workloads (inputs made with ffmpeg, in formats our readers load):
#   stills  24 photo-like 1920x1080 JPEG stills  -> 640x360
#   medium  150 frames 640x360 PNG               -> 320x180
#   many    600 frames 160x120 PPM               -> unchanged
#   gif     one 60-frame 480x270 animated GIF    -> 240x135
# Prints wall time, the ratios of the peers' times to ours, output sizes and peak memory
# (/usr/bin/time -v), and our time per frame of the 600-frame workload against the GIF one.
# RUNS=n takes the best of n runs per tool (default 1). Needs ffmpeg, ImageMagick's convert
# and identify, and GNU time.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-}
if [ -z "$cli" ]; then
  for c in "$here"/../build-frames/bin/vantrel-cli "$here"/../build/bin/vantrel-cli; do
    if [ -x "$c" ]; then cli=$c; break; fi
  done
fi
[ -n "$cli" ] && [ -x "$cli" ] || { echo "export.sh: vantrel-cli not found; pass its path" >&2; exit 2; }
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/vantrel-bench.XXXXXX")}
mkdir -p "$work"
runs=${RUNS:-1}
# The Debian binaries themselves, not any wrapper earlier in PATH.
im=/usr/bin/convert
ff=/usr/bin/ffmpeg
for tool in "$im" "$ff" /usr/bin/identify /usr/bin/time; do
  [ -x "$tool" ] || { echo "export.sh: $tool is missing" >&2; exit 2; }
done

# ---- inputs (made once, kept in the work folder) ----
make_inputs() {
  name=$1; shift
  if [ ! -e "$work/$name.done" ]; then
    mkdir -p "$work/$name"
    "$ff" -v error -y "$@"
    touch "$work/$name.done"
  fi
}
# Photo-like: a moving test picture with grain, so that palettes and coding have real work.
# Every source has a duration: palettegen waits for the end of its input.
make_inputs stills -f lavfi -i "testsrc2=size=1920x1080:rate=24:duration=1" -frames:v 24 \
  -vf "noise=alls=18:allf=t,gblur=sigma=0.6" -q:v 3 "$work/stills/%04d.jpg"
make_inputs medium -f lavfi -i "testsrc2=size=640x360:rate=25:duration=6" -frames:v 150 \
  -vf "noise=alls=12:allf=t" "$work/medium/%04d.png"
make_inputs many -f lavfi -i "testsrc2=size=160x120:rate=25:duration=24" -frames:v 600 \
  -vf "noise=alls=10:allf=t" "$work/many/%04d.ppm"
make_inputs gif -f lavfi -i "testsrc2=size=480x270:rate=10:duration=6" -frames:v 60 \
  -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" -loop 0 "$work/gif/anim.gif"

# ---- timing ----
# time_it NAME OUT CMD...: best wall seconds and peak resident MB of RUNS runs.
time_it() {
  label=$1; out=$2; shift 2
  best=""; peak=0
  i=0
  while [ "$i" -lt "$runs" ]; do
    rm -f "$out"
    /usr/bin/time -v -o "$work/time.txt" "$@" > "$work/$label.log" 2>&1 || {
      echo "export.sh: $label failed:" >&2; tail -5 "$work/$label.log" >&2; exit 1; }
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
        n = split($2, t, ":"); s = 0; for (k = 1; k <= n; ++k) s = s * 60 + t[k]; printf "%.3f", s }' "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ { printf "%d", $2 / 1024 }' "$work/time.txt")
    if [ -z "$best" ] || awk "BEGIN { exit !($wall < $best) }"; then best=$wall; fi
    if [ "$rss" -gt "$peak" ]; then peak=$rss; fi
    i=$((i + 1))
  done
  echo "$best $peak $(stat -c %s "$out")"
}

frames_of() { /usr/bin/identify -format "%n\n" "$1" | head -1; }

printf "%-7s %6s | %9s %9s %9s | %6s %6s | %9s %9s %9s | %6s %6s %6s\n" \
  workload frames "ours s" "IM s" "ffmpeg s" "IM/us" "ff/us" "ours KB" "IM KB" "ff KB" "us MB" "IM MB" "ff MB"

run_workload() {
  name=$1 size=$2 delay=$3 pattern=$4; shift 4
  w=${size%x*} h=${size#*x}
  # Every tool gets the same inputs in the same order.
  if [ "$name" = gif ]; then
    ins="$work/gif/anim.gif"
    ours=$(time_it "$name-ours" "$work/$name-ours.gif" "$cli" make -q -o "$work/$name-ours.gif" -W "$w" -H "$h" $ins)
    theirs=$(time_it "$name-im" "$work/$name-im.gif" "$im" $ins -coalesce -resize "${size}!" -loop 0 "$work/$name-im.gif")
    ffin="-i $ins"
  else
    ins=$(ls "$work/$name"/*."$pattern" | sort)
    ours=$(time_it "$name-ours" "$work/$name-ours.gif" "$cli" make -q -o "$work/$name-ours.gif" -W "$w" -H "$h" \
      --delay "$delay" $ins)
    theirs=$(time_it "$name-im" "$work/$name-im.gif" "$im" -delay $((delay / 10)) $ins -resize "${size}!" -loop 0 \
      "$work/$name-im.gif")
    ffin="-framerate $((1000 / delay)) -i $work/$name/%04d.$pattern"
  fi
  ffmpeg_=$(time_it "$name-ff" "$work/$name-ff.gif" "$ff" -v error -y $ffin \
    -vf "scale=$w:$h:flags=bilinear,split[a][b];[a]palettegen[p];[b][p]paletteuse" -loop 0 "$work/$name-ff.gif")
  n=$(frames_of "$work/$name-ours.gif")
  set -- $ours; ot=$1 om=$2 os=$3
  set -- $theirs; it=$1 im_m=$2 is=$3
  set -- $ffmpeg_; ft=$1 fm=$2 fs=$3
  printf "%-7s %6s | %9s %9s %9s | %6s %6s | %9d %9d %9d | %6s %6s %6s\n" "$name" "$n" "$ot" "$it" "$ft" \
    "$(awk "BEGIN { printf \"%.1f\", $it / $ot }")" "$(awk "BEGIN { printf \"%.1f\", $ft / $ot }")" \
    $((os / 1024)) $((is / 1024)) $((fs / 1024)) "$om" "$im_m" "$fm"
  echo "$name $n $ot" >> "$work/per-frame.txt"
}

rm -f "$work/per-frame.txt"
run_workload stills 640x360 100 jpg
run_workload medium 320x180 40 png
run_workload many 160x120 40 ppm
run_workload gif 240x135 100 gif

awk '{ per[$1] = $3 / $2 * 1000 }
     END { printf "ours per frame: many %.2f ms, gif %.2f ms, ratio %.2f\n", per["many"], per["gif"], per["many"] / per["gif"] }' \
  "$work/per-frame.txt"
echo "inputs and outputs in $work"
