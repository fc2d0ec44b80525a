#!/usr/bin/env python3
"""DOS benchmark of TRANSDIR.COM in DOSBox, run by hand; prints its figures.

- size: TRANSDIR.COM, against the budget that the build holds the packed
  file to (SIZE_BUDGET, read from TRANSDIR.elf) and the aim of 3,584 bytes;
- memory: conventional memory that TRANSDIR holds while the interpreter
  runs (its environment copy included): the largest free block seen by a
  stand-in interpreter run by TRANSDIR, against the same report with the
  stand-in run directly, against MEMORY_BUDGET (a promise with room, as
  bench/README.md says);
- speed: at cycles=fixed 3000, TRANSDIR on a 250 KB Russian listing against
  a bare copy of the same file through the same table in 4 KiB blocks
  (REFCOPY.COM); budget 1.25 times (aim 1.0). Times are whole sessions less
  an empty one;
- start: what the unpacking of the packed file costs at each start, at
  cycles=fixed 3000: TRANSDIR.COM /? run STARTS times against the image as
  linked (TRANSDIR.IMG, which starts without unpacking) run as often; a
  figure with no budget.

Each figure says whether it meets its budget and its aim.

Usage: bench/dos_bench.py [BUILD_DIR]
"""
import pathlib
import shutil
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
if not __package__:  # run as a file: imports start at the project root, as under -m
    sys.path[0] = str(pathlib.Path(__file__).resolve().parents[1])
from tools import dosbox_session, russian_listing  # noqa: E402
from tests.dos.image_symbols import read_symbols  # noqa: E402

# (budget, aim) of each figure: lower is better. The size's budget is the
# build's (SIZE_BUDGET in CMakeLists.txt, held by cmake/pack_com.py).
SIZE_AIM = 3584
MEMORY_BUDGET = (5120, 4608)
SPEED_BUDGET = (1.25, 1.0)
LISTING_SIZE = 250 * 1000
CYCLES = "fixed 3000"
REPEATS = 3
STARTS = 20


def verdict(figure, limits, unit=""):
    """Whether a figure meets its budget and its aim."""
    budget, aim = limits
    if figure <= aim:
        return f"meets the budget of {budget}{unit} and the aim of {aim}{unit}"
    if figure <= budget:
        return f"meets the budget of {budget}{unit}, not the aim of {aim}{unit}"
    return f"OVER the budget of {budget}{unit}"


def best_time(drive, lines):
    return min(dosbox_session.run(drive, lines, cycles=CYCLES, timeout=300)
               for _ in range(REPEATS))


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
    transdir = build / "TRANSDIR.COM"
    size = transdir.stat().st_size
    size_budget = (read_symbols(build / "TRANSDIR.elf")["SIZE_BUDGET"], SIZE_AIM)
    print(f"size:   TRANSDIR.COM {size} bytes: {verdict(size, size_budget)}")

    with tempfile.TemporaryDirectory() as drive_name:
        drive = pathlib.Path(drive_name)
        shutil.copy(transdir, drive / "TRANSDIR.COM")
        shutil.copy(build / "tests" / "STANDIN.COM", drive / "STANDIN.COM")
        shutil.copy(build / "bench" / "REFCOPY.COM", drive / "REFCOPY.COM")

        dosbox_session.run(drive, ["STANDIN", "COPY MEM.TXT ALONE.TXT",
                                   r"SET COMSPEC=C:\STANDIN.COM", "TRANSDIR"])
        alone = int((drive / "ALONE.TXT").read_text())
        during = int((drive / "MEM.TXT").read_text())
        held = alone - during
        print(f"memory: {held} bytes held while the interpreter runs "
              f"(free {alone} without TRANSDIR, {during} with it): "
              f"{verdict(held, MEMORY_BUDGET)}")

        (drive / "LISTING.TXT").write_bytes(russian_listing.listing_of_size(LISTING_SIZE))
        empty = best_time(drive, ["REM"])
        filtered = best_time(drive, [r"SET COMSPEC=C:\STANDIN.COM", "TRANSDIR > OUT.TXT"])
        copied = best_time(drive, ["REFCOPY LISTING.TXT > COPY.TXT"])
        filter_time, copy_time = filtered - empty, copied - empty
        ratio = filter_time / copy_time
        print(f"speed:  {LISTING_SIZE} bytes at cycles={CYCLES}: TRANSDIR {filter_time:.2f} s, "
              f"table copy {copy_time:.2f} s, ratio {ratio:.2f}: {verdict(ratio, SPEED_BUDGET)}")

        shutil.copy(build / "TRANSDIR.IMG", drive / "LINKED.COM")
        # One line a start: DOSBox's shell has no FOR.
        packed = best_time(drive, ["TRANSDIR /? > NUL"] * STARTS)
        linked = best_time(drive, ["LINKED /? > NUL"] * STARTS)
        print(f"start:  {STARTS} starts at cycles={CYCLES}: the packed file "
              f"{1000 * (packed - linked) / STARTS:+.0f} ms a start against the image as linked")


if __name__ == "__main__":
    main()
