#!/usr/bin/env bash
# Two unattended runs started together into one target folder, as two cron jobs or a
# double start would, twenty times over: every run ends with a valid archive (or says why
# it could not run), nothing is left under a temporary name, and no source file is marked
# archived unless an archive of the folder holds it. Five program folders run their pairs
# side by side, so that the twenty pairs take the time of four.
set -eu
program=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
lanes=5
rounds=4

fail() { echo "FAILED: $*"; exit 1; }

# Lists the source files marked archived that no archive of the folder holds.
unarchived_marks() {
    python3 - "$1" "$2" <<'EOF'
import os, sys, zipfile
src, archives = sys.argv[1], sys.argv[2]
held = set()
for name in os.listdir(archives):
    if name.lower().endswith((".zip", ".bak")):
        held.update(os.path.basename(n) for n in zipfile.ZipFile(os.path.join(archives, name)).namelist())
for name in sorted(os.listdir(src)):
    path = os.path.join(src, name)
    try:
        mark = os.getxattr(path, "user.stowlark.archived").decode()
    except OSError:
        continue
    st = os.stat(path)
    if mark == f"{st.st_mtime_ns}:{st.st_size}" and name not in held:
        print(name)
EOF
}

setup_lane() {
    local dir=$1
    mkdir -p "$dir/Aliases/nightly" "$dir/src" "$dir/archives"
    cp "$program" "$dir/Stowlark"
    printf '[Parameters]\nGlobalLog=1\n' > "$dir/Stowlark.ini"
    printf '[Parameters]\nGroupComment=Nightly\n' > "$dir/Aliases/nightly/group.ini"
    head -c 200000 /dev/urandom | base64 > "$dir/src/big.txt"
    # "one" updates its archive and takes only what changed; "two" packs everything anew and
    # keeps the previous archive as its .bak file.
    local name mode flags
    for name in one two; do
        if [ "$name" = one ]; then mode=2 flags=1; else mode=0 flags=0; fi
        cat > "$dir/Aliases/nightly/$name.cfg" <<EOF
[Parameters]
App=Stowlark
Ver=1.6
ConfType=Config
Active=1
ArcName=$name.zip
TargetPath=$dir/archives
ArchiveMode=$mode
UseArcAttr=$flags
Recurse=1
CompressionLevel=6
LocalLog=1
[IncludeFiles]
@incl@0=$dir/src/*
EOF
    done
}

run_lane() {
    local lane=$1 dir=$root/lane$1 round first second
    for round in $(seq 1 $rounds); do
        # Something new for every round.
        printf 'round %d\n' "$round" >> "$dir/src/big.txt"
        printf 'lane %d round %d\n' "$lane" "$round" > "$dir/src/new-$round.txt"
        case $(((lane + round) % 3)) in
        0) first=one second=two ;;
        1) first=two second=two ;;
        *) first=one second=one ;;
        esac
        env -i HOME="$dir" PATH=/usr/bin:/bin timeout 120 "$dir/Stowlark" -S "nightly/$first" \
            2> "$dir/err1" &
        local pid1=$!
        sleep "0.$((RANDOM % 4))"
        env -i HOME="$dir" PATH=/usr/bin:/bin timeout 120 "$dir/Stowlark" -S "nightly/$second" \
            2> "$dir/err2" &
        local pid2=$!
        local status1=0 status2=0
        wait $pid1 || status1=$?
        wait $pid2 || status2=$?
        local where="lane $lane round $round ($first, $second)"
        for s in "$status1:$dir/err1" "$status2:$dir/err2"; do
            case ${s%%:*} in
            0 | 1) ;;
            *) fail "$where: a run ended with ${s%%:*}: $(cat "${s#*:}")" ;;
            esac
        done
        if grep -n 'ERROR' "$dir/Stowlark.glb"; then fail "$where: a run reported an error"; fi
        for zip in "$dir"/archives/*.zip "$dir"/archives/*.bak; do
            [ -e "$zip" ] || continue
            unzip -tq "$zip" > /dev/null || fail "$where: $(basename "$zip") is damaged"
        done
        if ls "$dir/archives" | grep -E '^(~|SLZ)'; then fail "$where: temporary files were left"; fi
        local marks
        marks=$(unarchived_marks "$dir/src" "$dir/archives")
        [ -z "$marks" ] || fail "$where: marked archived but in no archive: $marks"
        # The run logs beside the archives: the later run of a pair waited for the earlier.
        if grep -qh '^WAITING FOR ANOTHER RUN IN <' "$dir"/archives/*.log; then
            touch "$root/waited"
        fi
    done
    [ -f "$dir/archives/one.zip" ] && [ -f "$dir/archives/two.zip" ] || fail "lane $lane: an archive is missing"
}

for lane in $(seq 1 $lanes); do setup_lane "$root/lane$lane"; done
pids=()
for lane in $(seq 1 $lanes); do
    run_lane "$lane" > "$root/lane$lane.out" 2>&1 &
    pids+=($!)
done
failed=0
for lane in $(seq 1 $lanes); do
    wait "${pids[lane - 1]}" || { failed=1; cat "$root/lane$lane.out"; }
done
[ $failed = 0 ] || exit 1
[ -e "$root/waited" ] || fail "no run ever waited for another"
echo "$((lanes * rounds)) pairs of runs into one folder each ended whole"
