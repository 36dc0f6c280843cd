# Sourced by the tests that run the program itself: a program folder of its own, removed when
# the test ends, with a group "nightly" whose configuration "docs.cfg" packs $dir/src into
# $dir/archives, and a global log.

# program_folder PROGRAM: sets $dir and $group.
program_folder() {
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
    cp "$1" "$dir/Stowlark"
    group="$dir/Aliases/nightly"
    mkdir -p "$group" "$dir/src" "$dir/archives"
    printf '[Parameters]\nGlobalLog=1\n' > "$dir/Stowlark.ini"
}

# write_config ARCHIVE_MODE COMPRESSION_LEVEL
write_config() {
    cat > "$group/docs.cfg" <<EOF
[Parameters]
App=Stowlark
Ver=1.6
ConfType=Config
Active=1
ArcName=docs.zip
TargetPath=$dir/archives
SavePathInfo=1
Recurse=1
ArchiveMode=$1
CompressionLevel=$2
LocalLog=1
[IncludeFiles]
@incl@0=$dir/src/*
EOF
}

fail() {
    echo "FAILED: $*"
    exit 1
}

# signal_and_wait PID SIGNAL WHAT: sends the signal to the program and waits (a minute at
# most) until it has ended; sets $status to its exit status.
signal_and_wait() {
    kill -"$2" "$1"
    for _ in $(seq 6000); do
        kill -0 "$1" 2> /dev/null || break
        sleep 0.01
    done
    if kill -0 "$1" 2> /dev/null; then
        kill -KILL "$1"
        fail "$3: the program did not end after SIG$2"
    fi
    wait "$1"
    status=$?
}
