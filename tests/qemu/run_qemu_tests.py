#!/usr/bin/env python3
"""TRANSDIR.COM end to end on real DOS systems booted from their floppies in
QEMU, each with its own interpreter and its own DIR: FreeDOS with FreeCOM
(and 4DOS), MS-DOS 4.00 with its COMMAND.COM.

Usage: python3 -m tests.qemu.run_qemu_tests SYSTEM BUILD_DIR [--limit SECONDS]
       [unittest arguments]
SYSTEM is freedos or msdos; unittest arguments may name groups. The program
is BUILD_DIR/TRANSDIR.COM, or the file TRANSDIR_COM names. The image comes
from TRANSLIT_FREEDOS_IMAGE or TRANSLIT_MSDOS_IMAGE, else from ../shared
beside the project; without it, or without qemu and mtools, the suite is
skipped (exit code 77).

Each group of cases is one boot: its batch file runs every step and leaves
its results on the disks, checked here afterwards. The groups boot side by
side, TRANSLIT_QEMU_JOBS at a time (one for each processor, at most 4, by
default), each on its own copies of the disks. Every listing the program
prints is compared with the tests' own model applied to what the same
interpreter's DIR printed for the same argument on the same boot.

Every boot has a time limit; a boot that outlives it fails its group, with
a picture of the screen in BUILD_DIR/qemu-screens. --limit is the suite's
own limit (CTest's TIMEOUT): the groups' limits must add up to less, so that
even groups hanging one after the other fail within it.
"""
import concurrent.futures
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from tests import listing_model, texts
from tests.dos import failed_calls
from tests.dos.failed_calls import parse_record
from tools import dos_batch, full_disk, qemu_session
from tools.qemu_session import FREEDOS, MSDOS4, Key, Span

# The characters TRANSDIR refuses in its argument, because an interpreter
# would not hand them to DIR as they are (see the table in the README):
# '%' FreeCOM and 4DOS expand %NAME% inside /C and 4DOS also %1 and %X,
# while DOSBox's shell expands nothing, so no doubling suits all three;
# '^' is 4DOS's command separator; '`' is 4DOS's quote character.
REFUSED = ["%", "^", "`"]

ERRTO = "A:\\ERRTO.COM"
SKIP_EXIT_CODE = 77
# Time for the checks and the set-up of the disks, beyond the boots.
SUITE_MARGIN_SECONDS = 60
BUILD = None
SYSTEM = None  # the DosSystem under test
# What a benchmark adds to each step of TRANSDIR and to each boot, and reads
# back after it (bench/stack_depth.py's reading of the stack); None in the
# suite's own runs. See tests/README.md.
PROBE = None

OLD_LISTING = b"an old CATALOG.TMP of the user's\r\n"
EARLIER_TEXT = b"a line the file held before\r\n"

# The folder the cases name. MS-DOS 4.00 upper-cases a name it is given by
# the rules of code page 437 (its COUNTRY.SYS has no 866): that turns
# Б В Г Д Е Ж З И Й К Л М Н С У Ф Х Ц Ч Ш into other bytes, and only
# А О П Р Т Щ Ъ Ы Ь Э Ю Я stay. So the name typed is made of those, and one
# case types the others (АРХИВ): FreeDOS, with COUNTRY=007,866, finds it.
WORK = "B:\\ПАРТА"
WORK_FOLDER = [
    "ПАРТА/ОТЧЕТ.ТХТ",
    ("ПАРТА/ОПИСЬ.ДОК", b"0123456789"),
    ("ПАРТА/ПИСЬМО.ТХТ", b"hello"),
    "ПАРТА/ЖУРНАЛ.DOC",
    "ПАРТА/ЯЩИК.ТАР",
    "ПАРТА/README.TXT",
    "ПАРТА/ПАПКА/",
    "ПАРТА/АРХИВ/СТАРОЕ.БАК",
]


def transdir_program():
    """The program under test: TRANSDIR_COM from the environment (for a
    build not yet in the tree), else BUILD_DIR/TRANSDIR.COM."""
    named = os.environ.get("TRANSDIR_COM")
    return pathlib.Path(named) if named else BUILD / "TRANSDIR.COM"


def batch_text(argument):
    """The argument as a batch line must spell it: the batch file itself
    turns %% into %."""
    return argument.replace("%", "%%")


def non_blank_lines(text):
    """The lines of a listing without its blank ones and line ends: FreeCOM
    places blank lines differently on a device and in a file."""
    return [line.rstrip(b"\r") for line in text.split(b"\n") if line.strip(b"\r ")]


def path_entry(folder):
    """A folder as PATH names it: without its closing backslash, but for a
    root."""
    return folder if folder.endswith(":\\") else folder.rstrip("\\")


def listed_folder(listing):
    """The folder a DIR listing names in its "Directory of" line."""
    for line in non_blank_lines(listing):
        if b"Directory of" in line:
            return line.split()[-1]
    return None


class Script:
    """One boot's batch file, built step by step. Step n runs TRANSDIR once,
    keeping its standard output in A:\\OUTn.TXT, and flags its errorlevel
    and a CATALOG.TMP left behind in the current folder in A:\\ (see
    tools/dos_batch.py); the console (COM1, the serial file) is marked at
    the start of each step and of its reference run."""

    def __init__(self, console_on_com1=True):
        self.lines = ["CTTY COM1"] if console_on_com1 else []
        self.steps = 0

    def add(self, *lines):
        self.lines += lines

    def transdir(self, argument=None, output=None, comspec=None, errors_to_file=False,
                 program="A:\\TRANSDIR", errto_options=""):
        """Runs TRANSDIR with argument (as the program is to see it);
        output: the redirection, "> A:\\OUTn.TXT" unless given; comspec: the
        interpreter for this step alone. FreeCOM reads its own messages
        from the file COMSPEC names, and its COPY waits at the console for
        another name when that is not FreeCOM: the step puts it back.
        errors_to_file: run it by ERRTO with its handle 2 in A:\\ERRn.TXT,
        where the console is not COM1, with ERRTO's errto_options (each
        after a blank). program: how the batch names it."""
        self.steps += 1
        n = self.steps
        if errors_to_file:
            program = f"{ERRTO} A:\\ERR{n}.TXT{errto_options} A:\\TRANSDIR.COM"
        command = program + (" " + batch_text(argument) if argument is not None else "")
        redirect = f"> A:\\OUT{n}.TXT" if output is None else output.format(n=n)
        self.add(f"ECHO ==STEP {n}==")
        if comspec is not None:
            self.add(f"SET COMSPEC={comspec}")
        self.add(f"{command} {redirect}".rstrip(), *dos_batch.step_flags(n, "A:\\"))
        if PROBE is not None:
            self.add(*PROBE.after_step(n, command, redirect, comspec))
        if comspec is not None:
            self.add(f"SET COMSPEC={SYSTEM.interpreter}")
        return n

    def reference(self, n, dir_command):
        """The interpreter's own DIR for step n into A:\\RAWn.TXT (or to the
        console, when dir_command has no redirection of its own)."""
        self.add(f"ECHO ==RAW {n}==", dir_command.format(n=n))


class Results:
    """What one boot left on its disks, its console and its printer."""

    def __init__(self, boot):
        self.boot = boot
        self.console = boot.serial()

    def file(self, name):
        return self.boot.file(name)

    def out(self, n):
        return self.file(f"A:\\OUT{n}.TXT")

    def raw(self, n):
        return self.file(f"A:\\RAW{n}.TXT")

    def failed(self, n):
        """True when step n's errorlevel was 1 or more."""
        return dos_batch.errorlevel(self.file(f"A:\\EL{n}.TXT")) >= 1

    def left_catalog(self, n):
        return dos_batch.raised(self.file(f"A:\\LEFT{n}.TXT"))

    def errors(self, n):
        """What step n wrote on handle 2, when ERRTO caught it."""
        return self.file(f"A:\\ERR{n}.TXT")

    def console_of(self, n, part="STEP"):
        """What the console showed during step n (part "STEP") or during
        its reference run (part "RAW")."""
        start = self.console.find(f"=={part} {n}==".encode())
        if start < 0:
            return b""
        start = self.console.find(b"\n", start) + 1
        ends = [self.console.find(marker, start) for marker in (b"==STEP ", b"==RAW ")]
        ends = [end for end in ends if end >= 0]
        return self.console[start:min(ends)] if ends else self.console[start:]


def b_drive_options(kind, disk):
    """QEMU's options for drive B: other than a plain writable disk."""
    if kind == "write_protected":
        return ["-drive", f"file={disk},format=raw,if=floppy,index=1,readonly=on"]
    if kind == "empty":  # a drive with no diskette in it
        return ["-drive", "if=floppy,index=1"]
    return []


class GroupHung(AssertionError):
    """A group's boot outlived its time limit."""


