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
