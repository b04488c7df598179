#!/usr/bin/env bash
# Fresh machine: install what is missing, build the four programs a run
# needs, write the synthetic sample inputs into a new run directory
# run/<date>-<time>/ and run the main job there, then name the run directory
# and its two result files again and end with the run's exit status. Earlier
# run directories are kept: their reports are results.
#
# The tests are left to ./scripts/test.sh, which builds them into the same
# build/ directory. The test and benchmark packages are installed here all
# the same: the configure step asks for them, and the test command must work
# right after this one.
set -euo pipefail
cd "$(dirname "$0")/.."
pkgs="cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev"
missing=""
for p in $pkgs; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update && $sudo_cmd apt-get install -y $missing
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target main_EUp make_sample_inputs hbook_dump fixed_clock_run
mkdir -p run
rundir="run/$(date +%Y%m%d-%H%M%S)"
n=1
until mkdir "$rundir" 2>/dev/null; do
  if [ "$n" -gt 99 ]; then echo "cannot create a run directory under run/" >&2; exit 1; fi
  rundir="run/$(date +%Y%m%d-%H%M%S)-$n"; n=$((n + 1))
done
./build/make_sample_inputs "$rundir"
echo "run directory: $rundir"
status=0
(cd "$rundir" && ../../build/main_EUp) || status=$?
# The run's own lines scroll the start away: say again where the results are.
shopt -s nullglob
reports=("$rundir"/xportWUp-*.o)
hists=("$rundir"/h*.hbook)
echo
echo "run directory:  $rundir"
echo "report file:    ${reports[*]:-none written}"
echo "histogram file: ${hists[*]:-none written}"
echo "exit status:    $status"
exit "$status"