class RealDosGroup(unittest.TestCase):
    """A group of cases sharing one boot. A group names its B: disk's
    entries and kind ("disk", "write_protected" or "empty"), the files it
    puts on A: (a_files: bytes; built_files: paths under BUILD_DIR; and
    prepare(boot) for more), lines for CONFIG.SYS, its QEMU options,
    whether the console is COM1, the keys to press (qemu_session.Key), its
    time limit, the systems it is left out on and why, and writes its steps
    in build(script). boot() makes the boot; setUpClass takes its results."""

    disk_entries = WORK_FOLDER
    b_drive = "disk"
    a_files = {}
    built_files = {}
    config_lines = ()
    qemu_options = ()
    console_on_com1 = True
    keys = ()
    timeout = 90  # a hang fails the group then, with a picture of the screen
    left_out = {}  # system: why the group cannot apply there
    boot_results = None
    pending_boot = None  # a future of boot(), when the suite boots ahead

    @classmethod
    def build(cls, script):
        raise NotImplementedError

    @classmethod
    def prepare(cls, boot):
        """Anything more to put on A: before the boot."""

    @classmethod
    def make_b_disk(cls, path):
        """Drive B:'s disk at path, from disk_entries."""
        return qemu_session.make_disk(path, cls.disk_entries)

    @classmethod
    def applies(cls):
        return cls is not RealDosGroup and SYSTEM not in cls.left_out

    @classmethod
    def boot(cls):
        """Boots the group's batch file once; its Results."""
        scratch = pathlib.Path(tempfile.mkdtemp(prefix="qemu-b-"))
        try:
            disk = cls.make_b_disk(scratch / "B.IMG")
            plain_b = cls.b_drive == "disk"
            boot = qemu_session.Boot(
                SYSTEM, disk if plain_b else None,
                qemu_options=[*b_drive_options(cls.b_drive, disk), *cls.qemu_options])
            boot.put(transdir_program(), "TRANSDIR.COM")
            for name, content in cls.a_files.items():
                boot.put(content, name)
            for name, built in cls.built_files.items():
                if not (BUILD / built).is_file():
                    raise FileNotFoundError(f"{BUILD / built} is missing: build the project first")
                boot.put(BUILD / built, name)
            cls.prepare(boot)
            if cls.config_lines:
                config = boot.file("A:\\CONFIG.SYS")
                boot.put(config + dos_batch.dos_lines(cls.config_lines), "CONFIG.SYS")
            script = Script(cls.console_on_com1)
            cls.build(script)
            if PROBE is not None:
                PROBE.before_run(cls, boot)
            try:
                seconds = boot.run(script.lines, timeout=cls.timeout, keys=list(cls.keys))
            except qemu_session.SessionTimeout as timeout:
                raise GroupHung(cls.hung(timeout, boot)) from None
            print(f"{cls.__name__}: the boot took {seconds:.1f} s", file=sys.stderr)
            if cls.b_drive == "write_protected":
                # QEMU had it read-only; read back from the disk as it was.
                boot.disk_b = boot.dir / "B.IMG"
                shutil.copyfile(disk, boot.disk_b)
            results = Results(boot)
            if PROBE is not None:
                PROBE.after_run(cls, results)
            return results
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    @classmethod
    def hung(cls, timeout, boot):
        """The failure of a group that hung: its name, its limit, where the
        picture of its screen is."""
        screens = BUILD / "qemu-screens"
        screens.mkdir(exist_ok=True)
        picture = screens / f"{SYSTEM.key}-{cls.__name__}{timeout.picture.suffix.lower()}"
        shutil.copyfile(timeout.picture, picture)
        message = (f"{cls.__name__} on {SYSTEM.title} hung: no end within {timeout.seconds} s; "
                   f"its screen: {picture}; its disks: {boot.dir}")
        print(message, file=sys.stderr)
        return message

    @classmethod
    def setUpClass(cls):
        if cls is RealDosGroup:
            raise unittest.SkipTest("the base of the groups")
        if SYSTEM in cls.left_out:
            raise unittest.SkipTest(f"not on {SYSTEM.title}: {cls.left_out[SYSTEM]}")
        pending = cls.pending_boot
        cls.boot_results = pending.result() if pending is not None else cls.boot()

    @classmethod
    def tearDownClass(cls):
        if cls.boot_results is not None:
            cls.boot_results.boot.close()

    # Checks shared by the groups.

    @property
    def r(self):
        return self.boot_results

    def assertSucceeded(self, n):
        self.assertFalse(self.r.failed(n), f"step {n}: errorlevel 1 or more")
        self.assertFalse(self.r.left_catalog(n), f"step {n}: CATALOG.TMP left behind")

    def assertListing(self, printed, raw, on_the_console=False):
        """printed is what the model makes of raw, the interpreter's own
        listing, line by line without blank lines: FreeCOM places those
        differently on a device and in a file, and even in a file under
        /C and in a batch file. on_the_console: printed went to the console
        and raw into a file; the console turns a tab into blanks up to the
        next eighth column (MS-DOS 4.00's DIR /W writes tabs)."""
        self.assertIsNotNone(printed, "no output file")
        self.assertIsNotNone(raw, "no reference listing")
        self.assertTrue(non_blank_lines(raw), "the reference listing is empty")
        expected = non_blank_lines(listing_model.printed(raw))
        if on_the_console:
            expected = [line.expandtabs(8) for line in expected]
        self.assertEqual(non_blank_lines(printed), expected)

    def assertRefused(self, n):
        """Failure: errorlevel 1, one "TRANSDIR: " line on the console
        (handle 2), nothing on standard output."""
        self.assertTrue(self.r.failed(n), f"step {n}: errorlevel 0")
        self.assertEqual(self.r.out(n), b"", f"step {n}: standard output not empty")
        lines = non_blank_lines(self.r.console_of(n))
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith(b"TRANSDIR: "), lines)

    def assertKeysPressed(self):
        unpressed = self.r.boot.unpressed_keys
        self.assertEqual(unpressed, [], "the screen never showed what these keys wait for")


class OutputTargets(RealDosGroup):
    """Standard output a file, a file appended to, a pipe, NUL, the console,
    the printer: the interpreter TRANSDIR runs must never write the listing
    there. And the program found by PATH, as a user installs it: copied into
    the system's own folder of tools (A:\\DOS on MS-DOS). Across these runs
    DOS's file table keeps its free entries: TRANSDIR hands the interpreter
    NUL by writing its own handle table, and DOS's counts of the handles
    that refer to each file must come out as they were."""

    a_files = {"APPEND.TXT": EARLIER_TEXT}
    built_files = {"HANDLES.COM": "tests/HANDLES.COM", "ERRTO.COM": "tests/ERRTO.COM"}

    @classmethod
    def prepare(cls, boot):
        boot.put(transdir_program(), SYSTEM.tools_folder[3:] + "TRANSDIR.COM")
        boot.make_folder("RUN")

    @classmethod
    def build(cls, s):
        cls.to_file = s.transdir(WORK)
        s.reference(cls.to_file, f"DIR {WORK} > A:\\RAW{{n}}.TXT")
        # After a first run, so that whatever the system opens once for
        # good at its first EXEC is open on both counts.
        s.add("A:\\HANDLES A:\\FREE0.TXT")
        cls.appended = s.transdir(WORK, ">> A:\\APPEND.TXT")
        # FIND /V with a string no line holds copies its input: a pipe's
        # reader of the system's own.
        cls.piped = s.transdir(WORK, f'| {SYSTEM.tools_folder}FIND /V "@@@" > A:\\OUT{{n}}.TXT')
        cls.to_nul = s.transdir(WORK, "> NUL")
        cls.to_console = s.transdir(WORK, "")
        s.reference(cls.to_console, f"DIR {WORK}")
        cls.to_printer = s.transdir(WORK, "> PRN")
        # From a folder without it, so that only PATH finds it.
        s.add("CD \\RUN", f"SET PATH={path_entry(SYSTEM.tools_folder)}")
        cls.by_path = s.transdir(WORK, program="TRANSDIR")
        s.add("CD \\")
        # As on a DOS that lets NUL be open only once at a time (ERRTO's /O).
        cls.one_nul = s.transdir(WORK, errors_to_file=True, errto_options=" /O")
        s.add("A:\\HANDLES A:\\FREE1.TXT")

    def test_into_a_file(self):
        self.assertSucceeded(self.to_file)
        self.assertListing(self.r.out(self.to_file), self.r.raw(self.to_file))

    def test_appended_to_a_file(self):
        self.assertSucceeded(self.appended)
        appended = self.r.file("A:\\APPEND.TXT")
        self.assertTrue(appended.startswith(EARLIER_TEXT), appended[:80])
        self.assertListing(appended[len(EARLIER_TEXT):], self.r.raw(self.to_file))

    def test_through_a_pipe(self):
        self.assertSucceeded(self.piped)
        self.assertListing(self.r.out(self.piped), self.r.raw(self.to_file))

    def test_into_nul(self):
        self.assertSucceeded(self.to_nul)
        self.assertEqual(non_blank_lines(self.r.console_of(self.to_nul)), [])

    def test_on_the_console(self):
        self.assertSucceeded(self.to_console)
        self.assertListing(self.r.console_of(self.to_console),
                           self.r.console_of(self.to_console, "RAW"))

    def test_on_the_printer(self):
        self.assertSucceeded(self.to_printer)
        self.assertListing(self.r.boot.printed(), self.r.raw(self.to_file))

    def test_found_by_path(self):
        self.assertSucceeded(self.by_path)
        self.assertListing(self.r.out(self.by_path), self.r.raw(self.to_file))

    def test_nul_opened_once_at_a_time_is_enough(self):
        self.assertSucceeded(self.one_nul)
        self.assertEqual(self.r.errors(self.one_nul), b"")
        self.assertListing(self.r.out(self.one_nul), self.r.raw(self.to_file))

    def test_file_table_keeps_its_free_entries(self):
        before, after = self.r.file("A:\\FREE0.TXT"), self.r.file("A:\\FREE1.TXT")
        self.assertIsNotNone(before, "HANDLES did not count")
        self.assertGreater(int(before), 0)
        self.assertEqual(before, after, "free entries of DOS's file table before and after seven runs")


BIG_FILES = 1700  # over 64 KB of listing on both systems


