#!/usr/bin/env python3
"""Checks the zipdir lister against Python's zipfile.

    zipdir_check.py ZIPDIR GROUP

GROUP picks the archives: "infozip" (made by Info-ZIP zip), "7zz", "python" (made by
zipfile), "zippack" (made by the engine's own writer, beside zipdir), "blocks" (numbered parts
made by it) or "edges" (empty, tiny and truncated files in each incomplete-archive mode).
zipdir must print, field by field, what zipfile reads from the same archive. Exits 77 (skip)
when a tool the group needs is missing.
"""
import errno
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import zipfile

ZIPDIR = sys.argv[1]
GROUP = sys.argv[2]
ZIPPACK = os.path.join(os.path.dirname(os.path.abspath(ZIPDIR)), "zippack")  # built beside it
failures = []


SHORT_ESCAPES = {"\t": b"\\t", "\r": b"\\r", "\n": b"\\n", "\\": b"\\\\"}


def escape(text: bytes) -> bytes:
    """As zipdir escapes a name or comment: tab, CR, LF and backslash in their short forms,
    every other control character as \\xNN per byte: C0, DEL and C1 (U+0080 to U+009F as
    its UTF-8 bytes, and the bytes 0x80 to 0x9F that are no part of valid UTF-8)."""
    out = []
    for char in text.decode("utf-8", "surrogateescape"):
        code = ord(char)
        if 0xDC80 <= code <= 0xDCFF:  # a byte that is no part of valid UTF-8
            byte = code - 0xDC00
            out.append(b"\\x%02x" % byte if byte <= 0x9F else bytes([byte]))
        elif char in SHORT_ESCAPES:
            out.append(SHORT_ESCAPES[char])
        elif code < 0x20 or 0x7F <= code <= 0x9F:
            out.append(b"".join(b"\\x%02x" % b for b in char.encode()))
        else:
            out.append(char.encode())
    return b"".join(out)


def terminal_controls(line: bytes) -> list:
    """The control characters a terminal would act on in one line of output, besides the tabs
    between its fields."""
    found = []
    for char in line.decode("utf-8", "surrogateescape"):
        code = ord(char)
        if (code < 0x20 and char != "\t") or 0x7F <= code <= 0x9F or 0xDC80 <= code <= 0xDC9F:
            found.append(char)
    return found


def utf8(text: str) -> bytes:
    return text.encode("utf-8", "surrogateescape")


def entry_name(info: zipfile.ZipInfo) -> str:
    """zipfile reads a name without the UTF-8 flag as CP437; unzip and 7-Zip read it as UTF-8
    when the entry was made on Unix and its bytes are UTF-8 (Info-ZIP's zip on Linux writes
    names so), and so does zipdir."""
    if info.flag_bits & 0x800 or info.create_system != 3:
        return info.filename
    try:
        return info.filename.encode("cp437").decode("utf-8")
    except UnicodeError:
        return info.filename


def entry_fields(info: zipfile.ZipInfo) -> list:
    comment = info.comment.decode("utf-8" if info.flag_bits & 0x800 else "cp437",
                                  "surrogateescape")
    return [escape(utf8(entry_name(info))), b"%d" % info.compress_type, b"%04x" % info.flag_bits,
            b"%08x" % info.CRC, b"%d" % info.compress_size, b"%d" % info.file_size,
            b"%04d-%02d-%02d %02d:%02d:%02d" % info.date_time, b"%d" % info.volume,
            b"%d" % info.header_offset, escape(utf8(comment))]


def python_rows(path: str) -> list:
    with zipfile.ZipFile(path) as z:
        return [entry_fields(i) for i in z.infolist()]


def python_listing(path: str, disks: int = 1) -> list:
    with zipfile.ZipFile(path) as z:
        rows = [b"\t".join(entry_fields(i)) for i in z.infolist()]
        rows.append(b"entries=%d disks=%d comment=" % (len(z.infolist()), disks) +
                    escape(z.comment))
    return rows


def zipdir(path: str, mode: str = None):
    args = [ZIPDIR] + (["--incomplete", mode] if mode else []) + [path]
    done = subprocess.run(args, capture_output=True, timeout=60)
    if done.returncode < 0:
        failures.append(f"{path}: zipdir crashed with signal {-done.returncode}")
    return done.returncode, done.stdout.split(b"\n")[:-1], done.stderr


