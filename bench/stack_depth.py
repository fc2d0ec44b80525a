#!/usr/bin/env python3
"""The deepest stack that TRANSDIR.COM uses on each DOS, run by hand;
prints its figures against the stack the build has (STACK_SIZE).

A measuring copy of TRANSDIR.COM (never the product: the product gains no
byte) fills its stack with a pattern at start-up, once the start-up code
has moved the run-once part out of the way (bench/stack/stack_fill.S,
appended to the copy, the start-up's setting of the stack pointer,
_start_stack, turned into a jump to it), and puts a reading routine at the
bottom of the stack that it makes the program's terminate address (INT 22h
in its PSP): when DOS has ended the program, before the parent runs again,
the routine finds the deepest word that is no longer the pattern and notes
it. STACKUSE.COM (bench/stack/stackuse.S), run after each step, reports the
note, and reads the stack again, which tells a step whose memory something
wrote over after the end (COMMAND.COM 4.00's transient part reloaded there
in little memory); the figure is the end's. That covers
everything that ran on the program's stack: its own calls, what DOS pushes
there on INT 21h and on EXEC's return, its INT 23h and INT 24h handlers as
DOS calls them, hardware interrupts and resident programs that came in
while it ran.

The cases are the test suites' own, run with the measuring copy and a
STACKUSE line after each step's checks, through the suites' PROBE hooks
(tests/README.md): the real-DOS suite in QEMU (FreeDOS with FreeCOM and
4DOS, MS-DOS 4.00; Ctrl-Break while printing and during DIR, a critical
error while writing, the interpreter's ways to end) and the DOSBox suites;
and on FreeDOS one group of the bench's own, with 4DOS as TRANSDIR's parent
(ShellFourDos). The suites judge the copy as they judge the product, so a
run also says whether the program works with the stack it has; a listing of
every step's depth goes into BUILD_DIR/stack_depth.tsv (or the file --table
names). The run fails (exit status 1) where a suite fails, and with
--margin where a system's deepest use leaves less of the stack than that;
CTest runs it so on a few groups (stack_depth_* in tests/CMakeLists.txt).

Usage: bench/stack_depth.py [BUILD_DIR] [--systems freedos,msdos,dosbox]
       [--program IMG --elf ELF] [--table FILE] [--groups G1,G2]
       [--stacks-off] [--margin BYTES] [--limit SECONDS]
The copy is made of TRANSDIR.IMG, the image as linked, which TRANSDIR.COM
is packed from (cmake/pack_com.py): unpacked, the two are one program from
the first instruction after the unpacking on; the unpacker runs before
_start_stack, on the stack that DOS started the program with, not on the
program's own.

BUILD_DIR (default build/) holds TRANSDIR.IMG and TRANSDIR.elf, whose
symbols say where the stack is; --program and --elf name another build of
it, for instance one linked with a deeper stack (-DTRANSLIT_STACK_SIZE=...)
so that a use beyond the product's stack shows whole. --limit is the
real-DOS suite's own (its --limit, CTest's TIMEOUT).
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
if not __package__:  # run as a file: imports start at the project root, as under -m
    sys.path[0] = str(pathlib.Path(__file__).resolve().parents[1])
from tests import texts  # noqa: E402
from tests.dos import run_dos_stand_ins, run_dos_tests  # noqa: E402
from tests.dos.image_symbols import read_symbols  # noqa: E402
from tests.qemu import run_qemu_tests as suite  # noqa: E402
from tools import dos_batch, qemu_session  # noqa: E402

# crt0.S's instruction at _start_stack, MOVL $__stack_top, %ESP, after the
# run-once part has moved (it lay over the stack until then): the jump to
# the filling code takes its place, and the filling code does it.
SET_STACK = bytes.fromhex("66BC")
READER = "STACKUSE.COM"
SKIPPED = 77  # the real-DOS suite's exit status where its image or QEMU is absent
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


def measuring_copy(program, symbols):
    """The program's bytes with the filling code behind them and the jump
    to it at _start_stack. The filling code lies in the memory the program
    lends while a child runs, past the run-once part (in .lent, which
    nothing uses before main): the copy is padded with zeros up to there,
    over the BSS, the stack and the run-once part's place, which the
    start-up code, the move and the filling code write anyway."""
    image = bytearray(program.read_bytes())
    hook = symbols["_start_stack"] - 0x100
    set_stack = SET_STACK + symbols["__stack_top"].to_bytes(4, "little")
    if image[hook:hook + len(set_stack)] != set_stack:
        raise SystemExit(f"{program} has not crt0.S's MOVL $__stack_top, %ESP at "
                         "_start_stack: update bench/stack/stack_fill.S and SET_STACK")
    fill_at = (symbols["__runonce_end"] + 1) & ~1
    fill = assemble(HERE / "stack_fill.S", fill_at,
                    {"BSS_END": symbols["__bss_end"], "STACK_TOP": symbols["__stack_top"],
                     "RESUME": symbols["_start_stack"] + len(set_stack)})
    global ROUTINE_BYTES
    ROUTINE_BYTES = int.from_bytes(fill[-2:], "little")
    if fill_at + len(fill) > symbols["__image_end"]:
        raise SystemExit("the filling code does not fit the lent memory")
    jump = (fill_at - (hook + 0x103)) & 0xFFFF
    image[hook:hook + 3] = bytes([0xE9]) + jump.to_bytes(2, "little")
    padding = bytes(fill_at - 0x100 - len(image))
    return bytes(image) + padding + fill


class Steps:
    """Every step of every session: what ran, and the reading after it."""

    def __init__(self):
        self.rows = []  # (system, group, step, command, reading)
        self._lock = threading.Lock()

    def add(self, system, group, step, command, reading):
        with self._lock:
            self.rows.append((system, group, step, command, reading))


ROUTINE_BYTES = None  # the stack's bottom that the reading routine takes (stack_fill.S)
NOT_ENDED = 65535  # the depth in the note until the program has ended


def parse_reading(text):
    """(depth or None, state, the depth read later or None) from STACKUSE's
    line: no depth where there is none to read, or where the program has
    not ended through its terminate address."""
    if text is None:
        return None, "no reading", None
    words = text.decode("ascii", errors="replace").split()
    if not words or words[0] == "none":
        return None, "no note", None
    depth, later, state = int(words[0]), int(words[1]), " ".join(words[2:])
    if depth == NOT_ENDED:
        return None, "not ended", later
    return depth, state, later


class ShellFourDos(suite.RealDosGroup):
    """A case that the real-DOS suite lacks, run by the bench alone. The
    suite runs TRANSDIR from FreeCOM's or COMMAND.COM's batch files; here
    4DOS is TRANSDIR's parent, the user's shell. At the program's end DOS
    puts the parent's INT 24h handler back before it closes the program's
    files, so a critical error then (the buffered writes to a
    write-protected floppy behind >>) runs the shell's handler, prompt and
    all, on the program's stack: the deepest use found. 4DOS runs a batch
    file of two steps: a listing into a file, and one appended to a file on
    the write-protected B:, whose prompt "A(bort), R(etry), I(gnore),
    F(ail)?" is answered Fail."""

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