class Arguments(RealDosGroup):
    """What DIR is asked: a listing over 64 KB, Cyrillic paths and
    wildcards, switches in quotes, none at all, a path that is not there."""

    disk_entries = WORK_FOLDER + [f"BIG/ФАЙЛ{i:04d}.ТХТ" for i in range(BIG_FILES)]
    timeout = 150

    # name: (argument TRANSDIR sees, DIR's own argument for the reference)
    CASES = {
        "cyrillic_path": (WORK, WORK),
        "cyrillic_wildcard": (f"{WORK}\\О*.*", f"{WORK}\\О*.*"),
        "cyrillic_extension": (f"{WORK}\\*.ТАР", f"{WORK}\\*.ТАР"),
        # MS-DOS 4.00 finds no АРХИВ (see WORK): DIR says "File not found"
        # on handle 2 and lists only its header, and so does TRANSDIR.
        "letters_code_page_437_changes": (f"{WORK}\\АРХИВ", f"{WORK}\\АРХИВ"),
        "quoted_with_switches": (f'"{WORK} /W"', f"{WORK} /W"),
        "missing_path": ("B:\\НЕТУ\\*.*", "B:\\НЕТУ\\*.*"),
        "missing_file": (f"{WORK}\\НЕТ.ТХТ", f"{WORK}\\НЕТ.ТХТ"),
    }
    # MS-DOS 4.00's DIR has no /B or /O (they came with DOS 5).
    FREEDOS_CASES = {
        "switches_first": (f'"/B /ON {WORK}"', f"/B /ON {WORK}"),
    }
    # Cases that may list the current folder, run there: DIR's own for the
    # same argument writes into a CATALOG.TMP there too, so that both list
    # the same files, and nothing with a size is written on that drive in
    # between (the second prints on the console). A switch before the path
    # makes MS-DOS 4.00's DIR look for the path on the current drive, and
    # list the current folder where it is not there (its own doing: typed
    # so at the prompt it does the same); FreeDOS's DIR lists the path.
    IN_THE_FOLDER = {  # name: (folder, argument, DIR's argument, output)
        "no_argument": (WORK, None, "", None),
        "switch_before_the_path": ("A:\\STILL", f'"/W {WORK}"', f"/W {WORK}", ""),
    }
    FOLDER_LISTED = {
        "no_argument": {FREEDOS: b"B:\\PARTA", MSDOS4: b"B:\\PARTA"},
        "switch_before_the_path": {FREEDOS: b"B:\\PARTA", MSDOS4: b"A:\\STILL"},
    }

    @classmethod
    def prepare(cls, boot):
        boot.make_folder("STILL")

    @classmethod
    def build(cls, s):
        # DIR of the big folder takes seconds: it is listed once each way.
        cls.big = s.transdir("B:\\BIG")
        s.reference(cls.big, "DIR B:\\BIG > A:\\RAW{n}.TXT")
        cls.case_steps = {}
        cases = dict(cls.CASES, **(cls.FREEDOS_CASES if SYSTEM is FREEDOS else {}))
        for name, (argument, dir_argument) in cases.items():
            n = s.transdir(argument)
            s.reference(n, f"DIR {dir_argument} > A:\\RAW{{n}}.TXT")
            cls.case_steps[name] = n
        for name, (folder, argument, dir_argument, output) in cls.IN_THE_FOLDER.items():
            s.add(folder[:2], "CD " + folder[2:])
            n = cls.case_steps[name] = s.transdir(argument, output)
            s.reference(n, f"DIR {dir_argument}".rstrip() + " > CATALOG.TMP")
            s.add(f"COPY CATALOG.TMP A:\\RAW{n}.TXT > NUL", "DEL CATALOG.TMP", "CD \\", "A:")

    def on_the_console(self, name):
        return name in self.IN_THE_FOLDER and self.IN_THE_FOLDER[name][3] == ""

    def printed(self, name):
        """What TRANSDIR printed for a case: its file, or the console."""
        n = self.case_steps[name]
        return self.r.console_of(n) if self.on_the_console(name) else self.r.out(n)

    def test_listing_over_64_kb(self):
        raw = self.r.raw(self.big)
        self.assertGreater(len(raw), 65536)
        self.assertSucceeded(self.big)
        self.assertListing(self.r.out(self.big), raw)

    def test_arguments(self):
        for name, n in self.case_steps.items():
            with self.subTest(name):
                self.assertSucceeded(n)
                self.assertListing(self.printed(name), self.r.raw(n), self.on_the_console(name))

    def test_folder_listed(self):
        for name, listed in self.FOLDER_LISTED.items():
            with self.subTest(name):
                self.assertEqual(listed_folder(self.printed(name)), listed[SYSTEM])

    def test_cyrillic_folder_found_as_the_system_upper_cases(self):
        listing = self.r.out(self.case_steps["letters_code_page_437_changes"])
        self.assertEqual(b"STAROE" in listing, SYSTEM is FREEDOS, listing)


STANDIN = "A:\\STANDIN.COM"
ENDWAY = "A:\\ENDWAY.COM"
TEST_PROGRAMS = {"STANDIN.COM": "tests/STANDIN.COM", "ENDWAY.COM": "tests/ENDWAY.COM",
                 "ERRTO.COM": "tests/ERRTO.COM"}


def sample_listing(files, folders=2):
    """A listing as DIR writes one on a Russian machine: a Cyrillic header,
    folders with the "<ПАПКА>" marker, files with Cyrillic names; about 40
    bytes a file. For the stand-ins, which copy it as DIR's output."""
    lines = [" Том в устройстве B имеет метку RUSSIAN",
             " Серийный номер тома: 0866-A000", " Содержимое папки B:\\РАБОТА", ""]
    lines += [f"ПАПКА{i:03d}     <ПАПКА>  01.01.00 12:00" for i in range(folders)]
    lines += [f"ФАЙЛ{i:04d} ТХТ {i:9d} 01.01.00 12:00" for i in range(files)]
    lines += [f"{files:10d} файл(ов) {files * 7:12d} байт",
              f"{folders:10d} папок     1 213 952 байт свободно"]
    return dos_batch.dos_lines(lines)


SWITCH_LISTING = sample_listing(3)


class Interpreter(RealDosGroup):
    """The interpreter TRANSDIR runs: none to run, which is a failure that
    leaves everything as it was; and the tail it is given, which starts
    with DOS's switch character (INT 21h AX=3701h sets it, SWITCHAR.COM
    here; both systems take it): STANDIN, as the interpreter, keeps the tail
    in TAIL.TXT. FreeCOM takes its switches with that character: it lists
    under "-" too. While the switch character is "-", MS-DOS 4.00's
    COMMAND.COM runs no program named by a path ("Cannot execute A:/\\X"):
    the steps name TRANSDIR and SWITCHAR without one, from A:\\."""

    a_files = {"CATALOG.TMP": OLD_LISTING, "LISTING.TXT": SWITCH_LISTING}
    built_files = dict(TEST_PROGRAMS, **{"SWITCHAR.COM": "tests/SWITCHAR.COM"})

    CASES = {"comspec_unset": "", "comspec_names_no_file": "A:\\NOSUCH.COM"}
    # MS-DOS 4.00's COMMAND.COM takes /C only, whatever the switch character:
    # given "-c" it stays, an interpreter reading NUL for ever, and so would
    # TRANSDIR under it. Not run there.
    REAL_INTERPRETER_UNDER_DASH = {FREEDOS: True, MSDOS4: False}

    @classmethod
    def build(cls, s):
        cls.case_steps = {}
        for name, comspec in cls.CASES.items():
            n = s.transdir(WORK, comspec=comspec)
            s.add(f"COPY A:\\CATALOG.TMP A:\\KEPT{n}.TXT > NUL")
            cls.case_steps[name] = n
        s.add("DEL A:\\CATALOG.TMP")
        cls.switch_steps = {}
        cls.under_dash = None
        for character in "-/":
            s.add(f"SWITCHAR {character} > A:\\SWITCH{len(cls.switch_steps)}.TXT")
            n = s.transdir(WORK, comspec=STANDIN, program="TRANSDIR")
            s.add(f"COPY TAIL.TXT TAIL{n}.TXT > NUL", f"COPY HANDLES.TXT HAND{n}.TXT > NUL",
                  f"COPY WROTE.TXT WROTE{n}.TXT > NUL")
            cls.switch_steps[character] = n
            if character == "-" and cls.REAL_INTERPRETER_UNDER_DASH[SYSTEM]:
                cls.under_dash = s.transdir(WORK, program="TRANSDIR")
        if cls.under_dash is not None:
            s.reference(cls.under_dash, f"DIR {WORK} > A:\\RAW{{n}}.TXT")
        # Started with ESP's upper half set (ERRTO's /S), which DOS does not
        # promise clear; ERRTO records ESP at the program's calls.
        # SWITCHAR.COM, which leaves ESP alone, shows that the system hands
        # the upper half on.
        s.add(f"SET COMSPEC={STANDIN}",
              f"{ERRTO} ESPE.TXT /S /N:ESP.TXT A:\\TRANSDIR.COM {WORK} > ESPOUT.TXT",
              f"SET COMSPEC={SYSTEM.interpreter}",
              f"{ERRTO} CTLE.TXT /S /N:ESPCTL.TXT A:\\SWITCHAR.COM /")

    def test_refused_without_touching_catalog(self):
        for name, n in self.case_steps.items():
            with self.subTest(name):
                self.assertRefused(n)
                self.assertEqual(self.r.file(f"A:\\KEPT{n}.TXT"), OLD_LISTING)

    def test_tail_starts_with_the_switch_character(self):
        for number, (character, n) in enumerate(self.switch_steps.items()):
            with self.subTest(character):
                self.assertEqual(self.r.file(f"A:\\SWITCH{number}.TXT"), character.encode(),
                                 "DOS did not take the switch character")
                self.assertSucceeded(n)
                self.assertListing(self.r.out(n), SWITCH_LISTING)
                tail = f"{character}c DIR {WORK} > CATALOG.TMP".encode("cp866")
                self.assertEqual(self.r.file(f"A:\\TAIL{n}.TXT"), tail)

    def test_interpreter_gets_nul_as_its_standard_input_and_output(self):
        # STANDIN's HANDLES.TXT: INT 21h AX=4400h's device information of
        # handles 0 and 1; bit 7 a device, bit 2 NUL.
        for character, n in self.switch_steps.items():
            with self.subTest(character):
                handles = self.r.file(f"A:\\HAND{n}.TXT")
                self.assertIsNotNone(handles, "the stand-in did not run")
                self.assertEqual([h & 0x84 for h in struct.unpack("<2H", handles)], [0x84, 0x84],
                                 handles.hex())

    def test_interpreter_s_standard_output_takes_writes(self):
        # STANDIN's WROTE.TXT: AX after writing one byte to handle 1, and 1
        # where DOS refused it. Both systems refuse a write to a NUL opened
        # for reading only (access denied); an interpreter whose standard
        # output refuses writes fails where it writes outside its
        # redirection.
        for character, n in self.switch_steps.items():
            with self.subTest(character):
                wrote = self.r.file(f"A:\\WROTE{n}.TXT")
                self.assertIsNotNone(wrote, "the stand-in did not run")
                self.assertEqual(struct.unpack("<2H", wrote), (1, 0),
                                 "the byte written (1) and not refused (0)")

    def test_started_with_esp_upper_half_set_the_program_clears_it_before_any_call(self):
        control = parse_record(self.r.file("A:\\ESPCTL.TXT"))
        self.assertEqual(control.first_esp >> 16, 1, "ESP's upper half did not reach the program")
        record = parse_record(self.r.file("A:\\ESP.TXT"))
        self.assertEqual(record.exit_code, 0, self.r.file("A:\\ESPE.TXT"))
        self.assertListing(self.r.file("A:\\ESPOUT.TXT"), SWITCH_LISTING)
        self.assertEqual(record.first_esp >> 16, 0, f"ESP {record.first_esp:08X}h at the first call")
        self.assertEqual(record.esp_upper_halves, 0, "ESP's upper half set at a later call")

    def test_real_interpreter_under_another_switch_character(self):
        if self.under_dash is None:
            self.skipTest(f"{SYSTEM.title}'s interpreter takes /C only")
        self.assertSucceeded(self.under_dash)
        self.assertListing(self.r.out(self.under_dash), self.r.raw(self.under_dash))


PAGED_FILES = 120


