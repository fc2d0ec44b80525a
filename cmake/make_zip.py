#!/usr/bin/env python3
"""make_zip.py ARCHIVE FILE...: zips the files, named as given (relative to
the current directory), compressed with deflate.

FDINST walks a package's local file headers and takes each entry's size from
there. CMake's own zip writer (libarchive, cmake -E tar --format=zip) streams:
it leaves those sizes 0 and puts them in a data descriptor after the data,
which FDINST rejects as "Invalid zip archive". Python's zipfile writes to a
seekable file and fills the sizes in.
"""
import sys
import zipfile


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    archive, files = sys.argv[1], sys.argv[2:]
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as zipped:
        for name in files:
            zipped.write(name, name)


if __name__ == "__main__":
    main()
