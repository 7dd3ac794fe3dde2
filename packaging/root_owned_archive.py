#!/usr/bin/env python3
"""Rewrites the .tar.gz and .zip archives CPack made so that every member is owned by root (0:0)
with ordinary modes: 0755 for folders and programs, 0644 for everything else.

CPack takes each member's owner from the staged file, that is from whoever built the package, and
`tar -x` as root keeps that owner: unpacked into /usr/local, the builder would own its folders.
Usage: root_owned_archive.py ARCHIVE...   (other files are left alone)
"""
import io
import os
import sys
import tarfile
import zipfile


def ordinary_mode(mode, is_folder):
    return 0o755 if is_folder or mode & 0o111 else 0o644


def rewrite_tarball(path):
    with tarfile.open(path, "r:gz") as source:
        members = [(member, source.extractfile(member).read() if member.isfile() else None)
                   for member in source.getmembers()]
    output = io.BytesIO()
    with tarfile.open(fileobj=output, mode="w:gz", format=tarfile.GNU_FORMAT) as target:
        for member, data in members:
            member.uid = member.gid = 0
            member.uname = member.gname = "root"
            member.mode = ordinary_mode(member.mode, member.isdir())
            target.addfile(member, io.BytesIO(data) if data is not None else None)
    with open(path, "wb") as file:
        file.write(output.getvalue())


def rewrite_zip(path):
    with zipfile.ZipFile(path) as source:
        members = [(info, source.read(info)) for info in source.infolist()]
    output = io.BytesIO()
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as target:
        for info, data in members:
            fresh = zipfile.ZipInfo(info.filename, info.date_time)
            fresh.compress_type = zipfile.ZIP_DEFLATED
            fresh.create_system = 3  # Unix: the mode below is what unzip applies
            is_folder = info.filename.endswith("/")
            mode = ordinary_mode(info.external_attr >> 16, is_folder)
            fresh.external_attr = ((0o040000 if is_folder else 0o100000) | mode) << 16
            if is_folder:
                fresh.external_attr |= 0x10  # the MS-DOS folder flag
            # No extra fields: the Unix ones carry the builder's user and group.
            target.writestr(fresh, data)
    with open(path, "wb") as file:
        file.write(output.getvalue())


def main():
    for path in sys.argv[1:]:
        if path.endswith(".tar.gz"):
            rewrite_tarball(path)
        elif path.endswith(".zip"):
            rewrite_zip(path)
        else:
            continue
        print("root_owned_archive: members of %s owned by root" % os.path.basename(path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