class DirPause(RealDosGroup):
    """DIR's /P, given or from DIRCMD, must neither wait for a key nor lose
    a file: the interpreter's standard input is not the user's keyboard.
    /P after the path: MS-DOS 4.00's DIR lists the current folder for a
    switch before it. MS-DOS 4.00 has no DIRCMD (it came with DOS 5)."""

    disk_entries = [f"PAGES/ЛИСТ{i:04d}.ТХТ" for i in range(PAGED_FILES)]
    timeout = 60

    @classmethod
    def build(cls, s):
        cls.steps = {"given": s.transdir('"B:\\PAGES /P"')}
        if SYSTEM is FREEDOS:
            s.add("SET DIRCMD=/P")
            cls.steps["from_dircmd"] = s.transdir("B:\\PAGES")
            s.add("SET DIRCMD=")

    def test_every_file_listed(self):
        names = [listing_model.transliterated(f"ЛИСТ{i:04d}".encode("cp866"))
                 for i in range(PAGED_FILES)]
        for name, n in self.steps.items():
            with self.subTest(name):
                self.assertSucceeded(n)
                out = self.r.out(n)
                missing = [entry for entry in names if entry not in out]
                self.assertEqual(missing, [])


# Arguments holding the characters interpreters treat specially, and the
# file each must list when it reaches DIR unchanged (None: a character no
# short name may hold; then only the comparison with DIR's own listing).
SPECIAL_FILES = ["%PATH%", "A%1.TXT", "A%B.TXT", "A^B.TXT", "A&B.TXT", "A`B.TXT",
                 "A!B.TXT", "A(B).TXT", "A.TXT", "B.TXT", "AB.TXT"]
CHARACTER_CASES = [
    ("B:\\T\\%PATH%", "%PATH%"),
    ("B:\\T\\A%1.TXT", "A%1.TXT"),
    ("B:\\T\\A%B.TXT", "A%B.TXT"),
    ("B:\\T\\A^B.TXT", "A^B.TXT"),
    ("B:\\T\\A&B.TXT", "A&B.TXT"),
    ("B:\\T\\A`B.TXT", "A`B.TXT"),
    ("B:\\T\\A!B.TXT", "A!B.TXT"),
    ("B:\\T\\A(B).TXT", "A(B).TXT"),
    ("B:\\T\\A'B.TXT", "A'B.TXT"),
    ('"B:\\T\\A(B).TXT"', "A(B).TXT"),
    ("B:\\T\\A;B.TXT", None),
    ("B:\\T\\A.TXT,B:\\T\\B.TXT", None),
    ("B:\\T\\A=B.TXT", None),
    ("B:\\T\\A+B.TXT", None),
    ("B:\\T\\A[B.TXT", None),
    ("B:\\T\\A]B.TXT", None),
    ("B:\\T\\A.TXT;B:\\T\\B.TXT", None),
]


def refused(argument):
    return any(c in argument for c in REFUSED)


class ArgumentCharacters(RealDosGroup):
    """Each argument reaches DIR as the user typed it, or is refused. DIR's
    own listing for the same text typed in the batch file is the reference;
    where a file of that very name exists, it must be what is listed."""

    disk_entries = ["T/" + name for name in SPECIAL_FILES]
    a_files = {"KEEP.TMP": OLD_LISTING}
    comspec = None  # the system's own interpreter

    @classmethod
    def reference_command(cls, argument):
        return f"DIR {argument} > A:\\RAW{{n}}.TXT"

    @classmethod
    def build(cls, s):
        # mtools gives a name with an apostrophe a long name: DOS makes it.
        s.add("ECHO x> B:\\T\\A'B.TXT")
        cls.case_steps = []
        for argument, listed in CHARACTER_CASES:
            if refused(argument):
                s.add("COPY A:\\KEEP.TMP A:\\CATALOG.TMP > NUL")
            n = s.transdir(argument, comspec=cls.comspec)
            if refused(argument):
                s.add(f"COPY A:\\CATALOG.TMP A:\\KEPT{n}.TXT > NUL", "DEL A:\\CATALOG.TMP")
            else:
                # DIR's own for what TRANSDIR hands it: the argument
                # without the quotes that made it one (MS-DOS 4.00's DIR
                # takes none), as the batch file must spell it.
                s.reference(n, cls.reference_command(batch_text(argument.strip('"'))))
            cls.case_steps.append((argument, listed, n))

    def test_argument_reaches_dir_unchanged_or_is_refused(self):
        others = SPECIAL_FILES + ["A'B.TXT"]
        for argument, listed, n in self.case_steps:
            with self.subTest(argument):
                if refused(argument):
                    self.assertRefused(n)
                    self.assertEqual(self.r.file(f"A:\\KEPT{n}.TXT"), OLD_LISTING)
                    continue
                self.assertSucceeded(n)
                out = self.r.out(n)
                # What DIR said on handle 2, the console, the same. MS-DOS
                # 4.00's DIR refuses ; , = + [ ] there ("Too many
                # parameters", "Invalid keyword") and lists nothing.
                said = non_blank_lines(self.r.console_of(n))
                self.assertEqual(said, non_blank_lines(self.r.console_of(n, "RAW")))
                if said and not non_blank_lines(self.r.raw(n)):
                    self.assertEqual(out, b"")
                    continue
                self.assertListing(out, self.r.raw(n))
                if listed is not None:
                    self.assertEqual(self.listed_names(out, others), [listed])

    @staticmethod
    def listed_names(listing, names):
        """Which of names a listing shows, as FreeCOM and COMMAND.COM
        ("A%B     TXT") or 4DOS ("a%b.txt") write an entry."""
        found = []
        lines = [line.strip().lower() for line in listing.split(b"\r\n")]
        for name in names:
            base, _, ext = name.lower().encode().partition(b".")
            for line in lines:
                words = line.split()
                if words and (words[0] == base + (b"." + ext if ext else b"")
                              or (words[0] == base and (not ext or words[1:2] == [ext]))):
                    found.append(name)
                    break
        return found


# QEMU 7.2's translator runs 4DOS 8.00 into an invalid opcode unless it
# stops chaining translated blocks (see the README): the guest is the same.
QEMU_FOR_4DOS = ["-d", "nochain"]
FOUR_DOS = "A:\\4DOS.COM"
NO_4DOS = {MSDOS4: "4DOS is not on the MS-DOS 4.00 floppy"}


class FourDos(RealDosGroup):
    """4DOS as the interpreter: its DIR into CATALOG.TMP, read back."""

    qemu_options = QEMU_FOR_4DOS
    left_out = NO_4DOS

    @classmethod
    def build(cls, s):
        cls.listing = s.transdir(WORK, comspec=FOUR_DOS)
        cls.wildcard = s.transdir(f"{WORK}\\О*.*", comspec=FOUR_DOS)
        s.reference(cls.listing, f"A:\\4DOS.COM /C DIR {WORK} > A:\\RAW{{n}}.TXT")
        s.reference(cls.wildcard, f"A:\\4DOS.COM /C DIR {WORK}\\О*.* > A:\\RAW{{n}}.TXT")

    def test_listings(self):
        for name, n in (("folder", self.listing), ("wildcard", self.wildcard)):
            with self.subTest(name):
                self.assertSucceeded(n)
                self.assertListing(self.r.out(n), self.r.raw(n))


class FourDosArgumentCharacters(ArgumentCharacters):
    """The same arguments with 4DOS as the interpreter. Its reference is its
    own DIR started by FreeCOM, which leaves a file name alone where 4DOS
    does not: the named file then tells."""

    qemu_options = QEMU_FOR_4DOS
    comspec = FOUR_DOS
    left_out = NO_4DOS

    @classmethod
    def reference_command(cls, argument):
        return f"A:\\4DOS.COM /C DIR {argument} > A:\\RAW{{n}}.TXT"


def mtools_output(*arguments):
    """What an mtools command prints (ASCII names only: no code page)."""
    result = subprocess.run(list(arguments), capture_output=True, timeout=60,
                            env=dict(os.environ, MTOOLS_NO_VFAT="1"))
    return result.stdout.decode("ascii", errors="replace")


def mtools_path(dos_name):
    return "::" + dos_name.replace("\\", "/").lstrip("/")


def dos_attributes(disk, dos_name):
    """The attribute letters (of A, S, H, R) of a file on a disk image."""
    shown = mtools_output("mattrib", "-i", str(disk), mtools_path(dos_name))
    return set(shown.partition("::")[0].replace(" ", ""))


def folder_entries(disk, dos_folder):
    """The names mdir shows in a folder of a disk image, "." and ".." too,
    each with <DIR> where it is a folder."""
    shown = mtools_output("mdir", "-a", "-i", str(disk), mtools_path(dos_folder))
    return [" ".join(line[:12].split() + ["<DIR>"] * ("<DIR>" in line))
            for line in shown.splitlines()
            if line[:1] not in ("", " ") and not line.startswith("Directory")]


class CatalogCheck(RealDosGroup):
    """The checks of a CATALOG.TMP that DIR's redirection cannot replace:
    TRANSDIR must refuse before it runs anything."""

    def assertCatalogRefused(self, n):
        self.assertRefused(n)
        line = non_blank_lines(self.r.console_of(n))[0]
        self.assertTrue(line.startswith(
            texts.line(texts.message("cannot_prepare_listing_file")).rstrip()), line)
        self.assertTrue(line.endswith(texts.piece("writable_directory").encode()), line)

    def assertNothingRan(self, folder):
        self.assertIsNone(self.r.file(folder + "TAIL.TXT"),
                          f"the interpreter ran in {folder}")


# case: (folder on A:, the CATALOG.TMP there: a folder, or a file with these
# attributes, set with mtools: MS-DOS 4.00's ATTRIB cannot hide a file).
UNREPLACEABLE = {
    "read_only": ("RO", "+r"),
    "hidden": ("HID", "+h"),
    "folder": ("FOLD", None),
    "read_only_system_interpreter": ("SYS", "+r"),
}


# A root directory of a 1.44 MB floppy holds 224 entries: the volume label,
# the folder listed, CATALOG.TMP and these fill it.
FULL_ROOT_FILLERS = [f"F{number:03}.TXT" for number in range(224 - 3)]


