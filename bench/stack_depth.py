#!/usr/bin/env python3
"""The deepest stack that TRANSDIR.COM uses on each DOS, run by hand;
prints its figures against the stack the build has (STACK_SIZE).

A measuring copy of TRANSDIR.COM (never the product: the product gains no
byte) fills its stack with a pattern at start-up (bench/stack/stack_fill.S,
appended to the copy, the first three bytes turned into a jump to it);
after each run STACKUSE.COM (bench/stack/stackuse.S) finds the deepest
word that is no longer the pattern, in the memory that the program has
just given back and no program has been loaded into yet. That covers
everything that ran on the program's stack: its own calls, what DOS pushes
there on INT 21h and on EXEC's return, its INT 23h and INT 24h handlers as
DOS calls them, hardware interrupts and resident programs that came in
while it ran.

The cases are the test suites' own, run with the measuring copy and a
STACKUSE line after each step's checks: the real-DOS suite in QEMU
(FreeDOS with FreeCOM and 4DOS, MS-DOS 4.00; Ctrl-Break while printing and
during DIR, a critical error while writing, the interpreter's ways to end)
and the DOSBox suites; and on FreeDOS one group of the bench's own, with
4DOS as TRANSDIR's parent (add_groups_of_the_bench). The suites judge the
copy as they judge the product, so a run also says whether the program
works with the stack it has; a listing of every step's depth goes into BUILD_DIR/stack_depth.tsv
(or the file --table names).

Usage: bench/stack_depth.py [BUILD_DIR] [--systems freedos,msdos,dosbox]
       [--program COM --elf ELF] [--table FILE] [--groups G1,G2]
       [--stacks-off]
BUILD_DIR (default build/) holds TRANSDIR.COM and TRANSDIR.elf, whose
symbols say where the stack is; --program and --elf name another build of
it, for instance one linked with a deeper stack (-DTRANSLIT_STACK_SIZE=...)
so that a use beyond the product's stack shows whole.
"""
import argparse
import contextlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent
HERE = ROOT / "bench" / "stack"
sys.dont_write_bytecode = True
for folder in ("tools", "tests", "tests/dos", "tests/qemu"):
    sys.path.insert(0, str(ROOT / folder))
import dos_batch  # noqa: E402
from image_symbols import read_symbols  # noqa: E402

# crt0.S's first instructions, CLD, PUSHF and POP CX: the jump to the
# filling code takes their place, and the filling code does them.
FIRST_BYTES = bytes.fromhex("FC9C59")
READER = "STACKUSE.COM"
# The file that STACKUSE writes its line into, made before the boot: it
# keeps its size, and the disk its free space, which listings show.
BLANK_READING = b" " * 32


def assemble(source, origin, symbols=None):
    """A flat binary of an assembly file, linked at origin."""
    with tempfile.TemporaryDirectory() as scratch:
        obj = pathlib.Path(scratch) / "out.o"
        out = pathlib.Path(scratch) / "out.bin"
        defines = [f"--defsym={name}={value}" for name, value in (symbols or {}).items()]
        subprocess.run(["as", "--32", *defines, str(source), "-o", str(obj)], check=True)
        subprocess.run(["ld", "-m", "elf_i386", "--oformat=binary", f"-Ttext={origin:#x}",
                        str(obj), "-o", str(out)], check=True)
        return out.read_bytes()


def constants_checked(image):
    """The stretch of the program whose sum STACKUSE checks: the last 256
    bytes of the file, constants that nothing writes (the program has no
    .data), and far above where STACKUSE itself is loaded."""
    end = (0x100 + len(image)) & ~1
    return end - 256, end


def expected_sum(image):
    check_from, check_to = constants_checked(image)
    return sum(int.from_bytes(image[at - 0x100:at - 0xFE], "little")
               for at in range(check_from, check_to, 2)) & 0xFFFF