def compare(label: str, got: list, want: list):
    if got == want:
        return
    lines = [f"{label}: zipdir and zipfile disagree"]
    for i in range(max(len(got), len(want))):
        g = got[i] if i < len(got) else b"<missing>"
        w = want[i] if i < len(want) else b"<missing>"
        if g != w:
            lines.append(f"  line {i}:\n    zipdir : {g!r}\n    zipfile: {w!r}")
    failures.append("\n".join(lines))


def check_same(label: str, path: str, mode: str = None, disks: int = 1):
    rc, out, err = zipdir(path, mode)
    if rc != 0:
        failures.append(f"{label}: zipdir failed ({rc}): {err!r}")
        return
    compare(label, out, python_listing(path, disks))


def check_failure(label: str, path: str, mode: str, message: bytes):
    rc, out, err = zipdir(path, mode)
    if rc != 1 or out or err != message + b"\n":
        failures.append(f"{label}: expected status 1 and {message!r}, got {rc}, {out!r}, {err!r}")


def need(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"{tool} is not installed")
            sys.exit(77)


def run(args, cwd, stdin=None):
    return subprocess.run(args, cwd=cwd, input=stdin, check=True, capture_output=True).stdout


def make_tree(base: str, rng: random.Random) -> str:
    tree = os.path.join(base, "d")
    files = {
        "hello.txt": b"Hello, world!\n",
        "empty": b"",
        "text.txt": b"".join(b"line %d of a compressible text\n" % i for i in range(3000)),
        "noise.bin": bytes(rng.getrandbits(8) for _ in range(70000)),
        "sub/inner.txt": b"inside a folder\n",
        "Gr\u00fc\u00dfe na\u00efve.txt": b"non-ASCII name\n",
    }
    for name, data in files.items():
        path = os.path.join(tree, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return tree


def tree_size(tree: str) -> int:
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)


def cut(path: str, size: int, target: str):
    with open(path, "rb") as f:
        data = f.read()
    with open(target, "wb") as f:
        f.write(data[:size])


# ---- Info-ZIP ----------------------------------------------------------------------------

