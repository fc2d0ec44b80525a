#!/usr/bin/env python3
"""cmake/check_lent.py, the build's check that every object marked
LENT_WHILE_CHILD_RUNS lies in lent memory, against TRANSDIR.elf: the
project's own marks pass, a mark on the name of an object that the image
holds is refused by name, and a mark on a name the image has not got (an
object the program does not use) passes. And names as link-time
optimisation and a local static's numbering leave them in an image
(buffer.lto_priv.0, counter.3), in a small ELF object of the test's own:
held, they are refused by their marked names.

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

    def run_check(self, extra, elf=None, sources=(ROOT / "src",)):
        with tempfile.TemporaryDirectory() as folder:
            source = pathlib.Path(folder) / "extra.h"
            source.write_text(extra)
            return subprocess.run(
                [sys.executable, str(CHECK), str(elf or BUILD / "TRANSDIR.elf"),
                 *map(str, sources), str(source)], capture_output=True, text=True, timeout=60)

    def test_every_marked_object_must_lie_in_lent_memory(self):
        for what, (extra, passes) in self.CASES.items():
            with self.subTest(what):
                result = self.run_check(extra)
                self.assertEqual(result.returncode, 0 if passes else 1, result.stderr)
                if not passes:
                    self.assertIn("dos_break_flag", result.stderr)
                    self.assertNotIn("command_text", result.stderr)
        self.assertTrue((BUILD / "TRANSDIR.elf").exists(), "the check deleted the image")

    # Data objects under the names that g++ gives them under link-time
    # optimisation and for a function's static, below the start of the
    # lent memory, which __stack_top gives.
    SUFFIXED = """
        .data
    buffer.lto_priv.0: .byte 0
    counter.3: .byte 0
        .globl __stack_top
        .set __stack_top, 0x1000
    """

    def test_a_suffixed_name_is_the_name_marked(self):
        with tempfile.TemporaryDirectory() as folder:
            elf = pathlib.Path(folder) / "suffixed.o"
            subprocess.run(["as", "--32", "-o", str(elf), "-"], input=self.SUFFIXED, text=True,
                           check=True, timeout=60)
            marks = ("LENT_WHILE_CHILD_RUNS char buffer[64];\n"
                     "void count() { LENT_WHILE_CHILD_RUNS static char counter; }\n")
            result = self.run_check(marks, elf=elf, sources=())
            self.assertEqual(result.returncode, 1, result.stderr)
            for name in ("buffer.lto_priv.0", "counter.3"):
                self.assertIn(name, result.stderr)
            self.assertEqual(self.run_check("", elf=elf, sources=()).returncode, 0,
                             "unmarked names refused")


if __name__ == "__main__":
    BUILD = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main(verbosity=2)