class QemuProbe:
    """The real-DOS suite's PROBE (see tests/README.md): a STACKUSE line
    after every step, the reader and a blank reading for each step on A:
    before the boot, the readings after it. A group's steps are written in
    the thread that boots it, in prepare() (ShellFourDos's batch file) and
    build(): before_run takes those of its thread so far."""

    def __init__(self, reader, steps, stacks_off):
        self.reader = reader
        self.steps = steps
        self.stacks_off = stacks_off
        self.local = threading.local()
        self.lock = threading.Lock()
        self.taken = {}  # group: [(n, what the step ran)]

    def written(self):
        if not hasattr(self.local, "steps"):
            self.local.steps = []
        return self.local.steps

    def after_step(self, n, command, redirect, comspec):
        shown = f"{command} {redirect}".rstrip()
        if comspec is not None:
            shown += f"   (COMSPEC={comspec})"
        self.written().append((n, shown))
        # Named as the step names TRANSDIR: by PATH or with a folder (under
        # another switch character, COMMAND.COM 4.00 runs no program named
        # by a path).
        name = "A:\\STACKUSE" if "\\" in command.split()[0] else "STACKUSE"
        return [f"{name} A:\\STACK{n}.TXT"]

    def before_run(self, group, boot):
        written, self.local.steps = self.written(), []
        with self.lock:
            self.taken[group] = written
        for n, _ in written:
            boot.put(BLANK_READING, f"STACK{n}.TXT")
        boot.put(self.reader, READER)
        if boot.system.tools_folder != "A:\\":
            boot.put(self.reader, boot.system.tools_folder[3:] + READER)
        if self.stacks_off:
            config = boot.file("A:\\CONFIG.SYS")
            boot.put(config + dos_batch.dos_lines(["STACKS=0,0"]), "CONFIG.SYS")

    def after_run(self, group, results):
        with self.lock:
            written = self.taken.pop(group)
        for n, shown in written:
            self.steps.add(suite.SYSTEM.title, group.__name__, n, shown,
                           parse_reading(results.file(f"A:\\STACK{n}.TXT")))


