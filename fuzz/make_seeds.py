#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into fuzz/corpus/<target>/.

The seeds follow the layout each target reads: strings from the front of
the input, choices from its end (as FuzzedDataProvider takes them)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def lstr(text, capacity):
    text = text[:capacity]
    return bytes([len(text)]) + text + b"\0" * (capacity - len(text))


def record(dates, labels=(b"", b"", b"", b""), user=(b"", b"", b"", b"")):
    out = b"".join(lstr(d, 10) for d in dates) + b"\0" * 52
    out += b"".join(lstr(l, 13) for l in labels) + b"".join(lstr(d, 10) for d in user)
    assert len(out) == 207
    return out


def fdp_string(data):
    """A string as ConsumeRandomLengthString reads it, with its end mark."""
    return data.replace(b"\\", b"\\\\") + b"\\e"


# Key decoder: first byte 1 = UTF-8; 0xFE n = a pause of n ms.
for name, data in {
    "arrows": b"\x01\x1b[A\x1b[B\x1bOC\x1b[1;5D",
    "function_keys": b"\x01\x1bOP\x1b[11~\x1b[[A\x1b[15;2~\x1b[24~",
    "lone_escape": b"\x01\x1b\xfe\x40x",
    "split_sequence": b"\x01\x1b\xfe\x05[\xfe\x05A",
    "utf8": b"\x01\xc3\xbc\xc3\xb1\xe2\x82\xac",
    "latin1": b"\x00\xfc\xf1\x1b",
    "alt_and_break": b"\x01\x1ba\x1bZ\x1b1\x03\x7f\x08\r\t",
    "unknown": b"\x01\x1b[99;99;99~\x1b[<0;1;1M",
}.items():
    put("key_decoder_fuzz", name, data)

# Console: op bytes; the provider takes choices from the end, so a seed is
# just bytes; a few shapes give the fuzzer windows and long texts at once.
put("console_fuzz", "text", b"Hello, fleet\r\n\x07\x08\x0a\x0d" * 8 + bytes(range(0, 40)))
put("console_fuzz", "windows", bytes(range(256)) + b"\x00\x05\x14\x10\x32\x02\x0a\x01\x00")
put("console_fuzz", "image", b"\xb0\x1f" * 2000 + b"\x07\x07\x07\x01")

# Report line: name then label, then the choice (1 byte) at the end.
put("report_line_fuzz", "short", fdp_string(b"AB123") + fdp_string(b"Asu") + b"\x01")
put("report_line_fuzz", "long", fdp_string(b"LONGNAME9") + fdp_string(b"a label of thirty characters!!") + b"\x05")
put("report_line_fuzz", "umlaut", fdp_string(b"\x81\x9a\x1b[2J") + fdp_string(b"T\x81v") + b"\x02")
put("report_line_fuzz", "refused", fdp_string(b"X") + fdp_string(b"Y") + b"\x00")

# Fleet scan: keys, printer answers, list from the front; then one 207-byte
# record per vehicle from the front; choices from the end, last first.
overdue = record([b"01.01.2020", b"06.03.2024", b"05.03.2024", b"", b"          "],
                 (b"Kran", b"", b"", b""), (b"01.01.2019", b"", b"", b""))
fine = record([b"01.01.2030"] * 4 + [b""])
for name, keys, statuses, upper in [
    ("go_on", b"xxxxxxxx", b"", 0),
    ("print_ready", b"d", b"\x90", 0),
    ("print_not_ready", b"dxbxd", b"\x08\x08\x90", 0),
    ("end_at_first", b"b", b"", 1),
]:
    names = [b"AB123", b"CD4", b"EF56789"]
    listing = b"".join(lstr(n, 8) for n in names)
    front = fdp_string(keys) + fdp_string(statuses) + fdp_string(listing)
    front += overdue + fine + overdue
    # Read from the end: colour, upper-case list, help file, then per vehicle
    # (kind, bool 1 = exact 207 bytes).
    choices = [1, upper, 1]
    for kind in (1, 2, 1):
        choices += [kind, 1]
    put("fleet_scan_fuzz", name, front + bytes(reversed(choices)))
put("fleet_scan_fuzz", "short_record", fdp_string(b"x") + fdp_string(b"") + fdp_string(lstr(b"A", 8) + b"\x02Q")
    + fdp_string(b"\x0a01.01.2020") + bytes(reversed([1, 0, 0, 1, 0])))