class FullRoot(RealDosGroup):
    """The current folder a full root directory. With a CATALOG.TMP from
    before, which DIR's redirection replaces in its own entry, the system's
    interpreter lists whole; interpreters that make no listing (ENDWAY's
    NONE1, exit code 1, and OPENONLY, which opens the old file and writes
    nothing into it) are a failure, and the old file stays as it was.
    Without one TRANSDIR refuses before anything runs."""

    disk_entries = WORK_FOLDER + [("CATALOG.TMP", OLD_LISTING)] + FULL_ROOT_FILLERS
    a_files = {"OLD.TMP": OLD_LISTING}
    built_files = TEST_PROGRAMS
    timeout = 40

    @classmethod
    def build(cls, s):
        # The reference as DIR writes it into that same entry, so that the
        # free space it shows is the same.
        s.add("B:", "CD \\")
        s.reference(s.steps + 1, f"DIR {WORK} > CATALOG.TMP")
        s.add(f"COPY CATALOG.TMP A:\\RAW{s.steps + 1}.TXT > NUL",
              "COPY A:\\OLD.TMP B:\\CATALOG.TMP > NUL")
        cls.replaced = s.transdir(WORK)
        cls.no_listing = {}
        for way in ("NONE1", "OPENONLY"):
            s.add("COPY A:\\OLD.TMP B:\\CATALOG.TMP > NUL")
            cls.no_listing[way] = s.transdir(way, comspec=ENDWAY)
            s.add(f"COPY B:\\CATALOG.TMP A:\\KEPT{way[0]}.TMP > NUL")
        # The root full without CATALOG.TMP.
        s.add("DEL B:\\CATALOG.TMP", "COPY A:\\OLD.TMP B:\\FILL.TXT > NUL")
        cls.refused = s.transdir(WORK, comspec=STANDIN)
        s.add("A:")

    def test_old_catalog_replaced_in_its_entry_lists_whole(self):
        self.assertEqual(non_blank_lines(self.r.console_of(self.replaced)), [])
        self.assertSucceeded(self.replaced)
        self.assertListing(self.r.out(self.replaced), self.r.raw(self.replaced))

    def test_no_listing_made_is_a_failure_and_the_old_catalog_stays(self):
        for way, n in self.no_listing.items():
            with self.subTest(way):
                self.assertRefused(n)
                line = non_blank_lines(self.r.console_of(n))[0]
                code = 1 if way == "NONE1" else 0
                self.assertEqual(line, texts.line(
                    texts.with_exit_code(texts.message("made_no_listing"), code)).rstrip())
                self.assertEqual(self.r.file(f"A:\\KEPT{way[0]}.TMP"), OLD_LISTING)

    def test_full_root_without_catalog_is_refused_as_a_full_directory(self):
        # Whatever code the system gives (FreeDOS 4, MS-DOS 4.00 5).
        self.assertRefused(self.refused)
        self.assertEqual(non_blank_lines(self.r.console_of(self.refused)), [texts.line(
            texts.with_cause(texts.message("cannot_prepare_listing_file"),
                             failed_calls.CANNOT_MAKE_ENTRY)).rstrip()])
        self.assertIsNone(self.r.file("B:\\TAIL.TXT"), "the interpreter ran")


class UnreplaceableCatalog(CatalogCheck):
    """A read-only, a hidden and a folder CATALOG.TMP, and the current
    folder on a write-protected floppy with and without one: refused with
    the one message, nothing run, the old one left as it was. STANDIN as
    the interpreter: its TAIL.TXT would show that it ran; and the system's
    own interpreter for one case."""

    b_drive = "write_protected"
    disk_entries = WORK_FOLDER + [("CATALOG.TMP", OLD_LISTING)]
    built_files = TEST_PROGRAMS
    timeout = 30

    @classmethod
    def prepare(cls, boot):
        for folder, attributes in UNREPLACEABLE.values():
            boot.make_folder(folder)
            catalog = f"{folder}\\CATALOG.TMP"
            if attributes is None:
                boot.make_folder(catalog)
            else:
                boot.put(OLD_LISTING, catalog)
                boot.set_attributes(catalog, attributes)

    @classmethod
    def build(cls, s):
        cls.case_steps = {}
        for name, (folder, _) in UNREPLACEABLE.items():
            s.add(f"CD \\{folder}")
            comspec = SYSTEM.interpreter if name.endswith("interpreter") else STANDIN
            cls.case_steps[name] = s.transdir(WORK, comspec=comspec)
            s.add("CD \\")
        # On the write-protected B:, a folder without CATALOG.TMP, and the
        # root, which has one.
        s.add("B:", "CD \\ПАРТА")
        cls.protected_new = s.transdir("B:\\", comspec=STANDIN)
        s.add("CD \\")
        cls.protected_existing = s.transdir(WORK, comspec=STANDIN)
        s.add("A:")

    def test_refused_on_a(self):
        disk = self.r.boot.disk_a
        for name, n in self.case_steps.items():
            folder = UNREPLACEABLE[name][0]
            with self.subTest(name):
                self.assertCatalogRefused(n)
                self.assertNothingRan(f"A:\\{folder}\\")
                catalog = f"{folder}\\CATALOG.TMP"
                if name == "folder":
                    self.assertIn("CATALOG TMP <DIR>", folder_entries(disk, folder))
                    self.assertEqual(folder_entries(disk, catalog),
                                     [". <DIR>", ".. <DIR>"])
                    continue
                self.assertEqual(self.r.file("A:\\" + catalog), OLD_LISTING)
                expected = {"A", "R"} if name.startswith("read_only") else {"A", "H"}
                self.assertEqual(dos_attributes(disk, catalog), expected)

    def test_refused_on_a_write_protected_disk(self):
        for name, n in (("without CATALOG.TMP", self.protected_new),
                        ("with CATALOG.TMP", self.protected_existing)):
            with self.subTest(name):
                self.assertCatalogRefused(n)
        self.assertEqual(self.r.file("B:\\CATALOG.TMP"), OLD_LISTING)
        self.assertIsNone(self.r.file("B:\\TAIL.TXT"))
        self.assertIsNone(self.r.file("B:\\ПАРТА\\TAIL.TXT"))


class CatalogDevice(CatalogCheck):
    """A character device named CATALOG (CATDEV.SYS, loaded by CONFIG.SYS):
    DOS opens it for CATALOG.TMP in every folder, so DIR's listing would
    vanish into it. Refused under STANDIN and under the system's own
    interpreter."""

    built_files = dict(TEST_PROGRAMS, **{"CATDEV.SYS": "tests/CATDEV.SYS"})
    config_lines = ["DEVICE=A:\\CATDEV.SYS"]
    timeout = 30

    @classmethod
    def build(cls, s):
        cls.standin = s.transdir(WORK, comspec=STANDIN)
        cls.interpreter = s.transdir(WORK, comspec=SYSTEM.interpreter)

    def test_refused(self):
        for name, n in (("standin", self.standin), ("interpreter", self.interpreter)):
            with self.subTest(name):
                self.assertCatalogRefused(n)
        self.assertNothingRan("A:\\")


def disk_is_sound(disk):
    """fsck.fat's verdict on a disk image, read only: (sound, what it said)."""
    checked = subprocess.run(["fsck.fat", "-n", str(disk)], capture_output=True, text=True,
                             timeout=60)
    return checked.returncode == 0, checked.stdout + checked.stderr


class OutputIsTheCatalog(RealDosGroup):
    """Standard output that is CATALOG.TMP of the current folder A:\\CUR
    itself, by >, by >> and by a full path: refused with its one line,
    nothing run, the file as the shell left it, and the floppy sound
    (fsck.fat) after the boot; each step ends by making NEXT.TXT, which a
    freed cluster of the old run would be shared with. And the near misses,
    which must list whole: CATALOG.TXT, the parent's CATALOG.TMP, B:'s."""

    timeout = 30

    @classmethod
    def prepare(cls, boot):
        boot.make_folder("CUR")

    @classmethod
    def build(cls, s):
        s.add("CD \\CUR")
        cls.refused = {}
        for name, before, redirect in (
                ("new", None, "> CATALOG.TMP"),
                ("appended", "ECHO before> CATALOG.TMP", ">> CATALOG.TMP"),
                ("full path", None, "> A:\\CUR\\CATALOG.TMP"),
                ("full path appended", "ECHO before> CATALOG.TMP", ">> A:\\CUR\\CATALOG.TMP")):
            if before:
                s.add(before)
            n = s.transdir(WORK, redirect)
            cls.refused[name] = n
            # MS-DOS 4.00's COPY copies no empty file: the flag tells it is there.
            s.add(f"IF EXIST CATALOG.TMP ECHO 1>> A:\\HAS{n}.TXT",
                  f"COPY CATALOG.TMP A:\\CAT{n}.TXT > NUL", "DEL CATALOG.TMP",
                  f"ECHO the next file made after step {n}> NEXT{n}.TXT")
        # DIR's own listing, before B:'s near miss adds a file there.
        cls.reference = s.transdir(WORK)
        s.reference(cls.reference, f"DIR {WORK} > A:\\RAW{{n}}.TXT")
        cls.near = {}
        for name, redirect, result in (
                ("CATALOG.TXT", "> CATALOG.TXT", "A:\\CUR\\CATALOG.TXT"),
                ("the parent's", "> ..\\CATALOG.TMP", "A:\\CATALOG.TMP"),
                ("B:'s", "> B:CATALOG.TMP", "B:\\CATALOG.TMP")):
            cls.near[name] = (s.transdir(WORK, redirect), result)
        s.add("CD \\")

    def test_refused_and_the_file_as_the_shell_left_it(self):
        for name, n in self.refused.items():
            with self.subTest(name):
                self.assertTrue(self.r.failed(n), f"step {n}: errorlevel 0")
                self.assertEqual(non_blank_lines(self.r.console_of(n)), [texts.line(
                    texts.message("standard_output_is_listing_file")).rstrip()])
                expected = b"before\r\n" if name.endswith("appended") else b""
                self.assertTrue(dos_batch.raised(self.r.file(f"A:\\HAS{n}.TXT")), "no CATALOG.TMP")
                self.assertEqual(self.r.file(f"A:\\CAT{n}.TXT") or b"", expected)
                self.assertEqual(self.r.file(f"A:\\CUR\\NEXT{n}.TXT"),
                                 f"the next file made after step {n}\r\n".encode())

    def test_the_floppy_is_sound(self):
        for disk in (self.r.boot.disk_a, self.r.boot.disk_b):
            sound, said = disk_is_sound(disk)
            self.assertTrue(sound, said)

    def test_near_misses_list_whole(self):
        raw = self.r.raw(self.reference)
        for name, (n, result) in self.near.items():
            with self.subTest(name):
                self.assertFalse(self.r.failed(n), f"step {n}: errorlevel 1 or more")
                self.assertListing(self.r.file(result), raw)


