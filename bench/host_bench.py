#!/usr/bin/env python3
"""Host benchmark, run by hand; prints its figures.

The host program on a generated 128 MB Russian listing beside tr mapping
the same bytes through the same table. Budgets: peak memory under 16 MB
whatever the listing's size, time at most 4 times tr's. The interpreter is
a script that hard-links the listing as CATALOG.TMP, so no copy is timed.

Usage: bench/host_bench.py [BUILD_DIR] [MEGABYTES]
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
if not __package__:  # run as a file: imports start at the project root, as under -m
    sys.path[0] = str(pathlib.Path(__file__).resolve().parents[1])
from tests import listing_model  # noqa: E402
from tools import russian_listing  # noqa: E402

TIME_BUDGET = 4.0
MEMORY_BUDGET_KB = 16 * 1024
REPEATS = 3
PEAK_MEMORY = None


def timed(command, cwd, env, stdin=None):
    """Best wall time of REPEATS runs, and the largest peak RSS in KB, as
    peak_memory reports it."""
    best, peak = float("inf"), 0
    for _ in range(REPEATS):
        source = open(stdin, "rb") if stdin else subprocess.DEVNULL
        started = time.monotonic()
        result = subprocess.run([str(PEAK_MEMORY), *command], cwd=cwd, env=env, stdin=source,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        best = min(best, time.monotonic() - started)
        if stdin:
            source.close()
        if result.returncode != 0:
            sys.exit(f"{command[0]} failed: {result.stderr}")
        peak = max(peak, int(result.stderr.rsplit("peak_kb=", 1)[1]))
    return best, peak


def main():
    global PEAK_MEMORY
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
    PEAK_MEMORY = build / "bench" / "peak_memory"
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 128
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        listing = work / "listing.lst"
        block = russian_listing.listing_of_size(1 << 20)
        with open(listing, "wb") as f:
            for _ in range(megabytes):
                f.write(block)
        interpreter = work / "interpreter.sh"
        interpreter.write_text(f'#!/bin/sh\nexec ln -f "{listing}" CATALOG.TMP\n')
        interpreter.chmod(0o755)

        env = dict(os.environ, COMSPEC=str(interpreter), LC_ALL="C")
        ours, ours_peak = timed([str(build / "translit_dir"), "C:\\"], work, env)
        tr_set = "".join(f"\\{c:03o}" for c in range(0x80, 0x100))
        theirs, theirs_peak = timed(["tr", tr_set, listing_model.UPPER_HALF.decode("ascii")], work,
                                    env, stdin=listing)

    print(f"listing: {megabytes} MB of Russian DIR lines")
    print(f"time:    translit_dir {ours:.2f} s, tr {theirs:.2f} s, ratio {ours / theirs:.2f} "
          f"(budget {TIME_BUDGET:.0f})")
    print(f"memory:  translit_dir peak {ours_peak / 1024:.1f} MB (budget {MEMORY_BUDGET_KB // 1024}), "
          f"tr {theirs_peak / 1024:.1f} MB")


if __name__ == "__main__":
    main()