def group_infozip(tmp: str):
    need("zip")
    rng = random.Random(9)
    make_tree(tmp, rng)
    run(["zip", "-qr", "plain.zip", "d"], tmp)
    check_same("zip plain", os.path.join(tmp, "plain.zip"))

    run(["zip", "-qr", "-P", "secret", "enc.zip", "d"], tmp)
    check_same("zip -P", os.path.join(tmp, "enc.zip"))

    comments = "".join(f"comment {i} with \\ and\ttab\n" for i in range(10)).encode()
    run(["zip", "-qr", "-c", "comm.zip", "d"], tmp, comments)
    run(["zip", "-qz", "comm.zip"], tmp, b"archive comment\nsecond line\twith tab \\ end\n")
    check_same("zip -c -z", os.path.join(tmp, "comm.zip"))

    run(["zip", "-qr", "fs.zip", "d"], tmp)
    os.remove(os.path.join(tmp, "d", "hello.txt"))
    with open(os.path.join(tmp, "d", "sub", "inner.txt"), "ab") as f:
        f.write(b"changed\n" * 100)
    os.utime(os.path.join(tmp, "d", "sub", "inner.txt"), (2000000000, 2000000000))
    with open(os.path.join(tmp, "d", "new.txt"), "wb") as f:
        f.write(b"added later\n")
    run(["zip", "-qr", "-FS", "fs.zip", "d"], tmp)
    check_same("zip -FS", os.path.join(tmp, "fs.zip"))

    # Streamed to a pipe: every entry carries a data descriptor.
    with open(os.path.join(tmp, "stream.zip"), "wb") as f:
        f.write(run(["zip", "-qr", "-", "d"], tmp))
    with zipfile.ZipFile(os.path.join(tmp, "stream.zip")) as z:
        if not all(i.flag_bits & 8 for i in z.infolist() if not i.is_dir()):
            failures.append("zip -: expected data descriptors")
    check_same("zip - (streamed)", os.path.join(tmp, "stream.zip"))
    # From standard input: sizes unknown in the local header too, ZIP64 sizes after the data.
    with open(os.path.join(tmp, "stdin.zip"), "wb") as f:
        f.write(run(["zip", "-q", "-", "-"], tmp, bytes(rng.getrandbits(8) for _ in range(3000))))
    check_same("zip - - (from standard input)", os.path.join(tmp, "stdin.zip"))
    # Their directory lost, the entries are found from the local headers, which hold zeros
    # (or all ones) for the CRC and the sizes: these come from the data descriptors.
    for name in ("stream.zip", "stdin.zip"):
        path = os.path.join(tmp, name)
        with open(path, "rb") as f:
            data = f.read()
        end = data.rfind(b"PK\x05\x06")
        rows = python_rows(path)
        cut(path, int.from_bytes(data[end + 16:end + 20], "little"), os.path.join(tmp, "lost.zip"))
        rc, out, err = zipdir(os.path.join(tmp, "lost.zip"), "bad")
        compare(f"{name}, directory lost, rebuilt", out,
                [b"\t".join(r) for r in rows] + [b"entries=%d disks=1 comment=" % len(rows)])
        if name != "stream.zip":
            continue
        # Cut in its last descriptor, the last entry has no known end: it is left out, and
        # said so, rather than listed with sizes it does not have.
        cut(path, int.from_bytes(data[end + 16:end + 20], "little") - 5,
            os.path.join(tmp, "lost.zip"))
        rc, out, err = zipdir(os.path.join(tmp, "lost.zip"), "bad")
        compare(f"{name}, last descriptor cut, rebuilt", out,
                [b"\t".join(r) for r in rows[:-1]] +
                [b"entries=%d disks=1 comment=" % (len(rows) - 1)])
        left_out = b"left out: %s: Damaged archive: the end of the entry's data cannot be found\n"
        if err != left_out % rows[-1][0]:
            failures.append(f"{name}, last descriptor cut: {err!r}")

    # A program with an archive appended, its offsets adjusted by zip -A.
    stub = bytes(rng.choice(b"abcdefghij\0\1\2") for _ in range(20000))
    sfx = os.path.join(tmp, "sfx.exe")
    with open(sfx, "wb") as f, open(os.path.join(tmp, "plain.zip"), "rb") as z:
        f.write(stub + z.read())
    run(["zip", "-qA", "sfx.exe"], tmp)
    check_same("zip -A", sfx)
    # Without its end record it is rebuilt from the local headers past the program.
    full = python_rows(sfx)
    cut(sfx, os.path.getsize(sfx) - 30, os.path.join(tmp, "cut.exe"))
    rc, out, err = zipdir(os.path.join(tmp, "cut.exe"), "bad")
    compare("zip -A, end record cut, rebuilt", out,
            [b"\t".join(r) for r in full] + [b"entries=%d disks=1 comment=" % len(full)])

    # With the 64-bit extensions forced: refused, in every mode, rather than misread.
    run(["zip", "-qr", "-fz", "z64.zip", "d"], tmp)
    for mode in (None, "multi", "bad", "notazip"):
        check_failure(f"zip -fz ({mode})", os.path.join(tmp, "z64.zip"), mode,
                      b"The archive uses the ZIP64 extensions, which this program cannot read")

    group_spanned(tmp)


def group_spanned(tmp: str):
    """A set made by zip -s, its parts renamed name.001, name.002, ... and the last one also
    kept under the archive's name; enough entries that the directory spans parts."""
    many = os.path.join(tmp, "many")
    os.makedirs(many)
    for i in range(1500):
        with open(os.path.join(many, f"file{i}.txt"), "wb") as f:
            f.write(b"%d\n" % i)
    run(["zip", "-qr", "-s", "64k", "split.zip", "many"], tmp)
    run(["zip", "-q", "-s", "0", "split.zip", "--out", "merged.zip"], tmp)
    parts = sorted(p for p in os.listdir(tmp) if p.startswith("split.z") and p != "split.zip")
    for i, part in enumerate(parts, 1):
        os.rename(os.path.join(tmp, part), os.path.join(tmp, "set.%03d" % i))
    last = os.path.join(tmp, "split.zip")
    shutil.copy(last, os.path.join(tmp, "set.%03d" % (len(parts) + 1)))
    os.rename(last, os.path.join(tmp, "set.zip"))
    disks = len(parts) + 1

    check_set("zip -s", os.path.join(tmp, "set.zip"), os.path.join(tmp, "merged.zip"),
              lambda disk: os.path.join(tmp, "set.%03d" % (disk + 1)), disks)


