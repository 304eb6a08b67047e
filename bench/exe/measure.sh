#!/usr/bin/env bash
# The measuring half of bench/exe/run, inside its Wine session (DISPLAY and WINEPREFIX set).
set -euo pipefail
out=$1
idle=${LATTIRO_BENCH_IDLE:-30}
drags=${LATTIRO_BENCH_DRAGS:-200}
moves=${LATTIRO_BENCH_MOVES:-20}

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

ready_minimal() { [ -f "$out/minimal.ready" ]; }
ready_lattiro() { grep -q "overlay window(s) created" "$out/lattiro/lattiro.log" 2>/dev/null; }
minimal_args=('Z:'"${out//\//\\}"'\minimal.ready')

exe_of() { [ "$1" = minimal ] && echo "$out/minimal.exe" || echo "$out/lattiro/lattiro.exe"; }

# launch NAME: starts the program and returns once it is ready, with LOADER (the wine process that
# started it) and STARTED (milliseconds from launch to ready) set.
launch() {
  local name=$1 exe args=() t0
  exe=$(exe_of "$name")
  if [ "$name" = minimal ]; then
    args=("${minimal_args[@]}")
    rm -f "$out/minimal.ready"
  else
    rm -f "$out/lattiro/lattiro.log"
  fi
  t0=$(now_ms)
  wine "$exe" "${args[@]}" </dev/null >/dev/null 2>&1 &
  LOADER=$!
  until "ready_$name"; do sleep 0.01; done
  STARTED=$(($(now_ms) - t0))
}
stop() {  # NAME LOADER
  kill "$(pid_of "$(exe_of "$1")")" "$2" 2>/dev/null || true
  wait "$2" 2>/dev/null || true
  sleep 1
}
median3() { printf '%s\n' "$@" | sort -n | sed -n 2p; }

# Start-up. The first program started in a Wine session starts faster than any after it (the session's
# taskbar and tray come up with it), so each program is started once to settle the session, then three
# times in turn; the median counts.
for name in minimal lattiro; do
  launch "$name"
  sleep 2
  stop "$name" "$LOADER"
done
m_starts=() l_starts=()
for i in 1 2 3; do
  for name in minimal lattiro; do
    launch "$name"
    [ "$name" = minimal ] && m_starts+=("$STARTED") || l_starts+=("$STARTED")
    sleep 2
    stop "$name" "$LOADER"
  done
done
m_start=$(median3 "${m_starts[@]}")
l_start=$(median3 "${l_starts[@]}")

