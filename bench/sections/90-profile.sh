# Section of bench/measure.sh, with -p only: a callgrind profile of zelvan's and raw_loop's
# -delay 0 loops, 20 s each (instructions per figure, by function).
# shellcheck shell=bash disable=SC2154  # set by bench/measure.sh and bench/lib.sh
bench_packages+=(valgrind)
bench_targets+=(zelvan raw_loop count_clears)

# Instructions per function of a callgrind profile, as "COUNT NAME" lines, largest first:
# inclusive ones by bare name (the largest where callgrind lists a name more than once),
# or with "no" the function's own, added up over its entries and followed by its object.
function_costs() {
  callgrind_annotate --inclusive="$2" --threshold=100 --auto=no "$1" 2>/dev/null |
    awk -v inclusive="$2" '
    /PROGRAM TOTALS/ { ir = $1; gsub(",", "", ir); print ir, "TOTAL"; next }
    match($0, /^ *[0-9,]+ \( *[0-9.]+%\)  /) {
      ir = $1; gsub(",", "", ir)
      name = substr($0, RLENGTH + 1)
      object = ""
      if (match(name, / +\[[^]]*\]$/)) {
        object = substr(name, RSTART, RLENGTH)
        name = substr(name, 1, RSTART - 1)
        sub(/^ +\[/, "", object); sub(/\]$/, "", object); sub(/^.*\//, "", object)
      }
      sub(/^[^:]*:/, "", name)
      gsub(/\(anonymous namespace\)::/, "", name)
      if (substr(name, 1, 1) != "(") sub(/\(.*$/, "", name)
      if (inclusive == "yes") {
        if (ir + 0 > cost[name] + 0) cost[name] = ir
      } else {
        cost[name " (" object ")"] += ir
      }
    }
    END { for (n in cost) print cost[n], n }' | sort -rn
}

# Looks a function's count up in a cost list; 0 when it is not there.
cost_of() { awk -v name="$2" '$2 == name { print $1; found = 1; exit } END { if (!found) print 0 }' "$1"; }

measure_profile() {
  [ "$profile" = 1 ] || return 0
  local profile_seconds=20
  local -A profile_figures=() part=()
  local name count_file program loop function row rest count
  note "profile: ${profile_seconds} s each of zelvan and raw_loop at -delay 0 under callgrind"
  for name in zelvan raw; do
    start_server
    count_file=$work/profile-count.$name
    if [ "$name" = zelvan ]; then
      program=$zelvan loop='hack_run*'
    else
      program=$raw_loop loop='*run_loop*'
    fi
    # Only the loop is counted; the preloaded counter tells how many figures it drew.
    start_client "$server_display" "$work/profile.$name.log" LD_PRELOAD="$counter_lib" \
      ZELVAN_CLEAR_COUNTER="$count_file" valgrind --tool=callgrind --collect-atstart=no \
      "--toggle-collect=$loop" "--callgrind-out-file=$work/callgrind.$name" "$program" -delay 0
    pause "$profile_seconds"
    stop_all
    profile_figures[$name]=$(read_count "$count_file")
    function_costs "$work/callgrind.$name" yes >"$work/inclusive.$name"
    function_costs "$work/callgrind.$name" no >"$work/self.$name"
  done

  echo
  echo "Callgrind, the -delay 0 loops only: client instructions per figure"
  printf '  %-34s %10s %10s\n' "" zelvan raw_loop
  for name in zelvan raw; do
    for function in TOTAL XGetWindowAttributes XClearWindow XFillPolygon XSync XPending \
      figure_on spline_closed; do
      part[$name.$function]=$(cost_of "$work/inclusive.$name" "$function")
    done
  done
  per_figure() { calc "printf \"%.0f\", $1 / ${profile_figures[$2]}"; }
  for row in "whole loop:TOTAL" "XGetWindowAttributes:XGetWindowAttributes" \
    "XClearWindow:XClearWindow" "XFillPolygon (7 calls):XFillPolygon" "XSync:XSync" \
    "XPending (event drain):XPending" "spline_closed (4 curves):spline_closed"; do
    printf '  %-34s %10s %10s\n' "${row%%:*}" "$(per_figure "${part[zelvan.${row#*:}]}" zelvan)" \
      "$(per_figure "${part[raw.${row#*:}]}" raw)"
  done
  # The loop draws each figure with figure_on (draw_figure is its wrapper for other callers,
  # absent from the loop), and only it curves and fills: what is left of it once the curves
  # and fills in their rows are taken away. raw_loop computes its figures before its loop.
  rest=-
  if [ "${part[zelvan.figure_on]}" -gt 0 ]; then
    rest=$(per_figure $((${part[zelvan.figure_on]} - ${part[zelvan.spline_closed]} - \
      ${part[zelvan.XFillPolygon]})) zelvan)
  fi
  printf '  %-34s %10s %10s\n' "rest of figure_on" "$rest" -
  printf '  %-34s %10s %10s\n' "figures profiled" "${profile_figures[zelvan]}" "${profile_figures[raw]}"
  echo "  zelvan's loop, own instructions per figure, largest first:"
  head -n 12 "$work/self.zelvan" | grep -v ' TOTAL$' | while read -r count function; do
    printf '    %8s  %s\n' "$(per_figure "$count" zelvan)" "$function"
  done
}