def check_set(label: str, last: str, merged: str, part, disks: int):
    """zipdir on the last part of a set lists what zipfile reads from the merged archive;
    `part(disk)` names the file of a disk (counted from 0)."""
    rc, out, err = zipdir(last)
    if rc != 0:
        failures.append(f"{label}: zipdir failed: {err!r}")
        return
    want = python_rows(merged)
    rows = [line.split(b"\t") for line in out[:-1]]
    # Disk and offset have no counterpart in the merged archive: they must point at the
    # entry's local header in its part.
    compare(label, [b"\t".join(r[:7] + r[9:]) for r in rows],
            [b"\t".join(r[:7] + r[9:]) for r in want])
    used_disks = set()
    for r in rows:
        disk, offset = int(r[7]), int(r[8])
        used_disks.add(disk)
        with open(part(disk), "rb") as f:
            f.seek(offset)
            header = f.read(30)
            name = f.read(int.from_bytes(header[26:28], "little"))
        if header[:4] != b"PK\x03\x04" or name != r[0]:
            failures.append(f"{label}: {r[0]!r} is not at disk {disk} offset {offset}")
    if len(used_disks) < 2:
        failures.append(f"{label}: expected entries on several parts")
    if out[-1] != b"entries=%d disks=%d comment=" % (len(want), disks):
        failures.append(f"{label}: last line {out[-1]!r}")


# ---- 7-Zip -------------------------------------------------------------------------------

def group_7zz(tmp: str):
    need("7zz")
    make_tree(tmp, random.Random(3))
    run(["7zz", "a", "-tzip", "-bso0", "-bsp0", "seven.zip", "d"], tmp)
    check_same("7zz deflate", os.path.join(tmp, "seven.zip"))
    run(["7zz", "a", "-tzip", "-mx0", "-bso0", "-bsp0", "stored.zip", "d"], tmp)
    check_same("7zz stored", os.path.join(tmp, "stored.zip"))


# ---- Python's zipfile ----------------------------------------------------------------------

def group_python(tmp: str):
    rng = random.Random(5)
    path = os.path.join(tmp, "py.zip")
    with zipfile.ZipFile(path, "w") as z:
        z.comment = b"archive comment\twith tab\r\nand lines \\ backslash"
        for name, data, method, comment in [
            ("stored.txt", b"stored data\n" * 50, zipfile.ZIP_STORED, b"stored comment"),
            ("deflated.txt", b"deflated data\n" * 500, zipfile.ZIP_DEFLATED, b""),
            ("folder/", b"", zipfile.ZIP_STORED, b"a folder"),
            ("folder/noise.bin", bytes(rng.getrandbits(8) for _ in range(5000)),
             zipfile.ZIP_DEFLATED, b"tab\there, newline\nthere, back\\slash"),
            ("\u00e9t\u00e9/\u65e5\u672c\u8a9e.txt", b"utf-8 name\n", zipfile.ZIP_DEFLATED,
             "kommentar \u00fc".encode()),
            ("tab\tname back\\slash.txt", b"odd name\n", zipfile.ZIP_STORED, b""),
            ("ascii-name.txt", b"cp437 comment\n", zipfile.ZIP_STORED, b"caf\x82 \xe1"),
            ("cafX.txt", b"patched to CP437\n", zipfile.ZIP_STORED, b""),
        ]:
            info = zipfile.ZipInfo(name, date_time=(2023, 7, 14, 9, 26, 52))
            info.compress_type = method
            info.comment = comment
            z.writestr(info, data)
    # A non-ASCII name without the UTF-8 flag: CP437.
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data.replace(b"cafX.txt", b"caf\x82.txt"))
    check_same("zipfile", path)

    # Control characters in names and comments never reach the terminal as such.
    path = os.path.join(tmp, "controls.zip")
    with zipfile.ZipFile(path, "w") as z:
        z.comment = (b"\x1b[2J clear, \x9b raw, \xc2\x9b C1, \xe6\x97\xa5 kept, "
                     b"\\x1b literal, \x7f del")
        for name, comment in [
            ("esc\x1b[31mred.txt", b"\x1b]0;title\x07 and \x9b in CP437"),
            ("del\x7f bell\x07 back\\slash.txt", b""),
            ("c1 \u009b.txt", b"raw \x9b, \xc2\x9b and \xe6\x97\xa5 in UTF-8"),
            ("\u65e5\u672c\u8a9e.txt", b""),
            ("cafX.txt", b""),
        ]:
            info = zipfile.ZipInfo(name, date_time=(2023, 7, 14, 9, 26, 52))
            info.comment = comment
            z.writestr(info, b"data\n")
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data.replace(b"cafX.txt", b"caf\x9b.txt"))  # CP437: a cent sign, kept
    check_same("control characters", path)
    rc, out, err = zipdir(path)
    for line in out:
        if terminal_controls(line):
            failures.append(f"control characters: {line!r} holds {terminal_controls(line)!r}")
    if not out or not out[0].startswith(b"esc\\x1b[31mred.txt\t"):
        failures.append(f"control characters: first line {out[:1]!r}")