def measuring_copy(program, symbols):
    """The program's bytes with the filling code behind them and the jump
    to it in front. The filling code lies past the stack, at the start of
    the memory the program lends while a child runs (.lent), which nothing
    uses before main: the copy is padded with zeros up to there, over the
    BSS and the stack, which the start-up code and the filling code write
    anyway."""
    image = program.read_bytes()
    if image[:3] != FIRST_BYTES:
        raise SystemExit(f"{program} does not start with crt0.S's CLD, PUSHF, POP CX: "
                         "update bench/stack/stack_fill.S and FIRST_BYTES")
    fill_at = symbols["__stack_top"]
    check_from, check_to = constants_checked(image)
    fill = assemble(HERE / "stack_fill.S", fill_at,
                    {"BSS_END": symbols["__bss_end"], "STACK_TOP": symbols["__stack_top"],
                     "CHECK_FROM": check_from, "CHECK_TO": check_to})
    if fill_at + len(fill) > symbols["__image_end"]:
        raise SystemExit("the filling code does not fit the lent memory")
    jump = bytes([0xE9]) + ((fill_at - 0x103) & 0xFFFF).to_bytes(2, "little")
    padding = bytes(fill_at - 0x100 - len(image))
    return jump + image[3:] + padding + fill


class Steps:
    """Every step of every session: what ran, and the reading after it."""

    def __init__(self):
        self.rows = []  # (system, group, step, command, reading)
        self._lock = threading.Lock()

    def add(self, system, group, step, command, reading):
        with self._lock:
            self.rows.append((system, group, step, command, reading))


CHECK_SUM = None  # what STACKUSE must find: expected_sum() of the program


def parse_reading(text):
    """(depth or None, state) from STACKUSE's line: no depth where there is
    none to read or the program's memory was loaded over before the
    reading (a pipe's reader, for one, runs in between)."""
    if text is None:
        return None, "no reading"
    words = text.decode("ascii", errors="replace").split()
    if not words or words[0] == "none":
        return None, "no note"
    depth, found_sum, state = int(words[0]), int(words[1], 16), " ".join(words[2:])
    if found_sum != CHECK_SUM:
        return None, "loaded over before the reading"
    return depth, state


def add_groups_of_the_bench(suite, qemu_session):
    """Cases that the real-DOS suite lacks, added to it for the bench's run.
    The suite runs TRANSDIR from FreeCOM's or COMMAND.COM's batch files;
    here 4DOS is TRANSDIR's parent, the user's shell. At the program's end
    DOS puts the parent's INT 24h handler back before it closes the
    program's files, so a critical error then (the buffered writes to a
    write-protected floppy behind >>) runs the shell's handler, prompt and
    all, on the program's stack: the deepest use found."""

    class ShellFourDos(suite.RealDosGroup):
        """4DOS runs a batch file of two steps: a listing into a file, and
        one appended to a file on the write-protected B:, whose prompt
        "A(bort), R(etry), I(gnore), F(ail)?" is answered Fail."""

        b_drive = "write_protected"
        disk_entries = suite.WORK_FOLDER + [("OUT.TXT", suite.EARLIER_TEXT)]
        qemu_options = suite.QEMU_FOR_4DOS
        console_on_com1 = False  # the prompt reads the keyboard
        keys = [qemu_session.Key("f", when=b"(ail)?", at_prompt=True)]
        timeout = 60
        left_out = suite.NO_4DOS

        @classmethod
        def prepare(cls, boot):
            inner = suite.Script(console_on_com1=False)
            cls.listed = inner.transdir(suite.WORK)
            cls.appended = inner.transdir(suite.WORK, output=">> B:\\OUT.TXT")
            boot.put(dos_batch.dos_lines(["@ECHO OFF", *inner.lines]), "SHELL.BAT")

        @classmethod
        def build(cls, s):
            s.add(f"{suite.FOUR_DOS} /C A:\\SHELL.BAT")

        def test_listed_and_failed_on_the_protected_disk(self):
            self.assertSucceeded(self.listed)
            self.assertTrue(self.r.failed(self.appended), "errorlevel 0")

    suite.ShellFourDos = ShellFourDos


