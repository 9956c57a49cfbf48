#!/usr/bin/env python3
"""Runs two fleetdata builds on the same damaged fleets and compares what
they write: standard output, standard error and exit code of every reading
command in each format and option, byte for byte. For a change that must
not change output (a faster export): the build before and the one after.

    fleetdata_same.py BEFORE AFTER [WORK-FOLDER]

Two fleets of 300 vehicles each: every vehicle damaged in one of many ways
(dates in other forms or no dates, texts that must be quoted, CP437 bytes,
control bytes, length bytes above a field, bytes after a text, other data,
tails, short files, missing files, folders, FIFOs and links where a file
should be, names in other letter case, names several files answer to,
names equal in DOS spelling, bytes after a name in the list); the second
fleet's list is named FAHRZEUG.DAT and ends in an incomplete record. ics's
DTSTAMP lines (the time of the run) are left out of the comparison. Exit
status 0 when every run agrees, 1 with the differences otherwise.
"""
import os
import shutil
import subprocess
import sys
import tempfile

VEHICLES = 300
DATE_OFFSETS = [0, 11, 22, 33, 44, 163, 174, 185, 196]
LABEL_OFFSETS = [107, 121, 135, 149]

# Dates as the DOS program or a careless tool may have stored them.
DATES = [b"31.12.2099", b"29.02.2024", b"01.01.2000", b"1.3.2024", b"31.02.2024",
         b"hello", b"          ", b"", b"00.00.0000", b"2024-05-01", b"15.13.2025",
         b"01.05.2025", b"  .  .    ", b"\x81\x94.12.2030"]
# Labels: plain, quoted in CSV, CP437 letters and boxes, control bytes.
LABELS = [b"", b"Reifen", b"Reifen, vorn", b' "q";x ', b"\x01\x7f\xcd", b"#1",
          b"T\x81v-Nach", b"Tab\there", b"\xe1\x84\x94\x81", b"   ", b"a;b", b"13 characters"]
# Names: plain, CP437, separators, blanks, a leading '#'.
NAMES = [b"AB%d", b"S\x81d-%d", b"k lm%d", b"#x%d", b"a,b%d", b'q"%d', b" sp%d ", b"\x84%d"]


def field(text: bytes, capacity: int) -> bytes:
    text = text[:capacity]
    return bytes([len(text)]) + text + bytes(capacity - len(text))


def record(i: int) -> bytearray:
    rec = bytearray(207)
    for k, offset in enumerate(DATE_OFFSETS):
        # Items 1-4 mostly real dates, the rest mostly blank, some of anything.
        pick = (i * 7 + k * 3) % len(DATES) if (i + k) % 3 == 0 else (0 if k < 4 else 7)
        rec[offset:offset + 11] = field(DATES[pick], 10)
    for k, offset in enumerate(LABEL_OFFSETS):
        pick = (i * 5 + k) % len(LABELS) if (i + k) % 2 == 0 else 0
        rec[offset:offset + 14] = field(LABELS[pick], 13)
    return rec


def name_of(i: int) -> bytes:
    name = NAMES[i % len(NAMES)]
    return (name % i)[:8] if b"%d" in name else name


def on_disk(cp437: bytes) -> bytes:
    return cp437.decode("cp437").encode("utf-8")


# How the file of a vehicle whose record stays as made lies on disk, by
# its kind of damage (the vehicle's number modulo 24).
LAYOUTS = {
    4: ("tail", b"t"),
    5: ("tail", b"tail" * 500),
    6: ("short", 100),
    7: ("short", 0),
    8: ("missing", None),
    9: ("folder", None),
    10: ("fifo", None),
    11: ("link", None),
    12: ("dangling", None),
    13: ("lower", None),
    14: ("upper", None),
    15: ("several", None),
    17: ("raw", None),  # a CP437 name's file under its raw byte
}


def damage(i: int, rec: bytearray) -> tuple:
    """The damage of vehicle i: its record changed in place, and how its
    file lies on disk ("file", "tail", "short", "missing", ...)."""
    kind = i % 24
    if kind in LAYOUTS:
        return LAYOUTS[kind]
    if kind == 1:
        rec[0] = 14  # length byte above the capacity
    elif kind == 2:
        rec[107] = min(rec[107], 12)
        rec[108 + rec[107]] = ord("x")  # a byte after a label's text
    elif kind == 3:
        rec[60] = ord("o")  # other data
    elif kind == 16:
        rec[109] = 0  # byte 0 in a label
        rec[107] = max(rec[107], 3)
    elif kind == 18:
        rec[0:11] = field(b"1.3.2024", 10)
    return ("file", None)


