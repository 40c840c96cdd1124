#!/usr/bin/env bash
# Smoke steps on the shipped 32-bit files of a built tree (smoke.sh BUILD-DIR),
# for a machine that runs them under Wine's 32-bit loader:
#   1. the core, windowless, delivers the demo's mail and stops on taskkill;
#      the messages are compared byte for byte with expected/demo/;
#   2. the core starts the real antispam daemon and a stand-in daemon, and
#      does not start the same stand-in built without its export names; a
#      message from outside gets the daemon's header (expected/daemons/);
#   3. the panel starts and hands off to itself with /restart;
#   4. the rights tool's usage and exit codes, the service installer's dialog;
#   5. the mailbox tool's options and a check of a fixture folder.
# Exits non-zero when any step fails; each step says what it saw.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
run_dir=$(cd "$1" && pwd)
bin="$run_dir/bin"
modules="$bin/test-modules"
failed=0
# Each step says how long it took against its limit, so the limits below can
# be checked against what a run measured.
# A step that runs long says so every two minutes: the host takes a console
# silent for many minutes for a stalled machine, and a step may take longer.
step_limit=0 step_started= ticker=
step() {  # limit-seconds title
  step_done
  step_limit=$1; shift
  step_started=$SECONDS
  echo; echo "-- $* (limit $step_limit s)"
  # (sleep must not hold the output open: whoever reads it would wait for it)
  (while sleep 120 >/dev/null 2>&1 </dev/null; do echo "   ... $((SECONDS - step_started)) s"; done) &
  ticker=$!
}
step_done() {
  [ -n "$ticker" ] && { kill "$ticker"; wait "$ticker"; } 2>/dev/null
  [ -n "$step_started" ] && echo "   ($((SECONDS - step_started)) s of its $step_limit s)"
  step_started= ticker=
}
step_left() { local left=$((step_started + step_limit - SECONDS)); echo $((left > 1 ? left : 1)); }
pass() { echo "   ok: $*"; }
fail() { echo "   FAILED: $*"; failed=1; }
winpath() { echo "Z:${1//\//\\}"; }

