#!/usr/bin/env python3
"""The real-DOS suite (run_qemu_tests.py) and the failed-call groups
(run_failed_calls.py) in one run, their boots in one pool: TRANSLIT_QEMU_JOBS
at a time in all, rather than two pools crowding the same processors. What
CTest runs for each system; the arguments are run_qemu_tests.py's.
"""
import pathlib
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import run_failed_calls  # noqa: E402
import run_qemu_tests  # noqa: E402

if __name__ == "__main__":
    sys.exit(run_qemu_tests.main([run_qemu_tests, run_failed_calls]))