def run_qemu(system_key, build, program_copy, reader, steps, groups=(), stacks_off=False):
    """The real-DOS suite for one system with the measuring copy; True when
    every test passed. stacks_off: STACKS=0,0 in CONFIG.SYS, so that DOS
    leaves hardware interrupts on the stack they come in on (both systems
    switch them to stacks of their own by default)."""
    import qemu_session
    import run_qemu_tests as suite

    local = threading.local()
    recorded = {}  # group: [(n, command, comspec)]
    original_transdir = suite.Script.transdir
    original_boot = suite.RealDosGroup.boot.__func__
    original_run = qemu_session.Boot.run

    def transdir(self, argument=None, output=None, comspec=None, errors_to_file=False,
                 program="A:\\TRANSDIR"):
        before = len(self.lines)
        n = original_transdir(self, argument, output, comspec, errors_to_file, program)
        added = self.lines[before:]
        command = next(line for line in added if "TRANSDIR" in line and "==" not in line)
        # Named as the step names TRANSDIR: by PATH or from the current
        # folder, under another switch character too.
        name = "STACKUSE" if "\\" not in program else "A:\\STACKUSE"
        at = before + len(added) - (1 if comspec is not None else 0)
        self.lines.insert(at, f"{name} A:\\STACK{n}.TXT")
        recorded.setdefault(local.group, []).append((n, command, comspec))
        return n

    def boot(cls):
        local.group = cls
        results = original_boot(cls)
        for n, command, comspec in recorded.get(cls, []):
            reading = results.file(f"A:\\STACK{n}.TXT")
            shown = command if comspec is None else f"{command}   (COMSPEC={comspec})"
            steps.add(suite.SYSTEM.title, cls.__name__, n, shown, parse_reading(reading))
        return results

    def run(self, batch_lines, **options):
        for n, _, _ in recorded.get(local.group, []):
            self.put(BLANK_READING, f"STACK{n}.TXT")
        self.put(reader, READER)
        if self.system.tools_folder != "A:\\":
            self.put(reader, self.system.tools_folder[3:] + READER)
        if stacks_off:
            config = self.file("A:\\CONFIG.SYS")
            self.put(config + dos_batch.dos_lines(["STACKS=0,0"]), "CONFIG.SYS")
        return original_run(self, batch_lines, **options)

    add_groups_of_the_bench(suite, qemu_session)
    suite.Script.transdir = transdir
    suite.RealDosGroup.boot = classmethod(boot)
    qemu_session.Boot.run = run
    saved_argv = sys.argv
    os.environ["TRANSDIR_COM"] = str(program_copy)
    try:
        sys.argv = ["run_qemu_tests.py", system_key, str(build), *groups]
        return suite.main() == 0
    finally:
        sys.argv = saved_argv
        suite.Script.transdir = original_transdir
        suite.RealDosGroup.boot = classmethod(original_boot)
        qemu_session.Boot.run = original_run
        del os.environ["TRANSDIR_COM"]


def run_dosbox(build, elf, program_copy, reader, steps):
    """The DOSBox suites (DOSBox's shell and DIR, the stand-ins) with the
    measuring copy; True when every test passed."""
    import run_dos_tests
    import run_dos_stand_ins

    with tempfile.TemporaryDirectory() as view:
        # A build folder as the suites read it, with the measuring copy.
        view = pathlib.Path(view)
        shutil.copy(program_copy, view / "TRANSDIR.COM")
        # The image's symbols, which the suites read, are the measured
        # program's: its held memory follows from its stack.
        (view / "TRANSDIR.elf").symlink_to(elf)
        (view / "tests").symlink_to(build / "tests")
        run_dos_tests.BUILD = view

        session_class = run_dos_tests.Session
        original_init = session_class.__init__
        original_step = session_class.run_transdir
        original_close = session_class.close

        def init(self, name):
            original_init(self, name)
            shutil.copy(reader, self.drive / READER)
            self.measured = []

        def run_transdir(self, arguments, *rest, **options):
            before = len(self.lines)
            n = original_step(self, arguments, *rest, **options)
            # After the four lines of the step and its checks.
            self.lines.insert(before + 4, f"C:\\STACKUSE STACK{n}.TXT")
            (self.work / f"STACK{n}.TXT").write_bytes(BLANK_READING)
            self.measured.append(n)
            return n

        def close(self):
            for n in self.measured:
                steps.add("DOSBox", self.name, n, self.commands[n],
                          parse_reading(self.file(f"STACK{n}.TXT")))
            original_close(self)

        session_class.__init__ = init
        session_class.run_transdir = run_transdir
        session_class.close = close
        try:
            loader = unittest.TestLoader()
            suite = unittest.TestSuite([loader.loadTestsFromModule(run_dos_tests),
                                        loader.loadTestsFromModule(run_dos_stand_ins)])
            return unittest.TextTestRunner(verbosity=1).run(suite).wasSuccessful()
        finally:
            session_class.__init__ = original_init
            session_class.run_transdir = original_step
            session_class.close = original_close


