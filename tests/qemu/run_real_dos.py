#!/usr/bin/env python3
"""The real-DOS suite (run_qemu_tests.py's subjects) and the failed-call groups
(run_failed_calls.py) in one run, their boots in one pool: TRANSLIT_QEMU_JOBS
at a time in all, rather than two pools crowding the same processors. What
CTest runs for each system; the arguments are run_qemu_tests.py's.
"""
import sys

from tests.qemu import run_failed_calls, run_qemu_tests

if __name__ == "__main__":
    sys.exit(run_qemu_tests.main(run_qemu_tests.subject_modules() + [run_failed_calls]))
