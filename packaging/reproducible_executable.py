#!/usr/bin/env python3
"""Makes a Windows executable from a linker that always writes the time of linking (Zig's, which
builds floyd.exe for Windows on ARM, has no option to leave it out) the same at every build: the
link time in the COFF header and in each debug directory entry becomes SOURCE_DATE_EPOCH, and
the CodeView build id (a GUID the linker makes from the time) a hash of the rest of the file.
Windows uses none of these to load or run the program.

Usage: reproducible_executable.py EXE...
"""
import hashlib
import os
import struct
import sys

DEBUG_DIRECTORY = 6  # the index of the debug directory among the optional header's directories
CODEVIEW = 2


def file_offset(sections, rva):
    for virtual_address, virtual_size, raw_offset, raw_size in sections:
        if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
            return raw_offset + rva - virtual_address
    raise ValueError("address 0x%x is in no section" % rva)


def make_reproducible(data, time):
    if data[:2] != b"MZ":
        raise ValueError("not a Windows executable")
    pe_at = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe_at:pe_at + 4] != b"PE\0\0":
        raise ValueError("no PE header")
    coff_at = pe_at + 4
    section_count, = struct.unpack_from("<H", data, coff_at + 2)
    optional_size, = struct.unpack_from("<H", data, coff_at + 16)
    struct.pack_into("<I", data, coff_at + 4, time)
    optional_at = coff_at + 20
    magic, = struct.unpack_from("<H", data, optional_at)
    directories_at = optional_at + (112 if magic == 0x20B else 96)
    sections_at = optional_at + optional_size
    sections = [struct.unpack_from("<4I", data, sections_at + 40 * index + 8)
                for index in range(section_count)]
    # Each section header: name (8), virtual size, virtual address, raw size, raw offset, ...
    sections = [(address, size, offset, raw) for size, address, raw, offset in sections]
    debug_rva, debug_size = struct.unpack_from("<II", data, directories_at + 8 * DEBUG_DIRECTORY)
    if debug_rva == 0:
        return
    debug_at = file_offset(sections, debug_rva)
    guids = []
    for entry in range(debug_size // 28):
        at = debug_at + 28 * entry
        struct.pack_into("<I", data, at + 4, time)
        kind, size, _, pointer = struct.unpack_from("<IIII", data, at + 12)
        if kind == CODEVIEW and data[pointer:pointer + 4] == b"RSDS":
            data[pointer + 4:pointer + 20] = bytes(16)
            guids.append(pointer + 4)
    digest = hashlib.sha256(data).digest()[:16]
    for at in guids:
        data[at:at + 16] = digest


def main():
    time = int(os.environ["SOURCE_DATE_EPOCH"]) & 0xFFFFFFFF
    for path in sys.argv[1:]:
        with open(path, "rb") as file:
            data = bytearray(file.read())
        make_reproducible(data, time)
        with open(path, "wb") as file:
            file.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