def report(steps, symbols, table, verdicts):
    stack = symbols["__stack_top"] - symbols["__bss_end"]
    with open(table, "w", encoding="utf-8") as out:
        for system, group, n, command, (depth, state) in sorted(steps.rows, key=str):
            out.write(f"{system}\t{group}\t{n}\t{'-' if depth is None else depth}\t{state}"
                      f"\t{command}\n")
    print(f"stack: {stack} bytes in this build (STACK_SIZE); every step in {table}")
    for system in sorted({row[0] for row in steps.rows}):
        rows = [row for row in steps.rows if row[0] == system]
        read = [row for row in rows if row[4][0] is not None]
        doubtful = [row for row in read if row[4][1] not in ("free", "self")]
        unread = len(rows) - len(read)
        deepest = max(read, key=lambda row: row[4][0]) if read else None
        verdict = "suite passed" if verdicts.get(system) else "SUITE FAILED"
        if deepest is None:
            print(f"{system}: no reading of {len(rows)} steps ({verdict})")
            continue
        depth = deepest[4][0]
        print(f"{system}: deepest {depth} bytes, {stack - depth} to spare, in "
              f"{deepest[1]} step {deepest[2]}: {deepest[3]} "
              f"({len(read)} steps read, {unread} not, {len(doubtful)} with the block "
              f"taken since; {verdict})")
        by_group = {}
        for row in read:
            by_group[row[1]] = max(by_group.get(row[1], 0), row[4][0])
        print("  by group: " + ", ".join(f"{group} {depth}"
                                         for group, depth in sorted(by_group.items())))
        if depth >= stack:
            print(f"  the whole stack was used: link a copy with a deeper one to see how deep")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=str(ROOT / "build"))
    parser.add_argument("--systems", default="freedos,msdos,dosbox")
    parser.add_argument("--program", help="the TRANSDIR.COM to measure")
    parser.add_argument("--elf", help="its ELF image (for the stack's place)")
    parser.add_argument("--table", help="where every step's reading goes "
                                            "(BUILD_DIR/stack_depth.tsv)")
    parser.add_argument("--stacks-off", action="store_true",
                        help="STACKS=0,0 on the real DOS systems: hardware interrupts on "
                             "the stack they interrupt")
    parser.add_argument("--groups", default="",
                        help="only these groups of the real-DOS suite, comma-separated")
    arguments = parser.parse_args()
    build = pathlib.Path(arguments.build).resolve()
    table = arguments.table or build / "stack_depth.tsv"
    program = pathlib.Path(arguments.program or build / "TRANSDIR.COM").resolve()
    elf = pathlib.Path(arguments.elf or build / "TRANSDIR.elf").resolve()
    symbols = read_symbols(elf)
    sections = subprocess.run(["objdump", "-h", str(elf)], capture_output=True, text=True,
                              check=True).stdout
    if " .data " in sections:
        raise SystemExit(f"{elf} has a .data section: STACKUSE's check of the constants "
                         "at the end of the file would see it change")
    laid_out = symbols["__stack_top"] - symbols["__bss_end"]
    if symbols.get("STACK_SIZE") != laid_out:
        # A STACK_SIZE given to ld after com.ld changes the symbol only.
        raise SystemExit(f"{elf}: STACK_SIZE is {symbols.get('STACK_SIZE')} but the stack "
                         f"laid out is {laid_out} bytes")
    global CHECK_SUM
    CHECK_SUM = expected_sum(program.read_bytes())

    steps = Steps()
    verdicts = {}
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        copy = scratch / "TRANSDIR.COM"
        copy.write_bytes(measuring_copy(program, symbols))
        reader = scratch / READER
        reader.write_bytes(assemble(HERE / "stackuse.S", 0x100))
        titles = {"freedos": "FreeDOS", "msdos": "MS-DOS 4.00", "dosbox": "DOSBox"}
        for system in arguments.systems.split(","):
            print(f"== {titles[system]} ==", file=sys.stderr)
            with contextlib.redirect_stdout(sys.stderr):
                if system == "dosbox":
                    verdicts[titles[system]] = run_dosbox(build, elf, copy, reader, steps)
                else:
                    groups = [g for g in arguments.groups.split(",") if g]
                    verdicts[titles[system]] = run_qemu(system, build, copy, reader, steps,
                                                        groups, arguments.stacks_off)
    report(steps, symbols, table, verdicts)


if __name__ == "__main__":
    main()