class FullDisk(RealDosGroup):
    """B:, the current drive, at each level of tools/full_disk.py: no free
    cluster, one, a few short of the listing, room to spare; each step runs
    TRANSDIR by ERRTO (its handle 2 in A:\\ERRn.TXT, its record of memory
    and vectors in A:\\Nn.TXT) with the system's own interpreter and DIR. A
    listing that the disk cut short is never printed, and never with
    errorlevel 0. HANDLES counts DOS's free file entries after a first run
    and after every step.

    At the level of one free cluster, a short folder (a listing a little
    over one cluster: the bytes that DIR writes in vain there take FreeDOS
    some 7 ms each) is listed by the system's own DIR into CATALOG.TMP, to
    show what DOS leaves of a write it cuts short (no cluster free, which
    TRANSDIR's check rests on; the file's size differs from system to
    system) and what the interpreter says of it; and by TRANSDIR with the
    check's calls failed in turn (ERRTO's /A:36 and /F:, an answer of
    FFFFh): failed before DIR, the check after it still finds the disk
    full; failed after DIR (a drive whose free space DOS cannot tell), the
    run is as it was without the check: DIR's cut listing printed,
    errorlevel 0."""

    built_files = {"HANDLES.COM": "tests/HANDLES.COM", "ERRTO.COM": "tests/ERRTO.COM"}
    timeout = 90
    SHORT = "SHORT"
    SHORT_FILES = 10
    # The check's calls, the Nth AH=36h of a run, failed in turn.
    FAILED_CHECKS = {"free clusters before DIR": 1, "free clusters after DIR": 2}
    # What DOS leaves of DIR's listing cut short in one free cluster:
    # FreeDOS writes what fits, to the cluster's end; MS-DOS 4.00 writes
    # nothing of a write that needs a cluster more, and its DIR writes a
    # line at a time: the file ends on the last whole line.
    CUT_AT_THE_CLUSTER_END = {FREEDOS: True, MSDOS4: False}

    @classmethod
    def make_b_disk(cls, path):
        return full_disk.make(path, [f"{cls.SHORT}/ОТЧЕТ{i:03d}.ТХТ"
                                     for i in range(cls.SHORT_FILES)])

    @classmethod
    def build(cls, s):
        # A first run, on A:, so that what the system opens for good at
        # its first EXEC is open on every count.
        s.add("A:\\TRANSDIR A:\\*.SYS > A:\\WARM.TXT", "A:\\HANDLES A:\\FREE0.TXT", "B:", "CD \\")
        cls.steps, cls.failed_checks, cls.counted = {}, {}, []

        def run(folder, options=""):
            n = s.steps + 1
            s.transdir(folder, errors_to_file=True, errto_options=f"{options} /N:A:\\N{n}.TXT")
            s.add(f"A:\\HANDLES A:\\FREE{n}.TXT")
            cls.counted.append(n)
            return n

        def dir_into_catalog(n, folder, copy):
            # The system's own DIR of a folder at this level, as TRANSDIR's
            # interpreter writes it: into CATALOG.TMP here; what it says
            # goes to the console, marked as step n's reference.
            s.reference(n, f"DIR {folder} > CATALOG.TMP")
            s.add(f"COPY CATALOG.TMP A:\\{copy} > NUL")

        def step(level):
            # The level's lines, as full_disk.batch takes them.
            rest, s.lines = s.lines, []
            n = cls.steps[level] = run(full_disk.FOLDER)
            if level == "one":
                cls.cut_step = n
                dir_into_catalog(n, cls.SHORT, "CUT.TXT")
                # B:'s root listed elsewhere: its free space.
                s.add("DIR > A:\\ROOTCUT.TXT", "DEL CATALOG.TMP")
                for name, nth in cls.FAILED_CHECKS.items():
                    cls.failed_checks[name] = run(cls.SHORT, f" /A:36 /F:{nth}")
            if level == "room":
                dir_into_catalog(n, full_disk.FOLDER, "RAW.TXT")
                s.add("DEL CATALOG.TMP")
                dir_into_catalog(n, cls.SHORT, "SHORT.TXT")
                s.add("DEL CATALOG.TMP")
            lines, s.lines = s.lines, rest
            return lines

        s.add(*full_disk.batch(step, lambda name: [f"COPY {name} A:\\KEPT.TMP > NUL"]))
        s.add("A:")

    def interpreter_said(self):
        """What the system's own DIR said on the console when the disk cut
        its listing short; TRANSDIR's interpreter says it on handle 2."""
        return self.r.console_of(self.cut_step, "RAW")

    def assertRanCleanly(self, n):
        """ERRTO's record there, and the memory and vectors as before the
        run; the record."""
        record = parse_record(self.r.file(f"A:\\N{n}.TXT"))
        self.assertIsNotNone(record, "ERRTO left no record")
        self.assertEqual(failed_calls.surroundings_problems(record), [])
        return record

    def assertDiskFilled(self, n, text=None):
        """Errorlevel 1, TRANSDIR's one line on handle 2 after what the
        interpreter said there, nothing printed."""
        self.assertEqual(self.r.errors(n), self.interpreter_said()
                         + texts.line(text or texts.message("disk_filled")))
        self.assertEqual(dos_batch.errorlevel(self.r.file(f"A:\\EL{n}.TXT")), 1)
        self.assertEqual(self.r.out(n), b"", "standard output not empty")

    def assertFirstPart(self, part, whole):
        """part is a first part of whole, line by line without the blank
        lines (FreeCOM places them otherwise from one run to the next), the
        last line perhaps cut."""
        part, whole = non_blank_lines(part), non_blank_lines(whole)
        self.assertTrue(part, "nothing")
        self.assertLess(len(part), len(whole))
        self.assertEqual(part[:-1], whole[:len(part) - 1])
        self.assertTrue(whole[len(part) - 1].startswith(part[-1]), part[-1])

    def test_each_level(self):
        reference = self.r.file("A:\\RAW.TXT")
        self.assertIsNotNone(reference, "no reference listing")
        self.assertGreater(len(reference), (full_disk.FEW + 1) * full_disk.CLUSTER,
                           "the listing is not a few clusters over FEW")
        print(f"\n{SYSTEM.title}, TRANSDIR {full_disk.FOLDER} ({len(reference)} bytes of "
              "listing) on a current drive with:", file=sys.stderr)
        for level, n in self.steps.items():
            said = b" / ".join(non_blank_lines(self.r.errors(n) or b"")).decode(errors="replace")
            errorlevel = dos_batch.errorlevel(self.r.file(f"A:\\EL{n}.TXT"))
            printed = len(self.r.out(n) or b"")
            print(f"  {level:5s} errorlevel {errorlevel}, {printed} bytes printed, "
                  f"handle 2: {said or '-'}", file=sys.stderr)
        for level, n in self.steps.items():
            with self.subTest(level):
                if level == "room":
                    self.assertEqual(self.r.errors(n), b"")
                    self.assertFalse(self.r.failed(n), "errorlevel 1 or more")
                    self.assertListing(self.r.out(n), reference)
                elif level == "full":
                    # Refused before anything ran: the interpreter said nothing.
                    self.assertEqual(self.r.errors(n), texts.line(full_disk.expected_text(level)))
                    self.assertEqual(dos_batch.errorlevel(self.r.file(f"A:\\EL{n}.TXT")), 1)
                    self.assertEqual(self.r.out(n), b"", "standard output not empty")
                else:
                    self.assertDiskFilled(n, full_disk.expected_text(level))
                # Refused when full, the old CATALOG.TMP stays (KEPT.TMP).
                self.assertEqual(self.r.left_catalog(n), level == "full", "CATALOG.TMP")
                self.assertRanCleanly(n)

    def test_old_catalog_kept_when_refused(self):
        self.assertEqual(self.r.file("A:\\KEPT.TMP"), full_disk.OLD_LISTING)

    def test_a_write_cut_short_leaves_no_cluster_free(self):
        whole, cut = self.r.file("A:\\SHORT.TXT"), self.r.file("A:\\CUT.TXT")
        self.assertIsNotNone(whole, "no listing of the short folder")
        self.assertIsNotNone(cut, "DIR left no CATALOG.TMP with one cluster free")
        self.assertGreater(len(whole), full_disk.CLUSTER, "the short folder fits one cluster")
        self.assertFirstPart(cut, whole)
        root = self.r.file("A:\\ROOTCUT.TXT") or b""
        free = re.search(rb"([\d,. ]+) bytes free", root)
        self.assertIsNotNone(free, root)
        self.assertEqual(re.sub(rb"\D", b"", free.group(1)), b"0", "a cluster free after the cut")
        if self.CUT_AT_THE_CLUSTER_END[SYSTEM]:
            self.assertEqual(len(cut), full_disk.CLUSTER)
        else:
            self.assertLess(len(cut), full_disk.CLUSTER)
            self.assertTrue(cut.endswith(b"\r\n"), "not cut at a line's end")
        said = non_blank_lines(self.interpreter_said())
        print(f"\n{SYSTEM.title}: DIR into one free cluster left {len(cut)} bytes of "
              f"{len(whole)}, no cluster free; the interpreter said {said}", file=sys.stderr)

    def test_the_check_s_calls_failed(self):
        cut = self.r.file("A:\\CUT.TXT") or b""
        for name, n in self.failed_checks.items():
            with self.subTest(name):
                record = self.assertRanCleanly(n)
                self.assertIsNotNone(record.failed, "no call failed")
                self.assertEqual((record.failed.function, record.failed.number, record.calls),
                                 (0x36, self.FAILED_CHECKS[name], 2))
                self.assertEqual(record.code, failed_calls.FREE_SPACE_UNKNOWN)
                self.assertFalse(self.r.left_catalog(n), "CATALOG.TMP left behind")
                if name == "free clusters before DIR":
                    self.assertDiskFilled(n)
                    continue
                # The free space unknown: as without the check.
                self.assertEqual(self.r.errors(n), self.interpreter_said())
                self.assertFalse(self.r.failed(n), "errorlevel 1 or more")
                self.assertListing(self.r.out(n), cut)

    def test_file_table_keeps_its_free_entries(self):
        before = self.r.file("A:\\FREE0.TXT")
        self.assertIsNotNone(before, "HANDLES did not count")
        self.assertGreater(int(before), 0)
        for n in self.counted:
            with self.subTest(f"after step {n}"):
                self.assertEqual(self.r.file(f"A:\\FREE{n}.TXT"), before)

ENDING_LISTING = sample_listing(120)


