#!/usr/bin/env python3
"""cmake/check_lent.py, the build's check that every object marked
LENT_WHILE_CHILD_RUNS lies in lent memory, against TRANSDIR.elf: the
project's own marks pass, a mark on the name of an object that the image
holds is refused by name, and a mark on a name the image has not got (an
object the program does not use) passes.

Usage: check_lent_test.py BUILD_DIR
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "cmake" / "check_lent.py"
BUILD = None


class CheckLent(unittest.TestCase):
    # Sources beside the project's, and whether the check passes.
    CASES = {
        "the project's own marks": ("", True),
        # dos_break_flag: the INT 23h handler's flag, in the BSS, held.
        "a held object marked": ("LENT_WHILE_CHILD_RUNS inline volatile char dos_break_flag;\n",
                                 False),
        "a lent object marked again": ("LENT_WHILE_CHILD_RUNS static char command_text[1];\n",
                                       True),
        "an object the image has not got": ("LENT_WHILE_CHILD_RUNS char no_such_buffer[8];\n",
                                            True),
    }

    def run_check(self, extra):
        with tempfile.TemporaryDirectory() as folder:
            source = pathlib.Path(folder) / "extra.h"
            source.write_text(extra)
            return subprocess.run(
                [sys.executable, str(CHECK), str(BUILD / "TRANSDIR.elf"), str(ROOT / "src"),
                 str(source)], capture_output=True, text=True, timeout=60)

    def test_every_marked_object_must_lie_in_lent_memory(self):
        for what, (extra, passes) in self.CASES.items():
            with self.subTest(what):
                result = self.run_check(extra)
                self.assertEqual(result.returncode, 0 if passes else 1, result.stderr)
                if not passes:
                    self.assertIn("dos_break_flag", result.stderr)
                    self.assertNotIn("command_text", result.stderr)
        self.assertTrue((BUILD / "TRANSDIR.elf").exists(), "the check deleted the image")


if __name__ == "__main__":
    BUILD = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main(verbosity=2)