def run_qemu(system_key, build, program_copy, reader, steps, groups=(), stacks_off=False,
             limit=None):
    """The real-DOS suite for one system with the measuring copy, and the
    bench's own group: the suite's exit status (0 when every test passed,
    77 when it was skipped). stacks_off: STACKS=0,0 in CONFIG.SYS, so that
    DOS leaves hardware interrupts on the stack they come in on (both
    systems switch them to stacks of their own by default)."""
    suite.PROBE = QemuProbe(reader, steps, stacks_off)
    os.environ["TRANSDIR_COM"] = str(program_copy)
    argv = ["run_qemu_tests.py", system_key, str(build)]
    if limit is not None:
        argv += ["--limit", str(limit)]
    try:
        return suite.main(suite.subject_modules() + [sys.modules[__name__]], argv + list(groups))
    finally:
        suite.PROBE = None
        del os.environ["TRANSDIR_COM"]


class DosboxProbe:
    """The DOSBox suites' PROBE (see tests/README.md): STACKUSE.COM on the
    drive and a STACKUSE line after every step, the readings after the
    session."""

    def __init__(self, reader, steps):
        self.reader = reader
        self.steps = steps
        self.written = {}  # session: [(n, command)]

    # Groups whose stack use is the test's own doing, not the program's.
    LEFT_OUT = {"StackTaken"}  # ERRTO's /W: takes the caller's stack on purpose

    def after_step(self, session, n, command):
        if session.name in self.LEFT_OUT:
            return []
        shutil.copy(self.reader, session.drive / READER)
        (session.work / f"STACK{n}.TXT").write_bytes(BLANK_READING)
        self.written.setdefault(session, []).append((n, command))
        return [f"C:\\STACKUSE STACK{n}.TXT"]

    def after_run(self, session):
        for n, command in self.written.pop(session, []):
            self.steps.add("DOSBox", session.name, n, command,
                           parse_reading(session.file(f"STACK{n}.TXT")))


def run_dosbox(build, elf, program_copy, reader, steps):
    """The DOSBox suites (DOSBox's shell and DIR, the stand-ins) with the
    measuring copy: 0 when every test passed, else 1."""
    with tempfile.TemporaryDirectory() as view:
        # A build folder as the suites read it, with the measuring copy.
        view = pathlib.Path(view)
        shutil.copy(program_copy, view / "TRANSDIR.COM")
        # The image's symbols, which the suites read, are the measured
        # program's: its held memory follows from its stack.
        (view / "TRANSDIR.elf").symlink_to(elf)
        (view / "tests").symlink_to(build / "tests")
        run_dos_tests.BUILD = view
        texts.use(build)
        run_dos_tests.PROBE = DosboxProbe(reader, steps)
        try:
            loader = unittest.TestLoader()
            tests = unittest.TestSuite([loader.loadTestsFromModule(run_dos_tests),
                                        loader.loadTestsFromModule(run_dos_stand_ins)])
            return 0 if unittest.TextTestRunner(verbosity=1).run(tests).wasSuccessful() else 1
        finally:
            run_dos_tests.PROBE = None
            run_dos_tests.BUILD = None


