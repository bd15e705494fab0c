#!/bin/sh
# Runs one rendered test case (or the program) on a virtual X display of its own, so that cases
# run in parallel without sharing a server and each case's result reaches CTest on its own.
# Listing the cases needs no display. Usage: run_with_display.sh PROGRAM [ARGS...]
case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac

fdfile=$(mktemp) || exit 1
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fdfile" 2>/dev/null &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$fdfile"; }
trap cleanup EXIT INT TERM

# Xvfb writes its display number once it accepts connections.
tries=0
while [ ! -s "$fdfile" ]; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ $tries -ge 200 ]; then
    echo "run_with_display: Xvfb did not start" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.05
done
DISPLAY=":$(head -n 1 "$fdfile")"
export DISPLAY
# Cases run side by side, each with Mesa's software rasteriser: two threads each are plenty, and
# with its default of one thread a core, LeakSanitizer's exit check (which stops every thread)
# crashed now and then ("Tracer caught signal 11"): 2 in 108 runs, none in 216 with two.
LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
export LP_NUM_THREADS
"$@"
status=$?
exit $status