class EndsOfTheInterpreter(RealDosGroup):
    """The interpreter (ENDWAY, copying LISTING.TXT as its DIR) ends in the
    ways DOS allows: by Ctrl-C, with ESP's upper half set, leaving memory
    behind, at a critical error, staying resident (last: it keeps its
    memory). Drive B: has no diskette, for the critical error."""

    b_drive = "empty"
    a_files = {"LISTING.TXT": ENDING_LISTING}
    built_files = TEST_PROGRAMS
    timeout = 30

    FAILURES = {"CTRLC": "stopped_by_break", "LEAVE": "no_memory_after",
                "RESIDENT": "stayed_resident"}
    # A program whose INT 24h handler answers Abort: MS-DOS 4.00 ends it
    # with exit type 2, FreeDOS 2042 with type 0 (see the README), which
    # TRANSDIR cannot tell from a normal end: it prints the listing.
    CRITICAL_ERROR_FAILURE = {FREEDOS: None, MSDOS4: "stopped_at_critical_error"}

    @classmethod
    def build(cls, s):
        cls.steps = {way: s.transdir(way, comspec=ENDWAY)
                     for way in ("CTRLC", "ESP", "LEAVE", "CRITICAL", "RESIDENT")}
        # ENDWAY with an empty tail only checks DOS's chain of memory blocks
        # and the memory that LEAVE and RESIDENT left taken.
        s.add(ENDWAY)

    def assertFailedWith(self, n, result):
        self.assertRefused(n)
        self.assertEqual(non_blank_lines(self.r.console_of(n)),
                         [texts.line(texts.result(result)).rstrip()])
        self.assertFalse(self.r.left_catalog(n), f"step {n}: CATALOG.TMP left behind")

    def test_failures(self):
        for way, text in self.FAILURES.items():
            with self.subTest(way):
                self.assertFailedWith(self.steps[way], text)

    def test_esp_upper_half_set(self):
        n = self.steps["ESP"]
        self.assertSucceeded(n)
        self.assertListing(self.r.out(n), ENDING_LISTING)

    def test_dos_took_the_way_out(self):
        # The stand-in leaves these when DOS let it go on instead.
        self.assertIsNone(self.r.file("A:\\NOBREAK.TXT"))
        self.assertIsNone(self.r.file("A:\\NOCRIT.TXT"))

    def test_critical_error(self):
        n = self.steps["CRITICAL"]
        failure = self.CRITICAL_ERROR_FAILURE[SYSTEM]
        if failure is not None:
            self.assertFailedWith(n, failure)
            return
        self.assertSucceeded(n)
        self.assertListing(self.r.out(n), ENDING_LISTING)

    def test_memory_chain_whole(self):
        self.assertIsNone(self.r.file("A:\\BADMCB.TXT"))
        self.assertIsNone(self.r.file("A:\\BADMEM.TXT"),
                          "the memory that the interpreter left behind was written into")


# Another diskette's CATALOG.TMP, written on the day before the boot's
# clock (2000-01-01 12:00) at 23:58: an earlier day but a later hour, so
# that the date counts before the time of day.
OTHER_DISKETTE_LISTING = b"another diskette's CATALOG.TMP\r\n"
OTHER_DISKETTE_MTIME = qemu_session.FIXED_MTIME - (12 * 60 + 2) * 60


class DisketteChanged(RealDosGroup):
    """The current drive's diskette changed while the interpreter (ENDWAY's
    SWAP: it writes the listing into CATALOG.TMP of B:'s root, then waits
    for a key) runs, for one that holds a CATALOG.TMP of its own, written
    before: DOS then finds that one. It is no listing of this run: TRANSDIR
    prints nothing of it, says that the interpreter made no listing and
    leaves it as it was. The listing of this run stays on the diskette
    taken out, where TRANSDIR cannot reach it."""

    a_files = {"LISTING.TXT": ENDING_LISTING}
    built_files = TEST_PROGRAMS
    timeout = 40

    @classmethod
    def prepare(cls, boot):
        cls.other_diskette = boot.dir / "OTHER.IMG"
        qemu_session.make_disk(cls.other_diskette,
                               [("CATALOG.TMP", OTHER_DISKETTE_LISTING)],
                               mtime=OTHER_DISKETTE_MTIME)
        cls.keys = [Key("ret", when=b"SWAP THE DISKETTE", diskette_b=cls.other_diskette)]

    @classmethod
    def build(cls, s):
        s.add("B:", "CD \\", "COPY A:\\LISTING.TXT B:\\LISTING.TXT > NUL")
        cls.step = s.transdir("SWAP", comspec=ENDWAY)
        s.add("A:")

    def test_other_diskettes_catalog_is_no_listing_and_stays(self):
        self.assertKeysPressed()
        n = self.step
        self.assertRefused(n)
        self.assertEqual(non_blank_lines(self.r.console_of(n)), [texts.line(
            texts.with_exit_code(texts.message("made_no_listing"), 0)).rstrip()])
        self.assertEqual(self.r.boot.file_on(self.other_diskette, "CATALOG.TMP"),
                         OTHER_DISKETTE_LISTING)
        self.assertEqual(self.r.file("B:\\CATALOG.TMP"), ENDING_LISTING)


class DisketteTakenOut(RealDosGroup):
    """The current drive's diskette taken out before TRANSDIR runs (ENDWAY's
    SWAP waits for the key meanwhile): TRANSDIR's first look at the drive
    meets a critical error, a general failure on both systems, which its
    own handler answers Fail after asking DOS for the extended error behind
    it (AH=59h, from inside the handler): the run ends at once with one
    line, errorlevel 1. The batch goes back to A: before anything looks at
    the empty drive again (under CTTY COM1 the interpreter's own prompt
    could not be answered)."""

    built_files = TEST_PROGRAMS
    keys = [Key("ret", when=b"SWAP THE DISKETTE", diskette_b=qemu_session.NO_DISKETTE)]
    timeout = 40
    GENERAL_FAILURE = 19 + failed_calls.GENERAL_FAILURE

    @classmethod
    def build(cls, s):
        s.add("B:", f"{ENDWAY} /C DIR SWAP", "ECHO ==STEP 1==",
              "A:\\TRANSDIR.COM > A:\\OUT1.TXT", "IF ERRORLEVEL 1 ECHO 1> A:\\EL1.TXT", "A:")

    def test_refused_with_the_cause(self):
        self.assertKeysPressed()
        self.assertRefused(1)
        self.assertEqual(non_blank_lines(self.r.console_of(1)), [texts.line(texts.with_cause(
            texts.message("cannot_prepare_listing_file"), self.GENERAL_FAILURE)).rstrip()])


# About 140 KB that TRANSDIR prints on the screen, which takes seconds.
PRINTED_LISTING = sample_listing(3500)


class CtrlCWhilePrinting(RealDosGroup):
    """Ctrl-C pressed at the keyboard while TRANSDIR prints a long listing
    on the screen (the console is the screen here, not COM1): it stops,
    says so on handle 2 (caught by ERRTO) and deletes CATALOG.TMP. The key
    goes as soon as the screen shows a line that only TRANSDIR prints."""

    console_on_com1 = False
    a_files = {"LISTING.TXT": PRINTED_LISTING}
    built_files = TEST_PROGRAMS
    keys = [Key("ctrl-c", when=listing_model.transliterated("ФАЙЛ".encode("cp866")))]
    timeout = 60

    @classmethod
    def build(cls, s):
        cls.step = s.transdir("X", output="", comspec=STANDIN, errors_to_file=True)

    def test_stopped(self):
        self.assertKeysPressed()
        self.assertTrue(self.r.failed(self.step), "errorlevel 0")
        self.assertFalse(self.r.left_catalog(self.step), "CATALOG.TMP left behind")
        self.assertEqual(non_blank_lines(self.r.errors(self.step)),
                         [texts.line(texts.message("stopped_by_break")).rstrip()])


class CriticalErrorWhileWriting(RealDosGroup):
    """The listing appended to a file on a write-protected floppy: DOS
    buffers the writes, so the failure shows when TRANSDIR commits its
    output; it says so and fails. A prompt of the shell's own INT 24h comes
    afterwards, at TRANSDIR's end (DOS has put the shell's handler back
    when it closes the program's files) and when the shell closes the file,
    and waits at the keyboard: "f" answers each prompt with Fail as it
    shows. The console is the screen,
    since under CTTY COM1 the prompt would read COM1, where nothing can be
    typed; and ERRTO cannot catch handle 2 here: under ERRTO, whose own
    INT 24h answers Fail without a prompt, FreeDOS hangs with no prompt
    once the program has ended (FIND's output there does the same).
    SCREEN.COM keeps the screen's text instead."""

    b_drive = "write_protected"
    disk_entries = WORK_FOLDER + [("OUT.TXT", EARLIER_TEXT)]
    built_files = {"SCREEN.COM": "tests/SCREEN.COM"}
    console_on_com1 = False
    # The prompt ends in "Fail?" on MS-DOS 4.00, "(F)ail?" on FreeDOS.
    keys = [Key("f", when=b"ail?", at_prompt=True)]
    timeout = 30

    @classmethod
    def build(cls, s):
        cls.step = s.transdir(WORK, output=">> B:\\OUT.TXT")
        s.add("A:\\SCREEN.COM")

    def test_fails_and_says_why(self):
        self.assertTrue(self.r.failed(self.step), "errorlevel 0")
        self.assertFalse(self.r.left_catalog(self.step), "CATALOG.TMP left behind")
        screen = self.r.file("A:\\SCREEN.TXT")
        self.assertIsNotNone(screen, "SCREEN.COM did not run")
        screen = [line.rstrip() for line in screen.split(b"\r\n")]
        said = [line for line in screen if line.startswith(b"TRANSDIR")]
        self.assertEqual(said, [texts.line(texts.with_cause(texts.message("cannot_write_listing"),
                                                            19)).rstrip()])
        self.assertEqual(self.r.file("B:\\OUT.TXT"), EARLIER_TEXT)


