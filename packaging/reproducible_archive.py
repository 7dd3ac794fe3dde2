#!/usr/bin/env python3
"""Rewrites the packages CPack made (.tar.gz, .zip, .deb) so that the same sources give the same
bytes, whoever builds them, wherever and whenever:

- every member is owned by root (0:0) with an ordinary mode, 0755 for folders and programs and
  0644 for everything else: CPack takes owners and modes from the staged files, that is from
  whoever built the package and under which umask, and `tar -x` as root keeps the owner;
- members are in sorted order, and with SOURCE_DATE_EPOCH set every time stamp is that time (the
  members', the zip's, the .deb's ar headers). CPack stamps them so itself when the variable is
  set (CMake 3.25 does), and the time of the build when not; the rewrite keeps them so;
- the gzip streams it writes carry no file name and no time, and a zip member no extra fields
  (the Unix ones carry the builder's user and group);
- a tarball holds files only, no folder entries: unpacked into /usr/local it then makes the folders
  it lacks and leaves those that are there as they are, with every tar (GNU tar, busybox's, the
  BSDs' and macOS's bsdtar, which would otherwise set /usr/local/bin's mode to the archive's).

Usage: reproducible_archive.py PACKAGE...   (other files are left alone)
"""
import datetime
import gzip
import io
import os
import sys
import tarfile
import zipfile


def ordinary_mode(mode, is_folder):
    return 0o755 if is_folder or mode & 0o111 else 0o644


def fixed_time():
    """SOURCE_DATE_EPOCH as an integer, or None when it is not set."""
    value = os.environ.get("SOURCE_DATE_EPOCH", "")
    return int(value) if value else None


def gzipped(data):
    output = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=output, mtime=0, compresslevel=9) as stream:
        stream.write(data)
    return output.getvalue()


def normal_tar(data, time, folders=True):
    """The tar archive `data` (plain bytes) with its members normalised, as plain bytes; without
    its folder entries unless FOLDERS."""
    with tarfile.open(fileobj=io.BytesIO(data)) as source:
        members = [(member, source.extractfile(member).read() if member.isfile() else None)
                   for member in source.getmembers()]
    # CPack writes a folder that two components share once for each of them.
    folders_seen = set()
    unique = []
    for member, contents in members:
        if member.isdir():
            if member.name in folders_seen or not folders:
                continue
            folders_seen.add(member.name)
        unique.append((member, contents))
    output = io.BytesIO()
    with tarfile.open(fileobj=output, mode="w", format=tarfile.GNU_FORMAT) as target:
        for member, contents in sorted(unique, key=lambda pair: pair[0].name):
            member.uid = member.gid = 0
            member.uname = member.gname = "root"
            member.mode = ordinary_mode(member.mode, member.isdir())
            if time is not None:
                member.mtime = time
            target.addfile(member, io.BytesIO(contents) if contents is not None else None)
    return output.getvalue()


def rewrite_tarball(path, time):
    with gzip.open(path) as stream:
        data = stream.read()
    with open(path, "wb") as file:
        file.write(gzipped(normal_tar(data, time, folders=False)))


def zip_time(time, found):
    if time is None:
        return found
    # A zip's time has no zone and counts from 1980; it is the epoch's time in UTC.
    stamp = datetime.datetime.fromtimestamp(max(time, 315532800), datetime.timezone.utc)
    return stamp.timetuple()[:6]


def rewrite_zip(path, time):
    with zipfile.ZipFile(path) as source:
        members = [(info, source.read(info)) for info in source.infolist()]
    output = io.BytesIO()
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as target:
        for info, data in sorted(members, key=lambda pair: pair[0].filename):
            fresh = zipfile.ZipInfo(info.filename, zip_time(time, info.date_time))
            fresh.compress_type = zipfile.ZIP_DEFLATED
            fresh.create_system = 3  # Unix: the mode below is what unzip applies
            is_folder = info.filename.endswith("/")
            mode = ordinary_mode(info.external_attr >> 16, is_folder)
            fresh.external_attr = ((0o040000 if is_folder else 0o100000) | mode) << 16
            if is_folder:
                fresh.external_attr |= 0x10  # the MS-DOS folder flag
            target.writestr(fresh, data, compresslevel=9)
    with open(path, "wb") as file:
        file.write(output.getvalue())


AR_MAGIC = b"!<arch>\n"


def ar_members(data):
    if not data.startswith(AR_MAGIC):
        raise ValueError("not an ar archive")
    at = len(AR_MAGIC)
    while at < len(data):
        header = data[at:at + 60]
        name = header[:16].decode().rstrip().rstrip("/")
        size = int(header[48:58].decode())
        yield name, data[at + 60:at + 60 + size]
        at += 60 + size + (size % 2)


def ar_member(name, contents, time):
    header = "%-16s%-12d%-6d%-6d%-8s%-10d`\n" % (name, time or 0, 0, 0, "100644", len(contents))
    return header.encode() + contents + (b"\n" if len(contents) % 2 else b"")


def rewrite_deb(path, time):
    """A .deb is an ar archive of debian-binary, control.tar.gz and data.tar.gz, in that order."""
    with open(path, "rb") as file:
        members = list(ar_members(file.read()))
    output = [AR_MAGIC]
    for name, contents in members:
        if name.endswith(".tar.gz"):
            contents = gzipped(normal_tar(gzip.decompress(contents), time))
        elif name.endswith(".tar"):
            contents = normal_tar(contents, time)
        elif name != "debian-binary":
            raise ValueError("%s: a member this script cannot make reproducible: %s" % (path, name))
        output.append(ar_member(name, contents, time))
    with open(path, "wb") as file:
        file.write(b"".join(output))


def main():
    time = fixed_time()
    for path in sys.argv[1:]:
        if path.endswith(".tar.gz"):
            rewrite_tarball(path, time)
        elif path.endswith(".zip"):
            rewrite_zip(path, time)
        elif path.endswith(".deb"):
            rewrite_deb(path, time)
        else:
            continue
        print("reproducible_archive: %s: members owned by root, sorted%s"
              % (os.path.basename(path), ", time stamps from SOURCE_DATE_EPOCH" if time else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
