#!/usr/bin/env bash
# Runs the benchmark's in-process sections for another build and for this one, section by
# section, the two taking turns and swapping who goes first at each section, so that both see
# the same machine. Each build's output goes to its own file.
#   bench/compare_sections.sh <other build folder> <this build folder> [section...]
# Run from anywhere; both folders need bench/kestrova_bench.
set -u
other=$(cd "$1" && pwd); this=$(cd "$2" && pwd); shift 2
sections=("$@")
[ ${#sections[@]} -gt 0 ] || sections=(fit search history backup viewer limits quality scale import huge)
export QT_QPA_PLATFORM=offscreen
: > "$this/bench-this.log"; : > "$this/bench-other.log"
turn=0
for section in "${sections[@]}"; do
  order=(this other); [ $((turn % 2)) -eq 1 ] && order=(other this)
  for who in "${order[@]}"; do
    dir=$this; [ "$who" = other ] && dir=$other
    log="$this/bench-$who.log"
    echo "=== $section $(date -u +%T) load $(cut -d' ' -f1-3 /proc/loadavg)" >> "$log"
    (cd "$dir" && bench/kestrova_bench "$section" >> "$log" 2>&1)
  done
  turn=$((turn + 1))
done
echo "written: $this/bench-this.log and $this/bench-other.log"