def report(steps, symbols, table, verdicts, margin=None):
    """Prints the figures of each system; what fails the run: a suite that
    failed, and with a margin, a system with no reading or whose deepest
    reading leaves less than margin bytes of the stack."""
    stack = symbols["__stack_top"] - symbols["__bss_end"]
    with open(table, "w", encoding="utf-8") as out:
        for system, group, n, command, (depth, state, later) in sorted(steps.rows, key=str):
            out.write(f"{system}\t{group}\t{n}\t{'-' if depth is None else depth}\t{state}"
                      f"\t{'-' if later is None else later}\t{command}\n")
    print(f"stack: {stack} bytes in this build (STACK_SIZE); every step in {table}")
    problems = []
    for system, code in verdicts.items():
        if code == SKIPPED:
            print(f"{system}: skipped (see above)")
            continue
        rows = [row for row in steps.rows if row[0] == system]
        read = [row for row in rows if row[4][0] is not None]
        doubtful = [row for row in read if row[4][1] not in ("free", "self")]
        written_over = [row for row in read if row[4][2] != row[4][0]]
        unread = len(rows) - len(read)
        deepest = max(read, key=lambda row: row[4][0]) if read else None
        verdict = "suite passed" if code == 0 else "SUITE FAILED"
        if code != 0:
            problems.append(f"{system}: the suite failed with the measuring copy")
        if deepest is None:
            print(f"{system}: no reading of {len(rows)} steps ({verdict})")
            if margin is not None:
                problems.append(f"{system}: no step was read")
            continue
        depth = deepest[4][0]
        print(f"{system}: deepest {depth} bytes, {stack - depth} to spare, in "
              f"{deepest[1]} step {deepest[2]}: {deepest[3]} "
              f"({len(read)} steps read, {unread} not, {len(doubtful)} with the block "
              f"taken since, {len(written_over)} written over after the end; {verdict})")
        for row in written_over:
            print(f"  written over after the end: {row[1]} step {row[2]}, {row[4][0]} bytes "
                  f"at the end, {row[4][2]} later")
        by_group = {}
        for row in read:
            by_group[row[1]] = max(by_group.get(row[1], 0), row[4][0])
        print("  by group: " + ", ".join(f"{group} {depth}"
                                         for group, depth in sorted(by_group.items())))
        if depth >= stack - ROUTINE_BYTES:
            print(f"  the whole stack was used (the copy's reading routine takes its lowest "
                  f"{ROUTINE_BYTES} bytes): link a copy with a deeper one to see how deep")
        if margin is not None and stack - depth < margin:
            problems.append(f"{system}: {deepest[1]} step {deepest[2]} used {depth} of the "
                            f"stack's {stack} bytes, leaving {stack - depth}, less than the "
                            f"{margin} that STACK_SIZE is to keep beyond the deepest use "
                            "measured (com.ld)")
    for problem in problems:
        print(f"FAILED: {problem}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=str(ROOT / "build"))
    parser.add_argument("--systems", default="freedos,msdos,dosbox")
    parser.add_argument("--program", help="the image of TRANSDIR.COM to measure "
                                          "(BUILD_DIR/TRANSDIR.IMG)")
    parser.add_argument("--elf", help="its ELF image (for the stack's place)")
    parser.add_argument("--table", help="where every step's reading goes "
                                            "(BUILD_DIR/stack_depth.tsv)")
    parser.add_argument("--stacks-off", action="store_true",
                        help="STACKS=0,0 on the real DOS systems: hardware interrupts on "
                             "the stack they interrupt")
    parser.add_argument("--groups", default="",
                        help="only these groups of the real-DOS suite, comma-separated")
    parser.add_argument("--margin", type=int,
                        help="fail unless each system's deepest use leaves this many bytes "
                             "of the stack")
    parser.add_argument("--limit", type=float,
                        help="the real-DOS suite's time limit on each system (its --limit)")
    arguments = parser.parse_args()
    build = pathlib.Path(arguments.build).resolve()
    table = arguments.table or build / "stack_depth.tsv"
    program = pathlib.Path(arguments.program or build / "TRANSDIR.IMG").resolve()
    elf = pathlib.Path(arguments.elf or build / "TRANSDIR.elf").resolve()
    symbols = read_symbols(elf)
    laid_out = symbols["__stack_top"] - symbols["__bss_end"]
    if symbols.get("STACK_SIZE") != laid_out:
        # A STACK_SIZE given to ld after com.ld changes the symbol only.
        raise SystemExit(f"{elf}: STACK_SIZE is {symbols.get('STACK_SIZE')} but the stack "
                         f"laid out is {laid_out} bytes")

    steps = Steps()
    verdicts = {}  # system: the exit status of its suites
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
                                                        groups, arguments.stacks_off,
                                                        arguments.limit)
    problems = report(steps, symbols, table, verdicts, arguments.margin)
    if problems:
        return 1
    return SKIPPED if all(code == SKIPPED for code in verdicts.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
