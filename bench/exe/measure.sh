#!/usr/bin/env bash
# The measuring half of bench/exe/run, inside its Wine session (DISPLAY and WINEPREFIX set).
set -euo pipefail
out=$1
idle=${LATTIRO_BENCH_IDLE:-30}
drags=${LATTIRO_BENCH_DRAGS:-200}
ticks=$(getconf CLK_TCK)

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The Unix process of a Windows program of this prefix.
pid_of() {
  local p
  for p in /proc/[0-9]*; do
    if tr '\0' ' ' <"$p/cmdline" 2>/dev/null | grep -q "$1"; then
      if { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
        echo "${p#/proc/}"
        return 0
      fi
    fi
  done
  return 1
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# One title-bar drag of the demo window that starts and ends on the same grid cell: lattiro puts the
# window back on that cell, and without lattiro the pointer's return puts it back.
drag() {
  xdotool mousemove 220 187 mousedown 1 sleep 0.05 mousemove 235 197 sleep 0.05 mousemove 250 207 sleep 0.05 \
    mousedown 3 sleep 0.05 mouseup 3 sleep 0.05 mousemove 220 187 sleep 0.05 mouseup 1 sleep 0.1
}

# measure NAME EXE READY_TEST...: starts the program, then prints "name start_ms idle_ticks rss0 rss100 rss200".
measure() {
  local name=$1 exe=$2
  shift 2
  local t0 t1 pid rss0 rss100 rss200 c0 c1 demo i
  t0=$(now_ms)
  wine "$exe" "$@" </dev/null >/dev/null 2>&1 &
  local loader=$!
  until ready_$name; do sleep 0.01; done
  t1=$(now_ms)
  sleep 4  # the tray icon and the display change it brings
  pid=$(pid_of "$(basename "$exe")")
  rss0=$(rss_kb "$pid")
  c0=$(cpu_ticks "$pid")
  sleep "$idle"
  c1=$(cpu_ticks "$pid")
  wine "$out/demo.exe" "Bench demo" 160 177 160 177 </dev/null >/dev/null 2>&1 &
  demo=$!
  sleep 2
  for i in $(seq 1 "$drags"); do
    drag
    [ "$i" -eq $((drags / 2)) ] && rss100=$(rss_kb "$pid")
  done
  rss200=$(rss_kb "$pid")
  kill "$pid" "$demo" "$loader" 2>/dev/null || true
  wait "$loader" "$demo" 2>/dev/null || true
  sleep 1
  echo "$name $((t1 - t0)) $((c1 - c0)) $rss0 ${rss100:-$rss0} $rss200"
}

ready_minimal() { [ -f "$out/minimal.ready" ]; }
ready_lattiro() { grep -q "overlay window(s) created" "$out/lattiro/lattiro.log" 2>/dev/null; }

read -r _ m_start m_cpu m_rss0 m_rss100 m_rss200 < <(measure minimal "$out/minimal.exe" 'Z:'"${out//\//\\}"'\minimal.ready')
read -r _ l_start l_cpu l_rss0 l_rss100 l_rss200 < <(measure lattiro "$out/lattiro/lattiro.exe")
size=$(stat -c %s "$out/lattiro-stripped.exe")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "inf"; else printf "%.2f", a / b }'; }
printf '%-34s %12s %12s %8s  %s\n' "measure" "lattiro" "minimal" "ratio" "limit"
printf '%-34s %12s %12s %8s  %s\n' "start to first window (ms)" "$l_start" "$m_start" "$(ratio "$l_start" "$m_start")" "2"
printf '%-34s %12s %12s %8s  %s\n' "CPU over ${idle} s idle (ms)" "$((l_cpu * 1000 / ticks))" "$((m_cpu * 1000 / ticks))" "$(ratio "$l_cpu" "$m_cpu")" "1.2"
printf '%-34s %12s %12s %8s  %s\n' "resident after start-up (KiB)" "$l_rss0" "$m_rss0" "$(ratio "$l_rss0" "$m_rss0")" "1.5"
printf '%-34s %12s %12s %8s  %s\n' "resident after $((drags / 2)) drags (KiB)" "$l_rss100" "$m_rss100" "$(ratio "$l_rss100" "$m_rss100")" "1.5"
printf '%-34s %12s %12s %8s  %s\n' "resident after $drags drags (KiB)" "$l_rss200" "$m_rss200" "$(ratio "$l_rss200" "$m_rss200")" "1.5"
printf '%-34s %12s\n' "growth ${drags}/$((drags / 2)) drags (KiB)" "$((l_rss200 - l_rss100))"
printf '%-34s %12s %12s %8s  %s\n' "lattiro.exe stripped (bytes)" "$size" "" "" "3145728"
