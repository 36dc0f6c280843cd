#!/usr/bin/env bash
# The program as cron starts it: no display, no Qt platform named, next to nothing in the
# environment. Unattended runs start on the offscreen platform, back up for real, answer the
# group's question by themselves, end by themselves and tell their caller how they went: the
# exit status is the worst run level (2 also when nothing ran), problems and only problems go
# to stderr.
set -eu
. "$(dirname "$0")/program-folder.sh"
program_folder "$1"
mkdir -p "$dir/src/sub"
printf 'one\n' > "$dir/src/a.txt"
printf 'two\n' > "$dir/src/sub/b.txt"
cat > "$group/group.ini" <<EOF
[Parameters]
GroupComment=Nightly
QueryOnRun=1
EOF
write_config 0 6
# Where a desktop start left the window and a floating toolbar: no unattended run moves them.
cat > "$dir/Stowlark.ini" <<EOF
[Parameters]
GlobalLog=1
[MainWindow]
NormPos=100,80,900,680
SplitCtrl.SplitterMain=250
[MainWindowToolbar1]
Rev=3
Visible=1
DockedTo=+
LastDock=Dock3
FloatLeft=1500
FloatTop=900
FloatRightX=1593
EOF
placement="$(grep -v '^Last\|^ButtonsState' "$dir/Stowlark.ini")"

run() { env -i HOME="$dir" PATH=/usr/bin:/bin timeout 60 "$dir/Stowlark" "$@"; }
# run_in "NAME=value ..." ARGS: the program with those variables added to cron's few.
run_in() { env -i HOME="$dir" PATH=/usr/bin:/bin $1 timeout 60 "$dir/Stowlark" "${@:2}"; }
main_window() { sed -n '/^\[MainWindow\]$/,/^\[/p' "$dir/Stowlark.ini"; }

# Runs the program and keeps its exit status in $status, its error output in $dir/stderr.
run_status() { status=0; run "$@" 2> "$dir/stderr" || status=$?; }

# What is not there is named, with the folder it was looked for in.
groups="$(realpath "$dir")/Aliases"
for name in nosuch nightly/nosuch nightly/docs/more; do
    run_status -S "$name"
    [ "$status" = 2 ] || fail "-S $name ended with $status"
    [ "$(cat "$dir/stderr")" = "Stowlark: no group or configuration \"$name\" in $groups" ] ||
        fail "-S $name said: $(cat "$dir/stderr")"
done
main_window | grep -qx 'LastGroup=' || fail "-S nosuch selected a group"
[ ! -e "$dir/archives/docs.zip" ] || fail "-S nosuch ran something"
# No name at all: nothing could run.
run_status -S
[ "$status" = 2 ] || fail "-S alone ended with $status"
[ "$(cat "$dir/stderr")" = 'Stowlark: no configuration was run' ] ||
    fail "-S alone said: $(cat "$dir/stderr")"

# Without -S there is nothing to do without a display: the program says so and ends at once
# (on the offscreen platform its window would wait, unseen, for ever).
for args in "nightly" "-B nightly" ""; do
    run_status $args
    [ "$status" = 2 ] || fail "'$args' without a display ended with $status"
    grep -q '^Stowlark: no display to show the window on' "$dir/stderr" ||
        fail "'$args' without a display said: $(cat "$dir/stderr")"
done

# A whole group: the question is answered Yes without a display. A run without a problem
# writes nothing to the error output (the toolkit's notes on the missing runtime folder
# included), which cron would mail.
run_status -S nightly
[ "$status" = 0 ] || fail "-S nightly ended with $status"
[ ! -s "$dir/stderr" ] || fail "a good run wrote to the error output: $(cat "$dir/stderr")"
unzip -tq "$dir/archives/docs.zip" > /dev/null || fail "no valid archive from -S nightly"
grep -qx 'TOTAL IN ARCHIVE:   2 FILES' "$dir/archives/docs.log" || fail "no local log"
grep -qx 'Stowlark - 1.6' "$dir/Stowlark.glb" || fail "no global log"

# A display named but not there, as a crontab's DISPLAY=:0 while nobody is logged in, a
# Wayland socket left from a session that has ended, or a platform that a profile names for
# the desktop: an unattended run runs all the same.
for variables in DISPLAY=:7913 WAYLAND_DISPLAY=wayland-7913 "WAYLAND_DISPLAY=gone DISPLAY=:7913" \
    QT_QPA_PLATFORM=xcb QT_QPA_PLATFORM=wayland QT_QPA_PLATFORM=nosuch; do
    rm "$dir/archives/docs.zip"
    status=0
    run_in "$variables" -S nightly 2> "$dir/stderr" || status=$?
    [ "$status" = 0 ] || fail "-S with $variables ended with $status: $(cat "$dir/stderr")"
    [ ! -s "$dir/stderr" ] || fail "-S with $variables said: $(cat "$dir/stderr")"
    unzip -tq "$dir/archives/docs.zip" > /dev/null || fail "no archive with $variables"
