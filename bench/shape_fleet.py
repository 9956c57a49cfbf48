#!/usr/bin/env python3
"""Gives a fleet folder made by `fleetdata make` (exact names) the shape a
user's folder has, and writes the name on disk of each vehicle's file, in
list order, one a line, for the floor program.

    shape_fleet.py FOLDER SHAPE NAMES-FILE

exact        as made: Fahrzeug.Dat, fz000001.Trm
upper        copied from DOS: FAHRZEUG.DAT, FZ000001.TRM
upper-cp437  the same, every tenth vehicle named with a CP437 letter
             (list: "s\\x81" and digits; on disk "SÜ....TRM" in UTF-8)
upper-notes  upper, and a user's own files beside the fleet's
lower        a share that shows lower case: fahrzeug.dat, fz000001.trm
mixed        half copied by hand: every other file upper case
"""
import os
import sys

UPPER = {0x81: 0x9A}  # the only CP437 letter used here: ü to Ü


def dos_upper(name: bytes) -> bytes:
    return bytes(UPPER.get(b, b - 32 if 0x61 <= b <= 0x7A else b) for b in name)


def on_disk(cp437: bytes) -> bytes:
    return cp437.decode("cp437").encode("utf-8")


def main() -> None:
    folder, shape, names_file = sys.argv[1], sys.argv[2], sys.argv[3]
    list_path = os.path.join(folder, "Fahrzeug.Dat")
    data = bytearray(open(list_path, "rb").read())
    spellings = []
    for i in range(len(data) // 9):
        record = data[i * 9:i * 9 + 9]
        name = bytes(record[1:1 + record[0]])
        old = name + b".Trm"
        if shape == "upper-cp437" and i % 10 == 0:
            name = b"s\x81" + name[-6:]
            data[i * 9:i * 9 + 9] = bytes([len(name)]) + name + b"\0" * (8 - len(name))
        wanted = name + b".Trm"
        if shape in ("upper", "upper-cp437", "upper-notes") or (shape == "mixed" and i % 2 == 0):
            wanted = dos_upper(wanted)
        elif shape == "lower":
            wanted = wanted.lower()
        wanted = on_disk(wanted)
        if wanted != old:
            os.rename(os.path.join(folder.encode(), old), os.path.join(folder.encode(), wanted))
        spellings.append(wanted)
    open(list_path, "wb").write(data)
    list_name = {"upper": "FAHRZEUG.DAT", "upper-cp437": "FAHRZEUG.DAT", "upper-notes": "FAHRZEUG.DAT",
                 "lower": "fahrzeug.dat"}.get(shape)
    if list_name:
        os.rename(list_path, os.path.join(folder, list_name))
    if shape == "upper-notes":
        for note in ("notes.txt", "FAHRZEUG.DAT~", ".fleet.swp", "Desktop.ini"):
            open(os.path.join(folder, note), "w").write("the user's own\n")
    with open(names_file, "wb") as out:
        out.write(b"".join(s + b"\n" for s in spellings))


main()
