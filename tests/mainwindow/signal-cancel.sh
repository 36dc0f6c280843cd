#!/usr/bin/env bash
# An unattended run stopped by SIGTERM while it packs (`systemctl stop`, `timeout`, a logout),
# in each archive mode: the run is cancelled, the previous archive stays whole under its own
# name, no temporary archive or log is left, the global log says so, and the program ends as
# Exit ends it, writing its INI file.
set -u
. "$(dirname "$0")/program-folder.sh"
program_folder "$1"
printf 'small\n' > "$dir/src/small.txt"
# Large and incompressible, so that packing lasts long after it has visibly begun.
head -c 64M /dev/urandom > "$dir/big.bin"
run() { env -i HOME="$dir" PATH=/usr/bin:/bin "$dir/Stowlark" "$@"; }

for mode in 0 1 2; do
    rm -rf "$dir/archives"/* "$dir/src/big.bin" "$dir/Stowlark.glb"
    write_config "$mode" 9
    run -S nightly/docs
    [ -f "$dir/archives/docs.zip" ] || fail "mode $mode: no previous archive"
    cp "$dir/archives/docs.zip" "$dir/previous.zip"
    printf '[Parameters]\nGlobalLog=1\n' > "$dir/Stowlark.ini"
    ln "$dir/big.bin" "$dir/src/big.bin"

    # The program itself, not a shell around it, gets the signal.
    env -i HOME="$dir" PATH=/usr/bin:/bin "$dir/Stowlark" -S nightly/docs &
    pid=$!
    # Packing has begun once the writer's output exists: the new temporary archive, or in
    # mode 2 the file in which the previous archive (under a temporary name) is rebuilt.
    output='~ARC*.TMP'
    [ "$mode" = 2 ] && output='SLZ*.TMP'
    for _ in $(seq 6000); do
        compgen -G "$dir/archives/$output" > /dev/null && break
        kill -0 "$pid" 2> /dev/null || fail "mode $mode: the run ended before it was stopped"
        sleep 0.01
    done
    signal_and_wait "$pid" TERM "mode $mode"
    [ "$status" -lt 128 ] || fail "mode $mode: the signal killed the program ($status)"

    cmp -s "$dir/previous.zip" "$dir/archives/docs.zip" ||
        fail "mode $mode: the previous archive is not intact under its name"
    left=$(ls "$dir/archives" | grep -E '^(~ARC|~LOG|SLZ)')
    [ -z "$left" ] || fail "mode $mode: left behind: $left"
    grep -qx 'ACTION CANCELLED!' "$dir/Stowlark.glb" || fail "mode $mode: no cancel in the global log"
    grep -qx 'LastGroup=nightly' "$dir/Stowlark.ini" || fail "mode $mode: the INI file was not written"
done

# A signal that comes as the program exits (a second Ctrl-C, the SIGHUP that follows a
# SIGTERM) leaves the exit status that tells how the runs ended: here one is sent at the very
# moment the program ends.
if command -v strace > /dev/null; then
    rm -f "$dir/src/big.bin"
    for signal in TERM INT HUP; do
        status=0
        strace -qq -o /dev/null -e trace=exit_group \
            -e inject=exit_group:error=EINTR:signal="$signal":when=1 \
            env -i HOME="$dir" PATH=/usr/bin:/bin "$dir/Stowlark" -S nightly/docs 2> /dev/null ||
            status=$?
        [ "$status" = 0 ] || fail "SIG$signal at the end turned a whole run's status into $status"
    done
else
    echo "strace is missing: a signal at the program's end was not tried"
fi
echo "SIGTERM cancelled the run in every archive mode"