done

# Error output read by a program that has ended: the run goes on regardless.
rm "$dir/archives/docs.zip"
{ status=0; run -S nightly 2>&1 || status=$?; echo "exit $status" > "$dir/status"; } | true
grep -qx 'exit 0' "$dir/status" || fail "a closed error output ended the run: $(cat "$dir/status")"
unzip -tq "$dir/archives/docs.zip" > /dev/null || fail "no archive when error output was closed"

# One configuration, started with -B (shown all the same: without a display there is no tray
# icon that could bring a hidden window back): the previous archive becomes the .bak file.
run -B -S nightly/docs
[ -f "$dir/archives/docs.bak" ] || fail "-S nightly/docs made no new archive"
unzip -tq "$dir/archives/docs.zip" > /dev/null || fail "no valid archive from -S nightly/docs"
[ "$(grep -c '^CONFIGURATION:     nightly -> docs.cfg$' "$dir/Stowlark.glb")" = 9 ] ||
    fail "the global log lacks a run"
main_window | grep -qx 'LastGroup=nightly' || fail "the group was not selected"
[ "$(grep -v '^Last\|^ButtonsState' "$dir/Stowlark.ini")" = "$placement" ] ||
    fail "an unattended run stored a placement: $(cat "$dir/Stowlark.ini")"
ls "$dir/archives" | grep -q '^~' && fail "temporary files were left behind"
# The levels of the runs, worst first, without a global log: a command that cannot start is
# an error, an inactive configuration a warning, an empty group nothing run at all.
printf '[Parameters]\nGlobalLog=0\n' > "$dir/Stowlark.ini"
mkdir -p "$dir/Aliases/checks" "$dir/Aliases/empty"
printf '[Parameters]\nGroupComment=Checks\n' > "$dir/Aliases/checks/group.ini"
printf '[Parameters]\nGroupComment=Empty\n' > "$dir/Aliases/empty/group.ini"
sed -e 's/^ArcName=.*/ArcName=checked.zip/' -e 's/^Active=1/Active=0/' "$group/docs.cfg" \
    > "$dir/Aliases/checks/idle.cfg"
sed -e 's/^ArcName=.*/ArcName=checked.zip/' -e 's/^\[IncludeFiles\]/Command1=no-such-program\n&/' \
    "$group/docs.cfg" > "$dir/Aliases/checks/broken.cfg"
run_status -S checks/idle
[ "$status" = 1 ] || fail "an inactive configuration ended with $status"
[ "$(cat "$dir/stderr")" = "$(printf 'Stowlark: CONFIGURATION: checks -> idle.cfg\nConfiguration is not active')" ] ||
    fail "the warning was not told alone: $(cat "$dir/stderr")"
run_status -S checks
[ "$status" = 2 ] || fail "a group with a failing configuration ended with $status"
grep -qx 'Stowlark: CONFIGURATION: checks -> broken.cfg' "$dir/stderr" ||
    fail "the failing configuration was not named"
grep -qx 'COMMAND EXECUTION ERROR: <NO-SUCH-PROGRAM>' "$dir/stderr" || fail "the error was not told"
run_status -S empty
[ "$status" = 2 ] || fail "an empty group ended with $status"
# Started with no standard streams at all, as some launchers start a program: the first
# run's problem lines lead nowhere, and the group's next configuration runs all the same.
mkdir -p "$dir/Aliases/streams"
printf '[Parameters]\nGroupComment=Streams\n' > "$dir/Aliases/streams/group.ini"
sed -e 's/^ArcName=.*/ArcName=nothing.zip/' -e "s#^@incl@0=.*#@incl@0=$dir/gone/*#" \
    "$group/docs.cfg" > "$dir/Aliases/streams/a.cfg"
sed -e 's/^ArcName=.*/ArcName=second.zip/' "$group/docs.cfg" > "$dir/Aliases/streams/b.cfg"
status=0
run -S streams <&- >&- 2>&- || status=$?
[ "$status" = 1 ] || fail "a group run without standard streams ended with $status"
unzip -tq "$dir/archives/second.zip" > /dev/null ||
    fail "without standard streams the second configuration did not run"
# A compression module named in the settings is not there: the caller learns why.
printf '[Parameters]\nGlobalLog=0\nCompressDLL=module.so\n' > "$dir/Stowlark.ini"
run_status -S nightly/docs
[ "$status" = 2 ] || fail "a run through a module ended with $status"
grep -q '^ERROR: Error loading library "module.so"' "$dir/stderr" ||
    fail "the module's failure was not told: $(cat "$dir/stderr")"
echo "ran and ended without a display"
