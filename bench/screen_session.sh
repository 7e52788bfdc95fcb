# Shared by the on-screen measurements (sourced, not run): their screens, and fair turns for
# two builds measured beside each other on a machine that others use too. Needs
# tests/testing/x_session.sh and begin_session.

# The screens to measure on, as many as asked (one for each binary), each 1920x1080 with a
# window manager: those in KESTROVA_BENCH_DISPLAY (separated by blanks) when it names them,
# else virtual screens of our own with openbox; and a D-Bus session with the accessibility bus.
# Sets displays; DISPLAY is the first.
open_screens() {
  local count=$1 i given
  read -r -a given <<<"${KESTROVA_BENCH_DISPLAY:-}"
  displays=()
  for ((i = 0; i < count; ++i)); do
    if [ -n "${given[i]:-}" ]; then
      displays[i]=${given[i]}
    else
      mkdir -p "$work/x$i"
      start_x_session 1920x1080 "$work/x$i"
      displays[i]=$DISPLAY
    fi
  done
  export DISPLAY=${displays[0]}
  eval "$(dbus-launch --sh-syntax)"
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  pids+=($!)
  for ((i = 0; i < count; ++i)); do
    [ -n "${given[i]:-}" ] || { export DISPLAY=${displays[i]}; start_window_manager; }
  done
  export DISPLAY=${displays[0]}
}

# The 1-minute load average.
load_now() { cut -d' ' -f1 /proc/loadavg; }

# The share of the CPUs idle over a short window, in per cent, from /proc/stat.
idle_percent() {
  local window=${1:-0.5} a b
  a=$(awk '/^cpu / {print $5 + $6, $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9}' /proc/stat)
  sleep "$window"
  b=$(awk '/^cpu / {print $5 + $6, $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9}' /proc/stat)
  awk -v a="$a" -v b="$b" 'BEGIN {split(a, x, " "); split(b, y, " ");
    total = y[2] - x[2]; if (total <= 0) print 100; else printf "%d\n", 100 * (y[1] - x[1]) / total}'
}

# Waits until the CPUs are quiet (KESTROVA_QUIET_IDLE per cent idle over half a second, 75 by
# default) or KESTROVA_QUIET_WAIT seconds have passed (20 by default), so that each block of a
# comparison begins on a machine as quiet as it gets. Counts the blocks in quiet_blocks and
# busy_blocks, and keeps the load at each block's start in block_loads.
quiet_blocks=0
busy_blocks=0
block_loads=()
wait_for_quiet_cpu() {
  local deadline=$((SECONDS + ${KESTROVA_QUIET_WAIT:-20}))
  while [ "$(idle_percent)" -lt "${KESTROVA_QUIET_IDLE:-75}" ]; do
    if [ $SECONDS -ge $deadline ]; then
      busy_blocks=$((busy_blocks + 1))
      block_loads+=("$(load_now)")
      return 0
    fi
  done
  quiet_blocks=$((quiet_blocks + 1))
  block_loads+=("$(load_now)")
}

# One line on the conditions the blocks ran in, with the CPU.
block_conditions() {
  printf '%s\n' "${block_loads[@]}" | sort -n | awk -v quiet="$quiet_blocks" -v all=$((quiet_blocks + busy_blocks)) \
    -v cpu="$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(nproc) cores" \
    '{v[NR] = $1} END {printf "Load average (1 min) at the blocks'"'"' starts: median %s, lowest %s, highest %s; %d of %d blocks began on a quiet CPU; %s\n",
      v[int((NR + 1) / 2)], v[1], v[NR], quiet, all, cpu}'
}

# The order of two contenders in block n: the first goes first in odd blocks, the second in even.
in_turn() { if [ $(($1 % 2)) -eq 1 ]; then echo "0 1"; else echo "1 0"; fi; }

# Median and p90 of the values on standard input: "median p90".
stats() {
  sort -n | awk '{v[NR] = $1} END {if (NR == 0) {print "- -"; exit}
    printf "%.1f %.1f\n", v[int(0.5 * (NR - 1) + 1.5)], v[int(0.9 * (NR - 1) + 1.5)]}'
}