# CPU time of every thread of a process in nanoseconds, with the set of its threads: the scheduler's own
# account, finer than the 10 ms clock ticks of /proc/PID/stat.
# A thread that ends between the listing and the reading is left out (and warned about below). The sum is
# printed whole: awk writes one past 2^31 in exponent form, which shell arithmetic refuses.
cpu_ns() { { cat "/proc/$1/task/"*/schedstat 2>/dev/null || true; } | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
threads() { ls "/proc/$1/task" | sort | tr '\n' ' '; }

# drags NAME PID: the demo window's drags, with RSS100 and RSS200 set after half and after all of them.
drags() {
  local name=$1 pid=$2 dx=10 dy=5 first gx gy i
  [ "$name" = minimal ] && dx=0 dy=0  # nothing puts the window back: keep it where it is
  RSS100=""  # not the other program's
  drag $((demo_frame[0] + 60)) $((demo_frame[1] + 10)) "$dx" "$dy"
  first=$(frame_of_demo)
  read -r gx gy _ <<<"$first"
  for i in $(seq 2 "$drags"); do
    drag $((gx + 60)) $((gy + 10)) "$dx" "$dy"
    [ "$i" -eq $((drags / 2)) ] && RSS100=$(rss_kb "$pid")
  done
  RSS100=${RSS100:-$(rss_kb "$pid")}
  RSS200=$(rss_kb "$pid")
  printf '%s\n%s\n' "$first" "$(frame_of_demo)" >"$out/$name.frames"
}
# A demo window of the program's own, started first: the other program's drags leave theirs elsewhere.
demo() {
  wine "$out/demo.exe" "$demo_title" "${demo_frame[@]}" </dev/null >/dev/null 2>&1 &
  DEMO=$!
  sleep 3
}

# The minimal program's memory and drags come first, while lattiro does not run to move its window.
demo
launch minimal
m_loader=$LOADER
sleep 4  # the tray icon and the display change it brings
m_pid=$(pid_of "$(exe_of minimal)")
m_rss0=$(rss_kb "$m_pid")
drags minimal "$m_pid"
m_rss100=$RSS100 m_rss200=$RSS200
kill "$DEMO" 2>/dev/null || true
wait "$DEMO" 2>/dev/null || true

demo
launch lattiro
l_loader=$LOADER
sleep 4
l_pid=$(pid_of "$(exe_of lattiro)")
l_rss0=$(rss_kb "$l_pid")

# Both idle in the same window of time, so that what else the machine does weighs on both alike.
m_threads=$(threads "$m_pid") l_threads=$(threads "$l_pid")
m_c0=$(cpu_ns "$m_pid") l_c0=$(cpu_ns "$l_pid")
sleep "$idle"
m_c1=$(cpu_ns "$m_pid") l_c1=$(cpu_ns "$l_pid")
if [ "$m_threads" != "$(threads "$m_pid")" ] || [ "$l_threads" != "$(threads "$l_pid")" ]; then
  echo "measure: a thread started or ended while idle; its CPU time is not counted whole" >&2
fi
m_cpu=$(((m_c1 - m_c0) / 1000000)) l_cpu=$(((l_c1 - l_c0) / 1000000))

# Both again in one window of time while only the mouse moves, with no drag: each one's low-level mouse
# hook sees every move. About 250 moves a second (a sleep of 3.4 ms and xdotool's own time), to and fro
# along a row of the desktop below the windows, a second of moves to one xdotool.
# Wine calls the hook installed last first, and that one pays for handing each event on to the other
# process's hook (measured here: the front program's hook thread spends about 160 us a move, the one
# behind next to nothing). So the moves come in two halves, minimal started again between them, so that
# each program's hooks stand in front for one half and behind for the other.
second_of_moves=$(awk 'BEGIN { for (i = 0; i < 250; ++i) printf "mousemove %d 900 sleep 0.0034 ", 300 + (i < 125 ? i : 250 - i) * 8 }')
m_move_us=0 l_move_us=0 move_ms=0
move_half() {  # SECONDS
  local m_threads l_threads m_c0 l_c0 m_c1 l_c1 t0
  m_threads=$(threads "$m_pid") l_threads=$(threads "$l_pid")
  m_c0=$(cpu_ns "$m_pid") l_c0=$(cpu_ns "$l_pid")
  t0=$(now_ms)
  for _ in $(seq 1 "$1"); do
    # shellcheck disable=SC2086 # one word per argument
    xdotool $second_of_moves
  done
  move_ms=$((move_ms + $(now_ms) - t0))
  m_c1=$(cpu_ns "$m_pid") l_c1=$(cpu_ns "$l_pid")
  if [ "$m_threads" != "$(threads "$m_pid")" ] || [ "$l_threads" != "$(threads "$l_pid")" ]; then
    echo "measure: a thread started or ended while the mouse moved; its CPU time is not counted whole" >&2
  fi
  m_move_us=$((m_move_us + (m_c1 - m_c0) / 1000)) l_move_us=$((l_move_us + (l_c1 - l_c0) / 1000))
}
half=$(((moves + 1) / 2))
move_half "$half"  # lattiro's hooks in front: it started last
stop minimal "$m_loader"
launch minimal
m_loader=$LOADER
sleep 4
m_pid=$(pid_of "$(exe_of minimal)")
move_half "$((moves - half))"  # minimal's in front
move_count=$((moves * 250))

drags lattiro "$l_pid"
l_rss100=$RSS100 l_rss200=$RSS200
stop lattiro "$l_loader"
stop minimal "$m_loader"
kill "$DEMO" 2>/dev/null || true
wait "$DEMO" 2>/dev/null || true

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
printf '%-34s %12s %12s %8s  %s\n' "start to first window (ms, median)" "$l_start" "$m_start" "$(ratio "$l_start" "$m_start")" "2"
printf '%-34s %12s %12s %8s  %s\n' "CPU over ${idle} s idle (ms)" "$l_cpu" "$m_cpu" "$(ratio "$l_cpu" "$m_cpu")" "1.2"
printf '%-34s %12s %12s %8s  %s\n' "CPU over $move_count moves (ms)" "$((l_move_us / 1000))" "$((m_move_us / 1000))" "$(ratio "$l_move_us" "$m_move_us")" "1.2"
printf '%-34s %12s\n' "CPU beyond the floor per move (us)" "$(awk -v l="$l_move_us" -v m="$m_move_us" -v n="$move_count" 'BEGIN { printf "%.1f", (l - m) / n }')"
printf '%-34s %12s\n' "moves a second" "$(awk -v n="$move_count" -v t="$move_ms" 'BEGIN { printf "%.0f", n * 1000 / t }')"
printf '%-34s %12s %12s %8s  %s\n' "resident after start-up (KiB)" "$l_rss0" "$m_rss0" "$(ratio "$l_rss0" "$m_rss0")" "1.5"
printf '%-34s %12s %12s %8s  %s\n' "resident after $((drags / 2)) drags (KiB)" "$l_rss100" "$m_rss100" "$(ratio "$l_rss100" "$m_rss100")" "1.5"
printf '%-34s %12s %12s %8s  %s\n' "resident after $drags drags (KiB)" "$l_rss200" "$m_rss200" "$(ratio "$l_rss200" "$m_rss200")" "1.5"
printf '%-34s %12s\n' "growth ${drags}/$((drags / 2)) drags (KiB)" "$((l_rss200 - l_rss100))"
printf '%-34s %12s %12s %8s  %s\n' "lattiro.exe stripped (bytes)" "$size" "" "" "3145728"
echo "starts (ms): minimal ${m_starts[*]}; lattiro ${l_starts[*]}"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "${drags_ok:-true}" = true ]