class CtrlCDuringDir(RealDosGroup):
    """Ctrl-C at the keyboard while the interpreter's own DIR lists a big
    folder under TRANSDIR. The interpreter stops DIR and ends normally
    (exit type 0), so TRANSDIR cannot tell and prints what DIR listed up to
    the break: a beginning of the whole listing, and no CATALOG.TMP left.
    With BREAK ON, for MS-DOS 4.00: with BREAK OFF it looks for Ctrl-C at
    console input and output only, and its DIR into a file lists on to the
    end. The same DIR runs first as the reference, and its time on this
    boot sets the key's: a third of it after the step begins."""

    disk_entries = [f"BIG/ФАЙЛ{i:04d}.ТХТ" for i in range(BIG_FILES)]
    console_on_com1 = False  # the keyboard must be the console
    keys = [Key("ctrl-c", when=b"==STEP 1==", after=Span(b"==RAW 1==", b"==STEP 1==", 1 / 3))]
    timeout = 90
    # MS-DOS 4.00 echoes the break as "^C" on standard output, which DIR's
    # redirection has made CATALOG.TMP: it ends the listing TRANSDIR prints.
    ECHOED_BREAK = {FREEDOS: b"", MSDOS4: b"^C"}

    @classmethod
    def build(cls, s):
        s.reference(1, "DIR B:\\BIG > A:\\RAW{n}.TXT")
        s.add("BREAK ON")
        cls.step = s.transdir("B:\\BIG")
        s.add("BREAK OFF")

    def test_prints_what_dir_listed(self):
        self.assertKeysPressed()
        self.assertSucceeded(self.step)
        printed = non_blank_lines(self.r.out(self.step))
        whole = non_blank_lines(listing_model.printed(self.r.raw(self.step)))
        self.assertTrue(printed, "nothing printed")
        # The break may come inside a line: the last one printed is the
        # beginning of the whole listing's.
        echo = self.ECHOED_BREAK[SYSTEM]
        self.assertTrue(printed[-1].endswith(echo), printed[-1])
        last = printed[-1][:len(printed[-1]) - len(echo)]
        listed = printed[:-1] + ([last] if last else [])
        self.assertGreater(len(listed), 0)
        self.assertLess(len(listed), len(whole), "DIR was not stopped")
        self.assertEqual(listed[:-1], whole[:len(listed) - 1])
        self.assertTrue(whole[len(listed) - 1].startswith(listed[-1]), listed[-1])



class OldCatalogSweep(RealDosGroup):
    """Runs of TRANSDIR through ERRTO at each of VALUES, its option(value)
    for a parent that leaves TRANSDIR short of something, with a CATALOG.TMP
    from before in the current folder at each. Each run ends with the whole
    fresh listing and errorlevel 0, or with errorlevel 1, TRANSDIR's one
    line, nothing on standard output and the old file kept; never the old
    file printed, never a hang (the group's time limit)."""

    a_files = {"OLD.TMP": OLD_LISTING}
    built_files = TEST_PROGRAMS
    timeout = 40
    comspec = None
    VALUES = ()

    @classmethod
    def option(cls, value):
        raise NotImplementedError

    @classmethod
    def build(cls, s):
        cls.steps = {}
        for value in cls.VALUES:
            s.add("COPY A:\\OLD.TMP A:\\CATALOG.TMP > NUL")
            n = s.transdir(WORK, comspec=cls.comspec, errors_to_file=True,
                           errto_options=cls.option(value))
            s.add(f"IF EXIST A:\\CATALOG.TMP COPY A:\\CATALOG.TMP A:\\KEPT{n}.TXT > NUL",
                  "IF EXIST A:\\CATALOG.TMP DEL A:\\CATALOG.TMP")
            cls.steps[value] = n
        # The batch file's own DIR: a listing of FreeCOM's COMMAND.COM /C
        # run from a batch file was once seen to end short.
        start = f"{cls.comspec} /C " if cls.comspec else ""
        s.reference(0, f"{start}DIR {WORK} > A:\\RAW{{n}}.TXT")

    def assertFreshListingOrACleanFailure(self):
        for value, n in self.steps.items():
            with self.subTest(value=value):
                printed = self.r.out(n)
                self.assertNotIn(OLD_LISTING.strip(), printed or b"", "the old file printed")
                if not self.r.failed(n):
                    self.assertListing(printed, self.r.raw(0))
                    self.assertIsNone(self.r.file(f"A:\\KEPT{n}.TXT"), "CATALOG.TMP left")
                    continue
                self.assertEqual(printed, b"")
                lines = non_blank_lines(self.r.errors(n))
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(b"TRANSDIR: "), lines)
                self.assertEqual(self.r.file(f"A:\\KEPT{n}.TXT"), OLD_LISTING)


class FewHandles(OldCatalogSweep):
    """A parent holding K inheritable handles when it runs TRANSDIR (ERRTO's
    /H:K): the interpreter inherits K + 2 taken entries of its 20
    (TRANSDIR's two parked NUL handles among them). The thresholds measured
    are in the README."""

    VALUES = range(10, 15)
    # The K from which TRANSDIR refuses. FreeCOM 0.84-pre2 left no free
    # handle cannot open its own file for its strings, asks on standard
    # output (NUL) for another path and reads the answer from standard
    # input, NUL, which never gives the Enter it waits for: TRANSDIR refuses
    # where the interpreter would inherit no free entry (K = 12 on FreeDOS,
    # whatever the interpreter); on MS-DOS 4.00, whose tables leave one
    # more, from K = 13, where EXEC itself finds none.
    REFUSED_FROM = {FREEDOS: 12, MSDOS4: 13}

    # With so many held the writability check itself finds no handle on
    # FreeDOS; MS-DOS 4.00 leaves it one, and EXEC then finds none.
    CHECK_WITHOUT_A_HANDLE = 14

    @classmethod
    def option(cls, held):
        return f" /H:{held}"

    @classmethod
    def build(cls, s):
        super().build(s)
        # The same without a CATALOG.TMP, which the check would open first.
        cls.without_catalog = s.transdir(
            WORK, comspec=cls.comspec, errors_to_file=True,
            errto_options=cls.option(cls.CHECK_WITHOUT_A_HANDLE))

    def test_fresh_listing_or_a_clean_failure(self):
        self.assertFreshListingOrACleanFailure()

    def test_check_without_a_handle_names_the_lack_of_handles(self):
        # Not a full directory, which FreeDOS words with the same code.
        n = self.without_catalog
        self.assertTrue(self.r.failed(n), "errorlevel 0")
        lines = non_blank_lines(self.r.errors(n))
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(b": " + texts.cause(failed_calls.TOO_MANY_OPEN_FILES).encode(), lines[0])

    def test_few_handles_fail_before_the_interpreter(self):
        # With no handle left for the interpreter, or none for EXEC or the
        # check of the current folder: a refusal, the old file kept (the
        # other test); with more, the listing.
        for k, n in self.steps.items():
            with self.subTest(held=k):
                self.assertEqual(self.r.failed(n), k >= self.REFUSED_FROM[SYSTEM])


class LittleMemory(OldCatalogSweep):
    """A resident program that leaves TRANSDIR little memory (ERRTO's /M:P,
    paragraphs for it and its environment copy), at levels around what each
    interpreter needs to load and to run DIR."""

    # Not 5,500 to 6,500 paragraphs: on FreeDOS a run there (FreeCOM loaded
    # in that little memory) does not end, nor does FreeCOM run directly in
    # it, without TRANSDIR (README). COMMAND.COM 4.00 runs DIR from 3,000,
    # FreeCOM from 7,000.
    VALUES = (1200, 1500, 2000, 2500, 3000, 4000, 7000, 8000)

    @classmethod
    def option(cls, paragraphs):
        return f" /M:{paragraphs}"

    def test_fresh_listing_or_a_clean_failure(self):
        self.assertFreshListingOrACleanFailure()


class FourDosFewHandles(FewHandles):
    """The same with 4DOS as the interpreter."""

    qemu_options = QEMU_FOR_4DOS
    comspec = FOUR_DOS
    left_out = NO_4DOS


def groups_in(suite):
    """The group classes whose tests a loaded suite holds."""
    found = []
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            found += [group for group in groups_in(test) if group not in found]
        elif isinstance(test, RealDosGroup) and type(test) not in found:
            found.append(type(test))
    return found


def boot_ahead(groups, jobs):
    """Starts every group's boot on a pool of threads, the longest limits
    first; each group then takes its results from its own."""
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
    for group in sorted(groups, key=lambda group: -group.timeout):
        group.pending_boot = pool.submit(group.boot)
    return pool


def default_jobs():
    named = os.environ.get("TRANSLIT_QEMU_JOBS")
    if named:
        return max(1, int(named))
    return max(1, min(4, len(os.sched_getaffinity(0))))


def parse_arguments(argv):
    """(system, build folder, the suite's limit or None, unittest's argv)."""
    if len(argv) < 3 or argv[1] not in qemu_session.SYSTEMS:
        return None
    rest = argv[3:]
    limit = None
    if rest[:1] == ["--limit"] and len(rest) >= 2:
        limit, rest = float(rest[1]), rest[2:]
    return qemu_session.SYSTEMS[argv[1]], pathlib.Path(argv[2]).resolve(), limit, rest


def main(modules=None, argv=None):
    """Runs the groups of the modules (this one unless given) on the system
    the command line (argv, else sys.argv) names, their boots in one pool."""
    global BUILD, SYSTEM
    arguments = parse_arguments(argv or sys.argv)
    if arguments is None:
        print(__doc__)
        return 2
    SYSTEM, BUILD, limit, names = arguments
    texts.use(BUILD)
    image = SYSTEM.image_path()
    if image is None:
        print(f"{SYSTEM.title} suite skipped: no {SYSTEM.title} image (set "
              f"{SYSTEM.image_variable}, or put it at {SYSTEM.default_image})")
        return SKIP_EXIT_CODE
    missing = [tool for tool in ("qemu-system-i386", "mformat", "mcopy")
               if shutil.which(tool) is None]
    if missing:
        print(f"{SYSTEM.title} suite skipped: {', '.join(missing)} not installed "
              "(apt-get install qemu-system-x86 mtools)")
        return SKIP_EXIT_CODE

    modules = modules or [sys.modules[__name__]]
    loader = unittest.TestLoader()
    suite = unittest.TestSuite()
    for module in modules:
        if not names:
            suite.addTests(loader.loadTestsFromModule(module))
            continue
        # A name is the group's (or group.test's) of whichever module has it.
        here = [name for name in names if hasattr(module, name.partition(".")[0])]
        suite.addTests(loader.loadTestsFromNames(here, module))
    unknown = [name for name in names
               if not any(hasattr(module, name.partition(".")[0]) for module in modules)]
    if unknown:
        print(f"no such group: {', '.join(unknown)}")
        return 2
    groups = [group for group in groups_in(suite) if group.applies()]
    worst = sum(group.timeout for group in groups) + SUITE_MARGIN_SECONDS
    if limit is not None and worst > limit:
        print(f"the groups' time limits and {SUITE_MARGIN_SECONDS} s for the rest add up to "
              f"{worst} s, more than the suite's limit of {limit:.0f} s: a hang would not "
              "be reported; raise the suite's TIMEOUT or lower a group's")
        return 1
    for stale in (BUILD / "qemu-screens").glob(f"{SYSTEM.key}-*"):
        stale.unlink()  # pictures of an earlier run's hangs
    jobs = default_jobs()
    print(f"{SYSTEM.title} image: {image}; program: {transdir_program()}; "
          f"{len(groups)} boots, {jobs} at a time")
    pool = boot_ahead(groups, jobs)
    try:
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        pool.shutdown(wait=True)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
