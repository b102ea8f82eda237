#!/bin/sh
# Runs the no-device cases of the sound test with Wine's list of audio drivers emptied, then puts
# the list back. The tests that open a sound device share a resource lock with this one.
program=$1 source=$2  # the test program and its --test_source
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
"$tools/wine64" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f >/dev/null 2>&1 || exit 1
KAVREL_NO_SOUND=1 "$tools/wine-run" "$program" "$source" --gtest_filter='NoSoundDevice*'
status=$?
"$tools/wine64" reg delete 'HKCU\Software\Wine\Drivers' /v Audio /f >/dev/null 2>&1
exit $status
