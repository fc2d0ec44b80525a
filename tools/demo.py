#!/usr/bin/env python3
"""Runs TRANSDIR.COM in headless DOSBox and prints its listing.

  demo.py [--raw] [FOLDER [DIR_ARGUMENT]]

Without FOLDER it lists a sample Russian disk made from sample_disk.txt.
FOLDER is mounted as drive D:, and DIR_ARGUMENT (default: the whole drive)
is taken relative to it: "*.TXT", "DOS /W", "/W". TRANSDIR runs from a
scratch drive C:, so its CATALOG.TMP never lands in FOLDER. --raw prints
what DIR itself writes, decoded from code page 866, beside the result.
DOSBox lists Russian names but refuses most of them inside a path it is
given, so DIR_ARGUMENT names Latin folders and wildcards.
"""
import argparse
import os
import pathlib
import shutil
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
if not __package__:  # run as a file: imports start at the project root, as under -m
    sys.path[0] = str(pathlib.Path(__file__).resolve().parents[1])
from tools import dosbox_session  # noqa: E402

BUILD = HERE.parent / "build"


def make_sample_disk(root):
    """Writes the sample tree with code page 866 names."""
    for line in (HERE / "sample_disk.txt").read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        entry, _, size = line.partition(" ")
        parts = [os.fsdecode(part.encode("cp866")) for part in entry.rstrip("/").split("/")]
        path = root.joinpath(*parts)
        if entry.endswith("/"):
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.write_bytes(b"\x1a" * int(size))
    for path in [root, *root.rglob("*")]:
        os.utime(path, (802526400, 802526400))  # 06.06.1995


def on_drive_d(argument):
    """A DIR argument relative to drive D:."""
    if ":" in argument:
        return argument
    if not argument or argument.startswith("/"):
        return ("D:\\ " + argument).rstrip()
    return "D:\\" + argument


def side_by_side(left, right):
    left_lines, right_lines = left.splitlines(), right.splitlines()
    width = max([len(line) for line in left_lines] + [20])
    rows = [f"{'DIR writes':<{width}} | TRANSDIR prints", "-" * width + "-+-" + "-" * 20]
    for i in range(max(len(left_lines), len(right_lines))):
        a = left_lines[i] if i < len(left_lines) else ""
        b = right_lines[i] if i < len(right_lines) else ""
        rows.append(f"{a:<{width}} | {b}")
    return "\n".join(rows) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--raw", action="store_true",
                        help="print DIR's own listing beside, decoded from code page 866")
    parser.add_argument("folder", nargs="?", help="host folder to list (default: a sample Russian disk)")
    parser.add_argument("argument", nargs="?", default="", help="DIR argument within the folder")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        drive_c = scratch / "c"
        drive_c.mkdir()
        shutil.copy(BUILD / "TRANSDIR.COM", drive_c / "TRANSDIR.COM")
        if options.folder:
            drive_d = pathlib.Path(options.folder).resolve()
            argument = on_drive_d(options.argument)
        else:
            drive_d = scratch / "d"
            drive_d.mkdir()
            make_sample_disk(drive_d)
            argument = on_drive_d(options.argument)
        language = scratch / "ru.lang"
        language.write_bytes((HERE / "dosbox_ru.lang").read_text(encoding="utf-8").encode("cp866"))

        # TRANSDIR takes one argument: switches travel inside quotes.
        quoted = f'"{argument}"' if " " in argument else argument
        dosbox_session.run(drive_c, [
            f'MOUNT D "{drive_d}"',
            f"TRANSDIR {quoted} > OUT.TXT",
            "IF ERRORLEVEL 1 COPY TRANSDIR.COM FAILED.TXT",
            f"DIR {argument} > RAW.TXT",
        ], language=str(language))
        out = (drive_c / "OUT.TXT").read_bytes().decode("ascii", "replace")
        if (drive_c / "FAILED.TXT").exists():
            sys.exit(f"TRANSDIR failed for {argument}")
        if options.raw:
            raw = (drive_c / "RAW.TXT").read_bytes().decode("cp866")
            sys.stdout.write(side_by_side(raw, out))
        else:
            sys.stdout.write(out.replace("\r\n", "\n"))


if __name__ == "__main__":
    main()
