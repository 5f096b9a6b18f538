#!/usr/bin/env python3
"""Lists a ZIP archive's entries as JSON through Python's zipfile: name, flag bits, method,
size, the modification time, the SHA-256 of the contents (read with the password when given) and whether a ZIP64
extra field is present. Exits 1 when zipfile cannot read an entry."""
import hashlib
import json
import struct
import sys
import zipfile


def has_zip64(extra):
    pos = 0
    while pos + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, pos)
        if tag == 0x0001:
            return True
        pos += 4 + size
    return False


def main():
    path = sys.argv[1]
    password = sys.argv[2].encode("utf-8") if len(sys.argv) > 2 else None
    entries = []
    try:
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                data = archive.read(info, pwd=password)
                entries.append({
                    "name": info.filename,
                    "flags": info.flag_bits,
                    "method": info.compress_type,
                    "size": info.file_size,
                    "sha256": hashlib.sha256(data).hexdigest(),
                    "zip64": has_zip64(info.extra),
                    "time": "%04d-%02d-%02d %02d:%02d:%02d" % info.date_time,
                })
    except Exception as error:  # any failure to read counts as a rejected archive
        print(json.dumps({"error": str(error)}))
        return 1
    print(json.dumps({"entries": entries}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
