#!/usr/bin/env bash
# An unattended run through a compression module beside the program: the module packs, the
# run's log names it, and the caller learns the result from the exit status, 2 when the
# module reports a failure.
set -eu
. "$(dirname "$0")/program-folder.sh"
program_folder "$1"
cp "$2" "$dir/Packer.so"
printf 'one\n' > "$dir/src/a.txt"
write_config 0 6
printf '[Parameters]\nGlobalLog=1\nCompressDLL=Packer.so\n' > "$dir/Stowlark.ini"
printf '[Module]\nDescription=Test packer\nCall0=log:PACKED <a.txt>\nProcessed=1\nTotal=1\n' \
    > "$dir/Packer.ctl"

# Runs the program and keeps its exit status in $status, its error output in $dir/stderr.
run_status() {
    status=0
    env -i HOME="$dir" PATH=/usr/bin:/bin timeout 60 "$dir/Stowlark" "$@" 2> "$dir/stderr" ||
        status=$?
}

run_status -S nightly/docs
[ "$status" = 0 ] || fail "a run through the module ended with $status: $(cat "$dir/stderr")"
[ -s "$dir/archives/docs.zip" ] || fail "the module's archive did not get its name"
grep -qx 'ALGORITHM:     Packer.so - Test packer' "$dir/archives/docs.log" ||
    fail "the log does not name the module"
grep -qx 'PROCESSED:       1 FILES' "$dir/archives/docs.log" || fail "the counts are not shown"
grep -q '^GetLibInfo [1-9][0-9]* 0 0$' "$dir/Packer.calls" ||
    fail "the module was not given the window: $(cat "$dir/Packer.calls")"

printf 'Result=0\nCall1=problem:DISK FULL\n' >> "$dir/Packer.ctl"
run_status -S nightly/docs
[ "$status" = 2 ] || fail "a failed module run ended with $status"
grep -qx 'DISK FULL' "$dir/stderr" || fail "the module's problem was not told"
grep -qx 'ERROR: compression module "Packer.so" failed' "$dir/stderr" ||
    fail "the failure was not told: $(cat "$dir/stderr")"
echo "ran through the module"