# ---- The engine's own writer ---------------------------------------------------------------

def group_zippack(tmp: str):
    tree = make_tree(tmp, random.Random(11))
    for args in (["--level", "0"], ["--level", "1"], [], ["--level", "9"],
                 ["--password", "pw"], ["--level", "0", "--password", "pw"]):
        path = os.path.join(tmp, "pack%s.zip" % "".join(args))
        size = tree_size(tree)
        done = subprocess.run([ZIPPACK] + args + [tree, path], capture_output=True)
        if done.returncode != 0 or not done.stdout.startswith(b"entries=6 in=%d out=%d seconds="
                                                               % (size, os.path.getsize(path))):
            failures.append(f"zippack {args}: {done.returncode} {done.stdout!r} {done.stderr!r}")
            continue
        check_same(f"zippack {args}", path)
        # An update that replaces one entry and adds one.
        with open(os.path.join(tree, "hello.txt"), "ab") as f:
            f.write(b"more\n")
        os.utime(os.path.join(tree, "hello.txt"), (2000000000, 2000000000))
        with open(os.path.join(tree, "sub", "new.txt"), "wb") as f:
            f.write(b"new\n")
        run([ZIPPACK] + args + [tree, path], tmp)
        check_same(f"zippack {args}, updated", path)
        os.remove(os.path.join(tree, "sub", "new.txt"))
    for args, status, message in ((["--level", "10", tree, os.path.join(tmp, "x.zip")], 1,
                                   b"Compression level 10 is outside 0 to 9\n"),
                                  ([os.path.join(tmp, "none"), os.path.join(tmp, "y.zip")], 1,
                                   b"No folder"),
                                  ([tree], 2, b"usage: zippack"),
                                  (["--level", "4294967302", tree, os.path.join(tmp, "z.zip")],
                                   2, b"usage: zippack")):
        done = subprocess.run([ZIPPACK] + args, capture_output=True)
        if done.returncode != status or not done.stderr.startswith(message):
            failures.append(f"zippack {args}: {done.returncode} {done.stderr!r}")
    # A file-size limit fails the writes past it as a full disk does: a failure, not the end
    # of the program with a half-written archive or a temporary file left behind.
    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (20000, resource.RLIM_INFINITY))
    for existing in (False, True):
        path = os.path.join(tmp, "limited.zip")
        if existing:
            run([ZIPPACK, os.path.join(tree, "sub"), path], tmp)
            with open(path, "rb") as f:
                before = f.read()
        done = subprocess.run([ZIPPACK, tree, path], capture_output=True, preexec_fn=limited)
        if done.returncode != 1 or not done.stderr.startswith(b"Not enough room to write archive"):
            failures.append(f"zippack, file-size limit: {done.returncode} {done.stderr!r}")
        if existing:
            with open(path, "rb") as f:
                if f.read() != before:
                    failures.append("zippack, file-size limit: the archive changed")
        elif os.path.exists(path):
            failures.append("zippack, file-size limit: an archive was left")
        if os.path.exists(path):
            os.remove(path)
        left = [name for name in os.listdir(tmp) if name.startswith("SLZ")]
        if left:
            failures.append(f"zippack, file-size limit: {left} left")
    # What is left out is named on standard error, one line each, and the rest is packed: a
    # folder whose path the system does not take, a file mapped onto another's name (a
    # backslash is stored as "_": the file named so keeps its name), a file larger than the
    # format holds, one that fails when it is read.
    odd = os.path.join(tmp, "odd")
    os.makedirs(odd)
    for name, data in ((b"a\\b.txt", b"backslash"), (b"a_b.txt", b"underscore"),
                       (b"ok.txt", b"ok")):
        with open(os.path.join(os.fsencode(odd), name), "wb") as f:
            f.write(data)
    os.symlink("/proc/self/mem", os.path.join(odd, "mem.bin"))
    with open(os.path.join(odd, "huge.img"), "wb") as f:
        f.truncate(4 * 2**30 + 1)  # sparse: costs no space
    deep = odd + "/"
    fd = os.open(odd, os.O_RDONLY | os.O_DIRECTORY)
    while len(deep) < os.pathconf(odd, "PC_PATH_MAX"):
        os.mkdir("d" * 200, dir_fd=fd)
        below = os.open("d" * 200, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = below
        deep += "d" * 200 + "/"
    os.close(fd)
    path = os.path.join(tmp, "odd.zip")
    done = subprocess.run([ZIPPACK, odd, path], capture_output=True)
    reason = {error: os.strerror(error).encode() for error in (errno.ENAMETOOLONG, errno.EIO)}
    want = (b"cannot list folder: %s: %s\n" % (deep.encode(), reason[errno.ENAMETOOLONG]) +
            b"name taken: %s/a\\b.txt\n" % odd.encode() +
            b"too large: %s/huge.img\n" % odd.encode() +
            b"cannot read: %s/mem.bin: %s\n" % (odd.encode(), reason[errno.EIO]))
    packed = b"entries=2 in=12 out=%d seconds=" % (os.path.getsize(path) if done.returncode == 0
                                                   else -1)
    if done.returncode != 0 or done.stderr != want or not done.stdout.startswith(packed):
        failures.append(f"zippack, files left out: {done.returncode} {done.stdout!r} "
                        f"{done.stderr!r}")
    else:
        check_same("zippack, files left out", path)


def group_blocks(tmp: str):
    """zippack --blocks: numbered parts that zipdir reads from the last part, and that, named
    as Info-ZIP names a split archive, 7-Zip tests and Info-ZIP zip joins into an archive that
    unzip and zipfile accept with every file as it was."""
    need("zip", "unzip", "7zz")
    tree = make_tree(tmp, random.Random(13))
    # Info-ZIP zip 3.0, when it copies an encrypted entry with a UTF-8 name, writes the name
    # into the new local header in its escaped form (#Uxxxx): the encrypted set has ASCII
    # names only.
    ascii_tree = os.path.join(tmp, "ascii")
    shutil.copytree(tree, ascii_tree)
    os.remove(os.path.join(ascii_tree, "Gr\u00fc\u00dfe na\u00efve.txt"))
    for parts, password in ((2, ""), (3, "pw"), (8, "")):
        label = f"zippack --blocks, {parts} parts"
        out_dir = os.path.join(tmp, f"parts{parts}")
        os.makedirs(out_dir)
        source = ascii_tree if password else tree
        entries = 5 if password else 6
        size = tree_size(source)
        pw_args = ["--password", password] if password else []
        single = os.path.join(out_dir, "single.zip")
        run([ZIPPACK] + pw_args + [source, single], tmp)
        total = os.path.getsize(single)
        os.remove(single)
        # Enough that exactly that many parts are needed, whatever a part leaves unused
        # because a header does not split.
        block = total // parts + 200
        args = [ZIPPACK, "--blocks", str(block)] + pw_args
        done = subprocess.run(args + [source, os.path.join(out_dir, "x.zip")],
                              capture_output=True)
        if done.returncode != 0 or not done.stdout.startswith(b"entries=%d in=%d out=%d seconds="
                                                               % (entries, size, total)):
            failures.append(f"{label}: {done.returncode} {done.stdout!r} {done.stderr!r}")
            continue
        names = sorted(os.listdir(out_dir))
        if names != ["x.%03d" % n for n in range(1, parts + 1)]:
            failures.append(f"{label}: files {names}")
            continue
        if any(os.path.getsize(os.path.join(out_dir, n)) > block for n in names):
            failures.append(f"{label}: a part is larger than {block} bytes")
        split = os.path.join(tmp, f"split{parts}")
        os.makedirs(split)
        for n in range(1, parts):
            shutil.copy(os.path.join(out_dir, "x.%03d" % n), os.path.join(split, "x.z%02d" % n))
        shutil.copy(os.path.join(out_dir, names[-1]), os.path.join(split, "x.zip"))
        pw = ["-p" + password] if password else []
        tested = subprocess.run(["7zz", "t"] + pw + ["x.zip"], cwd=split, capture_output=True)
        if tested.returncode != 0 or b"Everything is Ok" not in tested.stdout:
            failures.append(f"{label}: 7zz t: {tested.stdout!r} {tested.stderr!r}")
        run(["zip", "-q", "-s", "0", "x.zip", "--out", "joined.zip"], split)
        joined = os.path.join(split, "joined.zip")
        unzipped = subprocess.run(["unzip", "-t"] + (["-P", password] if password else []) +
                                  [joined], capture_output=True)
        if unzipped.returncode != 0:
            failures.append(f"{label}: unzip -t: {unzipped.stdout!r}")
        with zipfile.ZipFile(joined) as z:
            z.setpassword(password.encode())
            if z.testzip() is not None:
                failures.append(f"{label}: zipfile finds a bad entry")
            for info in z.infolist():
                with open(os.path.join(source, info.filename), "rb") as f:
                    if f.read() != z.read(info):
                        failures.append(f"{label}: {info.filename} differs")
        check_set(label, os.path.join(out_dir, names[-1]), joined,
                  lambda disk: os.path.join(out_dir, "x.%03d" % (disk + 1)), parts)

    # A single part takes the archive's name.
    single = os.path.join(tmp, "one", "x.zip")
    os.makedirs(os.path.dirname(single))
    run([ZIPPACK, "--blocks", "10000000", tree, single], tmp)
    if os.listdir(os.path.dirname(single)) != ["x.zip"]:
        failures.append(f"zippack --blocks, one part: {os.listdir(os.path.dirname(single))}")
    check_same("zippack --blocks, one part", single)


# ---- Edge cases ---------------------------------------------------------------------------

def group_edges(tmp: str):
    # More entries than the directory's list takes: refused in plain words, whether the
    # directory is read or rebuilt from the local headers.
    many = os.path.join(tmp, "many.zip")
    with zipfile.ZipFile(many, "w") as z:
        for i in range(65521):
            z.writestr(f"{i}", b"")
    too_many = b"Too many entries for a ZIP archive (65520 at most)"
    check_failure("65521 entries", many, None, too_many)
    cut(many, os.path.getsize(many) - 22, os.path.join(tmp, "many-cut.zip"))
    check_failure("65521 entries, rebuilt", os.path.join(tmp, "many-cut.zip"), "bad", too_many)

    # A ZIP64 locator counts only when it points at a ZIP64 end record: the last 20 bytes of
    # the directory stand where it would, the end of the last name or comment. (A name would
    # do as well, but zipfile cuts names at NUL and reads a locator of another disk as a set.)
    named = os.path.join(tmp, "locator-comment.zip")
    with zipfile.ZipFile(named, "w") as z:
        z.writestr("first.txt", b"1")
        info = zipfile.ZipInfo("last.txt", date_time=(2023, 7, 14, 9, 26, 52))
        info.comment = b"ends like a locator PK\x06\x07" + bytes(4) + bytes(8) + b"\x01" + bytes(3)
        z.writestr(info, b"2")
    check_same("comment ending like a ZIP64 locator", named)
    # zipfile's ZIP64 end record and locator, for a small archive by a lowered limit.
    zip64 = os.path.join(tmp, "zip64.zip")
    limit = zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP_FILECOUNT_LIMIT = 1
    try:
        with zipfile.ZipFile(zip64, "w") as z:
            z.writestr("first.txt", b"1")
            z.writestr("second.txt", b"2")
    finally:
        zipfile.ZIP_FILECOUNT_LIMIT = limit
    with open(zip64, "rb") as f:
        if b"PK\x06\x06" not in f.read():
            failures.append("zipfile: no ZIP64 end record")
    check_failure("ZIP64 end record", zip64, None,
                  b"The archive uses the ZIP64 extensions, which this program cannot read")

    empty = os.path.join(tmp, "empty.zip")
    zipfile.ZipFile(empty, "w").close()
    if os.path.getsize(empty) != 22:
        failures.append("zipfile: the empty archive is not 22 bytes")
    check_same("empty archive", empty)

    full = os.path.join(tmp, "full.zip")
    with zipfile.ZipFile(full, "w", zipfile.ZIP_DEFLATED) as z:
        z.comment = b"lost with the end record"
        for i in range(12):
            z.writestr(zipfile.ZipInfo(f"dir/file{i}.txt", (2020, 1, 2, 3, 4, 6)),
                       b"content %d\n" % i * (i * 40 + 1))
    rows = python_rows(full)
    size = os.path.getsize(full)

    modes = {"multi": b"Incomplete Zip File", "notazip": b"Not a valid zip file!",
             "bad": b"Not a valid zip file!"}
    tiny = os.path.join(tmp, "tiny.zip")
    for n in range(22):
        cut(full, n, tiny)
        for mode, message in modes.items():
            if n == 0:
                rc, out, err = zipdir(tiny, mode)
                if (rc, out) != (0, [b"entries=0 disks=1 comment="]):
                    failures.append(f"0 bytes, {mode}: {rc} {out!r} {err!r}")
            else:
                check_failure(f"{n} bytes, {mode}", tiny, mode, message)

    # Cut inside the central directory: the end record is gone.
    with zipfile.ZipFile(full) as z:
        cd_start = min(i.header_offset for i in z.infolist()) + sum(
            30 + len(i.filename) + len(i.extra) + i.compress_size for i in z.infolist())
    truncated = os.path.join(tmp, "truncated.zip")
    cut(full, cd_start + (size - cd_start) // 2, truncated)
    check_failure("truncated, multi", truncated, "multi", b"Incomplete Zip File")
    check_failure("truncated, notazip", truncated, "notazip", b"Not a valid zip file!")
    rc, out, err = zipdir(truncated, "bad")
    compare("truncated in the directory, bad", out,
            [b"\t".join(r) for r in rows] + [b"entries=%d disks=1 comment=" % len(rows)])
    rc2, out2, err2 = zipdir(truncated)
    if (rc2, out2) != (rc, out):
        failures.append("truncated: bad is not the default mode")

    # Cut in the data of entry 7: the entries up to it are found.
    with zipfile.ZipFile(full) as z:
        seventh = z.infolist()[7]
    cut(full, seventh.header_offset + 30 + len(seventh.filename) + 5, truncated)
    rc, out, err = zipdir(truncated, "bad")
    compare("truncated in the data, bad", out,
            [b"\t".join(r) for r in rows[:8]] + [b"entries=8 disks=1 comment="])

    rc, out, err = zipdir(os.path.join(tmp, "missing.zip"))
    if rc != 1 or not err.startswith(b"Cannot open file"):
        failures.append(f"missing file: {rc} {err!r}")
    for args in ([], ["--incomplete", "maybe", full], [full, full]):
        done = subprocess.run([ZIPDIR] + args, capture_output=True)
        if done.returncode != 2 or not done.stderr.startswith(b"usage: zipdir"):
            failures.append(f"usage {args}: {done.returncode} {done.stderr!r}")


def main():
    groups = {"infozip": group_infozip, "7zz": group_7zz, "python": group_python,
              "zippack": group_zippack, "blocks": group_blocks, "edges": group_edges}
    with tempfile.TemporaryDirectory(prefix="stowlark-zipdir-") as tmp:
        groups[GROUP](tmp)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
