#!/usr/bin/env bash
# The measuring half of bench/exe/run, inside its Wine session (DISPLAY and WINEPREFIX set).
set -euo pipefail
out=$1
idle=${LATTIRO_BENCH_IDLE:-30}
drags=${LATTIRO_BENCH_DRAGS:-200}
ticks=$(getconf CLK_TCK)

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The Unix process of a Windows program of this prefix: Wine gives it the program's path as its command.
pid_of() {
  local p command
  for p in /proc/[0-9]*; do
    command=$({ tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null) || continue
    case "$command" in "$1 "*) ;; *) continue ;; esac
    if { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "${p#/proc/}"
      return 0
    fi
  done
  return 1
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# The demo window starts off the grid; each drag grabs its title bar, presses and releases the right
# button on the way, and lets go DX, DY pixels from where it grabbed. lattiro puts the window on the cell
# under the pointer, so after the first drag it sits on a cell and stays there; without lattiro it follows
# the pointer.
demo_title="Bench demo"
demo_frame=(200 215 300 200)
frame_now() { wine "$out/frame.exe" "$demo_title" </dev/null 2>/dev/null | tr -d '\r'; }
# The frame once two readings agree: lattiro places the window when its GUI thread has caught up.
frame_of_demo() {
  local before now i
  before=$(frame_now)
  for i in 1 2 3 4 5 6 7 8 9 10; do
    sleep 0.3
    now=$(frame_now)
    [ "$now" = "$before" ] && break
    before=$now
  done
  echo "$now"
}
drag() {  # X Y DX DY, at a user's pace: lattiro must see each step before the next
  local x=$1 y=$2 dx=$3 dy=$4
  xdotool mousemove "$x" "$y" mousedown 1 sleep 0.05 mousemove $((x + 15)) $((y + 10)) sleep 0.05 \
    mousemove $((x + 30)) $((y + 20)) sleep 0.3 mousedown 3 sleep 0.3 mouseup 3 sleep 0.3 \
    mousemove $((x + dx)) $((y + dy)) sleep 0.3 mouseup 1 sleep 0.3
}

# measure NAME EXE READY_TEST...: starts the program, then prints "name start_ms idle_ticks rss0 rss100 rss200".
measure() {
  local name=$1 exe=$2
  shift 2
  local t0 t1 pid rss0 rss100 rss200 c0 c1 i demo
  # A demo window of its own, started first: the other program's drags leave theirs elsewhere.
  wine "$out/demo.exe" "$demo_title" "${demo_frame[@]}" </dev/null >/dev/null 2>&1 &
  demo=$!
  sleep 3
  t0=$(now_ms)
  wine "$exe" "$@" </dev/null >/dev/null 2>&1 &
  local loader=$!
  until ready_$name; do sleep 0.01; done
  t1=$(now_ms)
  sleep 4  # the tray icon and the display change it brings
  pid=$(pid_of "$exe")
  rss0=$(rss_kb "$pid")
  c0=$(cpu_ticks "$pid")
  sleep "$idle"
  c1=$(cpu_ticks "$pid")
  local dx=10 dy=5 first last gx gy
  [ "$name" = minimal ] && dx=0 dy=0  # nothing puts the window back: keep it where it is
  drag $((demo_frame[0] + 60)) $((demo_frame[1] + 10)) "$dx" "$dy"
  first=$(frame_of_demo)
  read -r gx gy _ <<<"$first"
  for i in $(seq 2 "$drags"); do
    drag $((gx + 60)) $((gy + 10)) "$dx" "$dy"
    [ "$i" -eq $((drags / 2)) ] && rss100=$(rss_kb "$pid")
  done
  rss200=$(rss_kb "$pid")
  last=$(frame_of_demo)
  printf '%s\n%s\n' "$first" "$last" >"$out/$name.frames"
  kill "$pid" "$loader" "$demo" 2>/dev/null || true
  wait "$loader" "$demo" 2>/dev/null || true
  sleep 1
  echo "$name $((t1 - t0)) $((c1 - c0)) $rss0 ${rss100:-$rss0} $rss200"
}

ready_minimal() { [ -f "$out/minimal.ready" ]; }
ready_lattiro() { grep -q "overlay window(s) created" "$out/lattiro/lattiro.log" 2>/dev/null; }

read -r _ m_start m_cpu m_rss0 m_rss100 m_rss200 < <(measure minimal "$out/minimal.exe" 'Z:'"${out//\//\\}"'\minimal.ready')
read -r _ l_start l_cpu l_rss0 l_rss100 l_rss200 < <(measure lattiro "$out/lattiro/lattiro.exe")
size=$(stat -c %s "$out/lattiro-stripped.exe")

# The drags must have been lattiro's: the first put the window on a cell rather than where the pointer let
# go, the last left it on a cell of that column (the taskbar Wine shows with the first drag may shorten the
# rows), and no right press reached the window.
{ read -r first; read -r last; } <"$out/lattiro.frames"
echo "demo window $(printf '%s ' "${demo_frame[@]}")-> after the first drag: $first; after the last: $last"
read -r fx fy fw _ <<<"$first"
read -r lx _ lw _ <<<"$last"
if [ -z "$first" ] || [ -z "$last" ] || [[ "$last" == *rb=* ]] || [ "$fx $fw" != "$lx $lw" ] ||
  { [ "$fx" -eq $((demo_frame[0] + 10)) ] && [ "$fy" -eq $((demo_frame[1] + 5)) ]; }; then
  echo "measure: the drags did not go through lattiro; the figures below do not measure it" >&2
  drags_ok=false
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "inf"; else printf "%.2f", a / b }'; }
printf '%-34s %12s %12s %8s  %s\n' "measure" "lattiro" "minimal" "ratio" "limit"
printf '%-34s %12s %12s %8s  %s\n' "start to first window (ms)" "$l_start" "$m_start" "$(ratio "$l_start" "$m_start")" "2"
printf '%-34s %12s %12s %8s  %s\n' "CPU over ${idle} s idle (ms)" "$((l_cpu * 1000 / ticks))" "$((m_cpu * 1000 / ticks))" "$(ratio "$l_cpu" "$m_cpu")" "1.2"
printf '%-34s %12s %12s %8s  %s\n' "resident after start-up (KiB)" "$l_rss0" "$m_rss0" "$(ratio "$l_rss0" "$m_rss0")" "1.5"
printf '%-34s %12s %12s %8s  %s\n' "resident after $((drags / 2)) drags (KiB)" "$l_rss100" "$m_rss100" "$(ratio "$l_rss100" "$m_rss100")" "1.5"
printf '%-34s %12s %12s %8s  %s\n' "resident after $drags drags (KiB)" "$l_rss200" "$m_rss200" "$(ratio "$l_rss200" "$m_rss200")" "1.5"
printf '%-34s %12s\n' "growth ${drags}/$((drags / 2)) drags (KiB)" "$((l_rss200 - l_rss100))"
printf '%-34s %12s %12s %8s  %s\n' "lattiro.exe stripped (bytes)" "$size" "" "" "3145728"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "${drags_ok:-true}" = true ]