def write_fleet(folder: str, list_name: str, incomplete: bool) -> None:
    os.makedirs(folder)
    names = []
    for i in range(VEHICLES):
        name = name_of(i)
        if i % 37 == 5:
            name = names[-3].lower()  # equal in DOS spelling to an earlier one
        names.append(name)
    listing = bytearray()
    for i, name in enumerate(names):
        entry = bytearray(field(name, 8))
        if i % 41 == 7:
            entry[len(name) + 1:] = b"z" * (8 - len(name)) if len(name) < 8 else b""
        if i % 53 == 9:
            entry = bytearray([0]) + bytes(8)  # an empty name
        listing += entry
    if incomplete:
        listing += b"\x02A"
    with open(os.path.join(folder, list_name), "wb") as out:
        out.write(listing)
    for i, name in enumerate(names):
        rec = record(i)
        how, extra = damage(i, rec)
        base = on_disk(name)
        path = os.path.join(folder.encode(), base + b".Trm")
        if b"/" in name or not name:
            continue
        if how == "tail":
            data = bytes(rec) + extra
        elif how == "short":
            data = bytes(rec[:extra])
        else:
            data = bytes(rec)
        if how == "missing" or os.path.lexists(path):
            continue  # an earlier vehicle of the same name made its file
        if how == "folder":
            os.makedirs(path)
        elif how == "fifo":
            os.mkfifo(path)
        elif how == "link":
            os.symlink(on_disk(names[0]) + b".Trm", path)
        elif how == "dangling":
            os.symlink(b"nowhere.Trm", path)
        elif how == "lower":
            with open(os.path.join(folder.encode(), base.lower() + b".trm"), "wb") as out:
                out.write(data)
        elif how == "upper":
            with open(os.path.join(folder.encode(), base.upper() + b".TRM"), "wb") as out:
                out.write(data)
        elif how == "several":
            for spelling in (base.upper() + b".TRM", base.lower() + b".trm"):
                with open(os.path.join(folder.encode(), spelling), "wb") as out:
                    out.write(data)
        elif how == "raw":
            with open(os.path.join(folder.encode(), name.upper() + b".TRM"), "wb") as out:
                out.write(data)
        else:
            with open(path, "wb") as out:
                out.write(data)
    # A file no vehicle lists, and a temporary file of a killed edit.
    with open(os.path.join(folder, "ORPHAN.Trm"), "wb") as out:
        out.write(bytes(record(1)))
    with open(os.path.join(folder, ".fleetdata-edit-1"), "wb") as out:
        out.write(b"x")


VARIANTS = [
    ["export"],
    ["export", "--separator", ";"],
    ["export", "--separator=tab"],
    ["export", "--separator", ","],
    ["export", "--bom"],
    ["export", "--iso-dates"],
    ["export", "--separator", ";", "--bom", "--iso-dates"],
    ["export", "--separator", "tab", "--iso-dates"],
    ["export", "--separator", "x"],
    ["export", "/dev/full"],  # the output cannot be written
    ["show"],
    ["show", "--csv"],
    ["show", "--json"],
    ["check"],
    ["check", "--json"],
    ["due", "--within", "36500", "--csv"],
    ["due", "--json"],
    ["ics"],
]


def run(binary: str, folder: str, variant: list) -> tuple:
    args = list(variant)
    stdout = subprocess.PIPE
    if args[-1] == "/dev/full":
        args.pop()
        stdout = open("/dev/full", "wb")
    done = subprocess.run([binary, args[0], folder] + args[1:], stdout=stdout,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=120)
    out = done.stdout or b""
    if args[0] == "ics":
        out = b"".join(line for line in out.splitlines(True) if not line.startswith(b"DTSTAMP:"))
    return out, done.stderr, done.returncode


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    before, after = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    work = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp()
    fleets = [os.path.join(work, "damaged"), os.path.join(work, "damaged-upper")]
    for fleet in fleets:
        shutil.rmtree(fleet, ignore_errors=True)
    write_fleet(fleets[0], "Fahrzeug.Dat", False)
    write_fleet(fleets[1], "FAHRZEUG.DAT", True)
    differ = 0
    runs = 0
    for fleet in fleets:
        for variant in VARIANTS:
            a, b = run(before, fleet, variant), run(after, fleet, variant)
            runs += 1
            for part, x, y in zip(("stdout", "stderr", "exit code"), a, b):
                if x != y:
                    differ += 1
                    print(f"{os.path.basename(fleet)}: {' '.join(variant)}: {part} differs", file=sys.stderr)
    notes = sum(1 for line in run(after, fleets[0], ["export"])[1].splitlines())
    print(f"{runs} runs ({len(VARIANTS)} variants x {len(fleets)} fleets of {VEHICLES}), "
          f"{differ} differences; export names {notes} problems of the first fleet")
    if len(sys.argv) <= 3:
        shutil.rmtree(work)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
