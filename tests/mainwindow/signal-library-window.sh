#!/usr/bin/env bash
# An unattended run whose plug-in opens a window of the editor or the settings library (at
# start-up, or at the start-up event) that nobody will ever answer: SIGTERM, SIGINT and
# SIGHUP close that window without keeping a change, and the program ends as a cancelled run
# ends, without starting the backup.
# Usage: signal-library-window.sh PROGRAM MARROWBY TESSIL TEST_PLUGIN
set -u
. "$(dirname "$0")/program-folder.sh"
program_folder "$1"
cp "$2" "$dir/Marrowby.so"
cp "$3" "$dir/Tessil.so"
mkdir -p "$dir/Plugins"
cp "$4" "$dir/Plugins/Opener.so"
printf 'small\n' > "$dir/src/small.txt"
write_config 0 6
cp "$group/docs.cfg" "$dir/docs.cfg.before"
log="$dir/Plugins/Opener.log"

# command signal menu-command
while read -r command signal export; do
    what="$export at command $command, SIG$signal"
    rm -f "$log" "$dir/stderr"
    printf 'flags all\non %s call %s\n' "$command" "$export" > "$dir/Plugins/Opener.ctl"
    # The program itself, not a shell around it, gets the signal.
    env -i HOME="$dir" PATH=/usr/bin:/bin "$dir/Stowlark" -S nightly/docs 2> "$dir/stderr" &
    pid=$!
    for _ in $(seq 3000); do
        grep -q " cmd=$command calling=$export" "$log" 2> /dev/null && break
        kill -0 "$pid" 2> /dev/null || fail "$what: the program ended before the window opened"
        sleep 0.01
    done
    # The window is open, and nobody answers it.
    sleep 1
    kill -0 "$pid" 2> /dev/null || fail "$what: the program did not wait on the window"
    signal_and_wait "$pid" "$signal" "$what"
    [ "$status" = 1 ] || fail "$what: exit status $status, not 1 (cancelled): $(cat "$dir/stderr")"
    grep -qx 'ACTION CANCELLED!' "$dir/stderr" || fail "$what: no cancel on stderr"
    grep -q ' cmd=5 ' "$log" && fail "$what: the backup started"
    [ -z "$(ls "$dir/archives")" ] || fail "$what: the target holds $(ls "$dir/archives")"
    cmp -s "$dir/docs.cfg.before" "$group/docs.cfg" || fail "$what: the configuration changed"
done <<'CASES'
0 TERM MainMenuConfigPropClick
1 INT MainMenuProgramPropClick
0 HUP MainMenuShowLogClick
1 TERM MainMenuConfigPropClick
CASES
echo "a signal closed every library window and no backup started"
