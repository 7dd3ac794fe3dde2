#!/usr/bin/env python3
"""Sets the link time in a Windows executable's header (the COFF TimeDateStamp) to
SOURCE_DATE_EPOCH, for linkers that always write the time of linking (Zig's, which builds
floyd.exe for Windows on ARM, has no option to leave it out). Windows does not use the field to
load or run the program.

Usage: reproducible_executable.py EXE...
"""
import os
import struct
import sys


def set_link_time(path, time):
    with open(path, "r+b") as file:
        header = file.read(0x40)
        if header[:2] != b"MZ":
            raise ValueError("%s: not a Windows executable" % path)
        pe_at = struct.unpack_from("<I", header, 0x3C)[0]
        file.seek(pe_at)
        if file.read(4) != b"PE\0\0":
            raise ValueError("%s: no PE header" % path)
        # The COFF header: machine (2 bytes), number of sections (2), then the time stamp (4).
        file.seek(pe_at + 8)
        file.write(struct.pack("<I", time & 0xFFFFFFFF))


def main():
    time = int(os.environ["SOURCE_DATE_EPOCH"])
    for path in sys.argv[1:]:
        set_link_time(path, time)
    return 0


if __name__ == "__main__":
    sys.exit(main())