source "$root/build-support/wine-session.sh"
wine_session_start "$run_dir"
trap 'step_done >/dev/null; wine_session_stop' EXIT
wine() { "$WINE_LOADER" "$@" </dev/null; }
wait_for() {  # seconds command...: polls until the command succeeds
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# A program that does not end is a failed step, not a run that never ends.
# Measured in an emulated machine of 2 CPUs (what a 2-core CI machine gives
# it), the steps took 28, 21, 208, 6, 6 and 12 s while this 8-core host ran at
# a load of 7-12, 50, 44, 277, 7, 4 and 18 s with the whole test suite running
# beside it, and 17, 21, 677, 13, 7 and 40 s at a load of 14-21: step 3
# starts the panel 13 times, and each start slows most with the host's load.
# Each limit is 2.5 times the slowest figure or more (at least 2 minutes): 44
# minutes in all, which boot.sh's limit for the smoke steps covers.
limit_demo=240 limit_daemons=240 limit_handoff=1800 limit_grant=120 limit_svcrig=120 limit_boxmend=120
# Delivered messages against the expected ones (only the date and the
# daemon's timing and probability may differ).
check_delivery() {  # mail-dir expected-dir...
  local mail=$1; shift
  local dirs=()
  for d in "$@"; do dirs+=("$root/build-support/qemu32/expected/$d"); done
  python3 "$root/build-support/qemu32/check_delivery.py" "$mail" "${dirs[@]}"
}

step "$limit_demo" "1. tolvane.exe -W on the demo base directory"
if timeout "$(step_left)" bash "$root/build-support/demo-run.sh" "$run_dir" >"$run_dir/smoke-demo.log" 2>&1; then
  delivered=$(find "$run_dir/demo/MAIL" -name '*.CNM' | wc -l)
  if [ ! -e "$bin/Q32.RUN" ]; then
    pass "the core ended with exit code 0 and removed Q32.RUN"
  else
    fail "the core left its run marker $bin/Q32.RUN"
  fi
  if check_delivery "$run_dir/demo/MAIL" demo; then
    pass "$delivered messages delivered, each as expected"
  else
    fail "the delivered messages differ from build-support/qemu32/expected/demo (above)"
  fi
else
  fail "the demo run failed:"; sed 's/^/     /' "$run_dir/smoke-demo.log"
fi

step "$limit_daemons" "2. daemons: skorvel.dll, a stand-in daemon, and the stand-in without its export names"
base="$run_dir/smoke-daemons"
rm -rf "$base"
cp -r "$root/demo" "$base"
base_win=$(winpath "$base")
sed -i "s|@DEMO@|${base_win//\\/\\\\}|g" "$base/TOLVANE.INI"
cp "$bin/skorvel.dll" "$base/skorvel.dll"
cp "$modules/TEST_DAEMON.DLL" "$base/GOOD.DLL"
cp "$modules/TEST_DAEMON_NODEF.DLL" "$base/NODEF.DLL"
mkdir -p "$base/SKDATA"
# A message from outside, queued as a protocol module would have queued it:
# the antispam daemon tests it and heads it with its lines.
printf 'ST: R 000101000000 00 000001 000000 000000\r\nFR: ann@far.example\r\nDF: MGOUTSDE.QDF\r\nFL: 0\r\nOS: 260101000000\r\nBA: alice@demo.example\r\nES: R 000101000000\r\nRI: 000.000.000.000 000.000.000.000 000.000.000.000 000.000.000.000\r\nDI: --------.---\r\nEA:\r\n' \
  >"$base/QUEUE/MGOUTSDE.QCF"
cp "$root/build-support/qemu32/expected/outside-message.txt" "$base/QUEUE/MGOUTSDE.QDF"
printf '[GLOBAL DAEMONS]\r\nskorvel = skorvel.dll\r\ngood = GOOD.DLL\r\nnodef = NODEF.DLL\r\n' >"$base/DAEMON.INI"
printf '[skorvel]\r\nEnabled=1\r\nDebug=1\r\nLogFile=%s\\skorvel.log\r\nbayDataDir=%s\\SKDATA\\\r\n' \
  "$base_win" "$base_win" >"$base/skorvel.ini"
rm -f "$bin/Q32.RUN"
wine "$bin/tolvane.exe" -W -D "$base_win" >"$base/core.log" 2>&1 &
core=$!
delivered() { [ "$(find "$base/MAIL" -name '*.CNM' | wc -l)" -ge 5 ]; }
wait_for "$(step_left)" delivered || fail "the core did not deliver the demo's mail within the step's limit"
pid=$(sed -n 's/.*taskkill \/pid \([0-9]*\).*/\1/p' "$base/core.log" | head -n 1)
[ -n "$pid" ] && timeout "$(step_left)" "$WINE_LOADER" taskkill /pid "$pid" </dev/null >/dev/null 2>&1
core_ended() { ! kill -0 "$core" 2>/dev/null; }
if wait_for "$(step_left)" core_ended; then
  status=0
  wait "$core" || status=$?
  [ "$status" -eq 0 ] && pass "the core ended with exit code 0" || fail "the core ended with exit code $status"
else
  kill "$core" 2>/dev/null
  fail "the core had not ended within the step's limit after taskkill /pid ${pid:-(no process id in its output)}"
fi
calls=$(cat "$base/DAEMONS.LOG" 2>/dev/null)
grep -q "^STARTUP good" <<<"$calls" && grep -q "^DAEMON good" <<<"$calls" &&
  pass "the stand-in daemon was started and called for jobs" || fail "the stand-in daemon was not started: $calls"
grep -q "nodef" <<<"$calls" && fail "the daemon without its export names was started" ||
  pass "the daemon without its export names was not started"
# The demo's mail is local mail to local users, which the antispam daemon
# reads and leaves to the core untested; its log names each job's file.
judged=$(grep -c " jobfile: " "$base/skorvel.log" 2>/dev/null)
[ "${judged:-0}" -ge 4 ] && [ -s "$base/SKDATA/words4.db3" ] &&
  pass "skorvel.dll opened its databases and read $judged jobs" ||
  fail "skorvel.dll judged ${judged:-0} jobs; its log: $(tail -5 "$base/skorvel.log" 2>/dev/null)"
if check_delivery "$base/MAIL" demo daemons; then
  pass "the demo's mail as in step 1, the message from outside with the daemon's header"
else
  fail "the delivered messages differ from build-support/qemu32/expected/{demo,daemons} (above)"
fi

# The remaining steps are the test programs that drive the shipped programs
# themselves, each run alone so its verdict is this step's.
# A filter that selects no test runs nothing and still passes ("0 tests"), so
# each of the step's patterns must have selected a test that ran and passed.
program_step() {  # limit-seconds what test-program gtest-filter
  local limit=$1 what=$2 program=$3 filter=$4
  step "$limit" "$what"
  local status=0 log="$run_dir/smoke-$program.log" report="$run_dir/smoke-$program.xml"
  rm -f "$report"
  timeout "$(step_left)" "$WINE_LOADER" "$bin/$program.exe" --gtest_brief=1 "--gtest_filter=$filter" \
    "--gtest_output=xml:$(winpath "$report")" </dev/null >"$log" 2>&1 || status=$?
  local ran pattern unmatched=
  ran=$( [ -f "$report" ] && tr -d '\r' <"$report" |
        sed -n '/status="run"/s/.*<testcase name="\([^"]*\)".*classname="\([^"]*\)".*/\2.\1/p')
  IFS=: read -ra patterns <<<"$filter"
  for pattern in "${patterns[@]}"; do
    grep -qx -- "$(sed 's/[.[\^$]/\\&/g; s/\*/.*/g; s/?/./g' <<<"$pattern")" <<<"$ran" || unmatched+=" $pattern"
  done
  if [ "$status" -eq 0 ] && [ -z "$unmatched" ]; then
    pass "$program: $(wc -l <<<"$ran") tests ran and passed:"
    tr -d '\r' <"$report" |
      sed -n '/status="run"/s/.*<testcase name="\([^"]*\)".* time="\([^"]*\)".*classname="\([^"]*\)".*/     \3.\1 (\2 s)/p'
  elif [ "$status" -eq 0 ]; then
    fail "$program: no test ran for$unmatched (the filter selects no test)"
  else
    [ "$status" -eq 124 ] && echo "   (stopped: it had not ended after $step_limit s)"
    fail "$program $filter:"; sed 's/^/     /' "$log" | tail -40
  fi
}
program_step "$limit_handoff" "3. vantora.exe starts, shows its window and hands off with /restart" panel_handoff_tests \
  'PanelProcess.StartsShowsItsTitledWindowAndClosesOnTheHandOffMessage:PanelProcess.SecondStartClosesTheFirstOnlyWithRestart'
program_step "$limit_grant" "4a. grant.exe: usage, exit codes and output" tools_grant_tests 'GrantProgram.ExitCodesAndOutputUnderThisSystem'
program_step "$limit_svcrig" "4b. svcrig.exe: its dialog, cancelled, creates nothing" tools_svcrig_tests \
  'SvcrigProgram.CancelOrClosingCreatesNothingAndShowsNoMessage'
program_step "$limit_boxmend" "5. boxmend.exe: options, exit codes and a check of a fixture folder" boxmend_command_tests \
  'BoxmendCommandLine.*'

step_done
echo
[ "$failed" -eq 0 ] && echo "smoke: every step passed" || echo "smoke: a step failed"
exit "$failed"
