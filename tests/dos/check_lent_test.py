#!/usr/bin/env python3
"""cmake/check_lent.py, the build's check of the memory policy's marks.

Against TRANSDIR.elf: the project's own marks pass; a LENT_WHILE_CHILD_RUNS
or RUN_ONCE_BEFORE_CHILD mark on the name of something the image holds is
refused by name; a mark on a name the image has not got (not used, or
inlined) passes. And names as link-time optimisation and a local static's
numbering leave them in an image (buffer.lto_priv.0, counter.3), in a small
ELF object of the test's own: held, they are refused by their marked names.

Against small images made here, laid out as com.ld lays out a program: code
that can run once the memory has been lent or EXEC called must not refer
to the run-once part (a call or jump into it, an address of its data, a
return into it), nor may held data or a handler whose address is taken;
before, it may.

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

# com.ld's layout in small: code, constants, the run-once part loaded
# behind them and linked past a stack, then the lent memory.
LAYOUT = """
SECTIONS {
  . = 0x100;
  .text : { *(.text) }
  .rodata : { *(.rodata) }
  __runonce_load = .;
  . += 64;
  __stack_top = .;
  __held_paragraphs = (__stack_top + 15) / 16;
  .runonce : AT(__runonce_load) { __runonce_start = .; *(.runonce.*) __runonce_end = .; }
  .lent (NOLOAD) : { *(.lent) }
  __image_end = .;
}
"""

# The run-once part of every small image: an entry and a constant.
RUN_ONCE = """
        .section .runonce.a,"ax",@progbits
ready:
        movw    $name, %dx
        retl
name:
        .asciz  "COMSPEC"
"""

# EXEC as the program makes it: AX = 4B00h, then the call of the INT 21h
# routine. (Before it, the memory is lent: INT 21h AH=4Ah down to
# __held_paragraphs.)
EXEC = """
        movw    $0x4b00, %ax
        calll   int21
"""

INT21 = """
int21:
        int     $0x21
        retl
"""


def program(main, more=""):
    return f"        .code16\n        .text\nmain:\n{main}        retl\n{INT21}{more}{RUN_ONCE}"


class CheckLent(unittest.TestCase):
    # Sources beside the project's, and what the check refuses by name
    # (None: it passes).
    CASES = {
        "the project's own marks": ("", None),
        # dos_break_flag: the INT 23h handler's flag, in the BSS, held.
        "a held object marked lent": (
            "LENT_WHILE_CHILD_RUNS inline volatile char dos_break_flag;\n", "dos_break_flag"),
        "a lent object marked again": ("LENT_WHILE_CHILD_RUNS static char command_text[1];\n",
                                       None),
        "an object the image has not got": ("LENT_WHILE_CHILD_RUNS char no_such_buffer[8];\n",
                                            None),
        # swap_entries(): the child's handles swapped in, and back after it.
        "a held function marked run-once": (
            "RUN_ONCE_BEFORE_CHILD [[gnu::noinline]] void swap_entries() {}\n", "swap_entries"),
        "a held object marked run-once": (
            "RUN_ONCE_BEFORE_CHILD constexpr char parked[] = \"\";\n", "parked"),
        "a run-once function marked again": (
            "RUN_ONCE_BEFORE_CHILD [[gnu::noinline]] bool ready_to_run(const char*);\n", None),
    }

    def run_check(self, extra, elf=None, sources=(ROOT / "src",)):
        with tempfile.TemporaryDirectory() as folder:
            source = pathlib.Path(folder) / "extra.h"
            source.write_text(extra)
            return subprocess.run(
                [sys.executable, str(CHECK), str(elf or BUILD / "TRANSDIR.elf"),
                 *map(str, sources), str(source)], capture_output=True, text=True, timeout=60)

    def test_every_marked_thing_must_lie_in_its_part(self):
        for what, (extra, named) in self.CASES.items():
            with self.subTest(what):
                result = self.run_check(extra)
                self.assertEqual(result.returncode, 0 if named is None else 1, result.stderr)
                if named is not None:
                    self.assertIn(named, result.stderr)
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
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

    # Small programs, and what the check must name in refusing them (None:
    # it passes).
    AFTER_EXEC = {
        "the run-once part entered before EXEC only": (
            program("        calll   ready\n" + EXEC), None),
        "a call into it once the memory is lent, before EXEC": (
            program("        movw    $__held_paragraphs, %bx\n        movb    $0x4a, %ah\n"
                    "        calll   int21\n        calll   ready\n" + EXEC),
            "main at 010Bh refers to ready"),
        "a call into it after EXEC": (
            program("        calll   ready\n" + EXEC + "        calll   ready\n"),
            "main at 010Fh refers to ready"),
        "a jump into it after EXEC, on one branch": (
            program(EXEC + "        jc      1f\n        jmp     ready\n1:\n"),
            "refers to ready"),
        "its constant's address after EXEC": (
            program(EXEC + "        movw    $name, %si\n"), "refers to name"),
        "a call after the return of the function that made EXEC": (
            program("        calll   run\n        calll   ready\n",
                    "run:\n" + EXEC + "        retl\n"),
            "main at "),
        "a handler, whose address is taken, that calls into it": (
            program("        movw    $handler, %dx\n        calll   ready\n" + EXEC,
                    "handler:\n        calll   ready\n        iret\n"),
            "handler at "),
        "held data that points into it": (
            program("        calll   ready\n" + EXEC,
                    "        .section .rodata\n        .word   name\n        .text\n"),
            "held data"),
        "an indirect call after EXEC, which cannot be followed": (
            program(EXEC + "        calll   *%eax\n"), "an indirect call"),
    }

    def test_nothing_after_exec_refers_to_the_run_once_part(self):
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            (folder / "layout.ld").write_text(LAYOUT)
            (folder / "none.h").write_text("")
            for what, (source, named) in self.AFTER_EXEC.items():
                with self.subTest(what):
                    (folder / "t.S").write_text(source)
                    subprocess.run(["as", "--32", str(folder / "t.S"), "-o", str(folder / "t.o")],
                                   check=True, timeout=60)
                    subprocess.run(["ld", "-m", "elf_i386", "-T", str(folder / "layout.ld"),
                                    "--emit-relocs", "--no-warn-rwx-segments",
                                    str(folder / "t.o"), "-o", str(folder / "t.elf")],
                                   check=True, timeout=60)
                    result = subprocess.run([sys.executable, str(CHECK), str(folder / "t.elf"),
                                             str(folder / "none.h")],
                                            capture_output=True, text=True, timeout=60)
                    self.assertEqual(result.returncode, 0 if named is None else 1, result.stderr)
                    if named is not None:
                        self.assertIn(named, result.stderr)


if __name__ == "__main__":
    BUILD = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main(verbosity=2)
