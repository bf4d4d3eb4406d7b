#!/usr/bin/env python3
"""Build the pinyin table py_gb.txt from the Unihan kMandarin readings.

Each output line holds one two-byte GBK character, one blank and the
character's pinyin in lower-case ASCII letters without tone marks
("ü" becomes "v"), ended by CR LF.  The file is written in GBK and the
lines are ordered by GBK code.  Characters without a kMandarin reading
are left out; for characters with several readings the first one is used.

Usage: gen_py_gb.py [UNIHAN] OUTPUT

UNIHAN is Unihan_Readings.txt (plain or .bz2) or a Unihan.zip; when it is
omitted the usual system locations are searched.
"""

import argparse
import bz2
import io
import os
import re
import sys
import unicodedata
import zipfile

DEFAULT_LOCATIONS = (
    "/usr/share/unicode/Unihan_Readings.txt",
    "/usr/share/unicode/Unihan_Readings.txt.bz2",
    "/usr/share/unicode/Unihan.zip",
    "/usr/share/unicode-data/Unihan_Readings.txt",
    "/usr/share/unicode-data/Unihan_Readings.txt.bz2",
    "/usr/share/unicode-data/Unihan.zip",
)

READINGS_MEMBER = "Unihan_Readings.txt"
COMBINING_DIAERESIS = "\u0308"
PINYIN_RE = re.compile(r"[a-z]+\Z")


def find_default_unihan():
    for path in DEFAULT_LOCATIONS:
        if os.path.isfile(path):
            return path
    return None


def open_readings(path):
    """Return a text stream over the Unihan readings held in path."""
    if path.endswith(".zip"):
        archive = zipfile.ZipFile(path)
        names = [n for n in archive.namelist()
                 if os.path.basename(n) == READINGS_MEMBER]
        if not names:
            raise ValueError("%s holds no %s" % (path, READINGS_MEMBER))
        return io.TextIOWrapper(archive.open(names[0]), encoding="utf-8")
    if path.endswith(".bz2"):
        return bz2.open(path, "rt", encoding="utf-8")
    return open(path, "r", encoding="utf-8")


def fold_pinyin(reading):
    """Turn a toned reading such as "lǜ" into plain letters ("lv")."""
    out = []
    for ch in unicodedata.normalize("NFD", reading.lower()):
        if ch == COMBINING_DIAERESIS and out and out[-1] == "u":
            out[-1] = "v"
        elif unicodedata.combining(ch):
            continue
        else:
            out.append(ch)
    return "".join(out)


def gbk_double_byte(ch):
    """The two GBK bytes of ch, or None when ch has no two-byte GBK code."""
    try:
        code = ch.encode("gbk")
    except UnicodeEncodeError:
        return None
    if len(code) != 2 or code[0] < 0x81:
        return None
    return code


def read_mandarin(stream):
    """Yield (character, first kMandarin reading) pairs."""
    for line in stream:
        if not line.startswith("U+"):
            continue
        fields = line.rstrip("\r\n").split("\t")
        if len(fields) < 3 or fields[1] != "kMandarin":
            continue
        values = fields[2].split()
        if not values:
            continue
        yield chr(int(fields[0][2:], 16)), values[0]


def build_table(stream):
    """Return {gbk bytes: pinyin}; raise ValueError on a reading that
    cannot be folded to plain letters."""
    table = {}
    for ch, reading in read_mandarin(stream):
        code = gbk_double_byte(ch)
        if code is None:
            continue
        pinyin = fold_pinyin(reading)
        if not PINYIN_RE.match(pinyin):
            raise ValueError("U+%04X: reading %r folds to %r, not plain "
                             "letters" % (ord(ch), reading, pinyin))
        # Should two code points share one GBK code, keep the one that
        # the GBK code decodes back to.
        if code in table and code.decode("gbk") != ch:
            continue
        table[code] = pinyin
    return table


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Build py_gb.txt from the Unihan kMandarin readings.")
    parser.add_argument("unihan", nargs="?",
                        help="Unihan_Readings.txt(.bz2) or Unihan.zip")
    parser.add_argument("output", help="path of py_gb.txt to write")
    args = parser.parse_args(argv)

    source = args.unihan or find_default_unihan()
    if source is None:
        parser.error("no Unihan readings file found; pass its path")

    try:
        with open_readings(source) as stream:
            table = build_table(stream)
    except (OSError, ValueError, UnicodeDecodeError, zipfile.BadZipFile) as exc:
        print("gen_py_gb: %s: %s" % (source, exc), file=sys.stderr)
        return 1

    data = b"".join(code + b" " + table[code].encode("ascii") + b"\r\n"
                    for code in sorted(table))
    out_dir = os.path.dirname(os.path.abspath(args.output))
    tmp_path = args.output + ".tmp"
    try:
        os.makedirs(out_dir, exist_ok=True)
        with open(tmp_path, "wb") as out:
            out.write(data)
        os.replace(tmp_path, args.output)
    except OSError as exc:
        print("gen_py_gb: %s: %s" % (args.output, exc), file=sys.stderr)
        return 1

    print("%d characters written to %s" % (len(table), args.output))
    return 0


if __name__ == "__main__":
    sys.exit(main())
