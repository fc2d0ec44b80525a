#!/usr/bin/env python3
"""TRANSDIR.COM end to end on real DOS systems booted from their floppies in
QEMU, each with its own interpreter and its own DIR: FreeDOS with FreeCOM
(and 4DOS), MS-DOS 4.00 with its COMMAND.COM, SvarDOS with SvarCOM.

Usage: python3 -m tests.qemu.run_qemu_tests SYSTEM BUILD_DIR [--limit SECONDS]
       [unittest arguments]
SYSTEM is freedos, msdos, msdosru (the Russian MS-DOS 4.00) or svardos;
unittest arguments may name groups. The program is BUILD_DIR/TRANSDIR.COM,
or the file TRANSDIR_COM names. The image comes from TRANSLIT_FREEDOS_IMAGE,
TRANSLIT_MSDOS_IMAGE, TRANSLIT_MSDOSRU_IMAGE or TRANSLIT_SVARDOS_IMAGE, else
from ../shared beside the project; without it, or without qemu and mtools,
the suite is skipped (exit code 77).

Where the system's interpreter has no CTTY (SvarCOM), nothing reaches the
serial port: every step runs TRANSDIR by ERRTO, its handle 2 into
A:\\ERRn.TXT, and every reference DIR by ERRTO and the interpreter's /C,
its handle 2 into A:\\RAWEn.TXT; Results.console_of reads those. Its flags
are folders (DosSystem.flag_line).

This module is the machine and the groups' base (RealDosGroup, the script
and results of a boot, what the groups share) and runs the suite; the groups
live in one module a subject, SUBJECTS below: a new group goes where its
subject is.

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
import importlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

from tests import listing_model, texts
from tools import dos_batch, qemu_session
from tools.qemu_session import MSDOS4, SVARDOS

# The systems whose interpreter loads itself again from the file COMSPEC
# names after each program it runs (SvarCOM): a step's COMSPEC must not be
# the batch's own there.
RELOADS_FROM_COMSPEC = {SVARDOS}

# The characters TRANSDIR refuses in its argument, because an interpreter
# would not hand them to DIR as they are (the table in doc/interpreters.md):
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


# The start of the line naming the folder listed: English, and Russian
# ("Каталог") as TRANSDIR prints it.
FOLDER_LINE_STARTS = (b"Directory of", listing_model.transliterated("Каталог".encode("cp866")))


def listed_folder(listing):
    """The folder a DIR listing names in its "Directory of" line."""
    for line in non_blank_lines(listing):
        if any(start in line for start in FOLDER_LINE_STARTS):
            return line.split()[-1]
    return None


class Script:
    """One boot's batch file, built step by step. Step n runs TRANSDIR once,
    keeping its standard output in A:\\OUTn.TXT, and flags its errorlevel
    and a CATALOG.TMP left behind in the current folder in A:\\ (see
    tools/dos_batch.py, or step_flags below); the console (COM1, the serial
    file) is marked at the start of each step and of its reference run.
    Without CTTY (SYSTEM.ctty false) the console stays the screen, and what
    a step or a reference says on handle 2 goes to a file instead (see the
    module's text)."""

    def __init__(self, console_on_com1=True):
        self.lines = ["CTTY COM1"] if console_on_com1 and SYSTEM.ctty else []
        self.steps = 0
        self.screen_kept = None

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
        # Without CTTY, handle 2 is caught by ERRTO or nowhere; a program
        # named otherwise (found by PATH) is run as named.
        if not SYSTEM.ctty and program == "A:\\TRANSDIR":
            errors_to_file = True
        # SvarCOM reloads itself from COMSPEC after each program: another
        # interpreter there would run in its place for ever. The step's
        # COMSPEC is then TRANSDIR's alone, in the environment ERRTO gives.
        by_environment = (comspec is not None and comspec != SYSTEM.interpreter
                          and SYSTEM in RELOADS_FROM_COMSPEC and errors_to_file)
        if by_environment:
            errto_options += f" /E:COMSPEC={comspec}"
        if errors_to_file:
            program = f"{ERRTO} A:\\ERR{n}.TXT{errto_options} A:\\TRANSDIR.COM"
        command = program + (" " + batch_text(argument) if argument is not None else "")
        redirect = f"> A:\\OUT{n}.TXT" if output is None else output.format(n=n)
        set_comspec = comspec is not None and not by_environment
        self.on_the_screen(n, redirect == "")
        self.add(f"ECHO ==STEP {n}==")
        if set_comspec:
            self.add(f"SET COMSPEC={comspec}")
        self.add(f"{command} {redirect}".rstrip(), *step_flags(n))
        if PROBE is not None:
            self.add(*PROBE.after_step(n, command, redirect, comspec))
        if set_comspec:
            self.add(f"SET COMSPEC={SYSTEM.interpreter}")
        self.keep_the_screen(f"SCR{n}")
        return n

    def on_the_screen(self, n, to_the_console):
        """Without CTTY, a step or reference that prints on the console
        starts on a clear screen, kept after it by keep_the_screen."""
        self.screen_kept = None
        if to_the_console and not SYSTEM.ctty:
            self.screen_kept = n
            self.add("CLS")

    def keep_the_screen(self, name):
        """The screen's text (SCREEN.COM, into the current folder) as
        A:\\name.TXT, where on_the_screen asked for it."""
        if self.screen_kept is not None:
            self.add("A:\\SCREEN.COM", f"COPY SCREEN.TXT A:\\{name}.TXT > NUL", "DEL SCREEN.TXT")

    def reference(self, n, dir_command):
        """The interpreter's own DIR for step n into A:\\RAWn.TXT (or to the
        console, when dir_command has no redirection of its own). Without
        CTTY, by the interpreter's /C under ERRTO, what it says on handle 2
        into A:\\RAWEn.TXT."""
        command = dir_command.format(n=n)
        if not SYSTEM.ctty:
            command = f"{ERRTO} A:\\RAWE{n}.TXT {SYSTEM.interpreter} /C {command}"
        self.on_the_screen(n, ">" not in dir_command)
        self.add(f"ECHO ==RAW {n}==", command)
        self.keep_the_screen(f"SCRR{n}")


def step_flags(n):
    """The lines after step n's command that flag its errorlevel (1 or
    more, 2 or more) and a CATALOG.TMP left in the current folder, read by
    Results: files in A:\\ as tools/dos_batch.py makes them, or folders
    (A:\\ELn.1, A:\\ELn.2, A:\\LEFTn) where the system flags by folder."""
    if not SYSTEM.flags_by_folder:
        return dos_batch.step_flags(n, "A:\\")
    return [errorlevel_flag(n),
            SYSTEM.flag_line("ERRORLEVEL 2", f"A:\\EL{n}.2"),
            SYSTEM.flag_line("EXIST CATALOG.TMP", f"A:\\LEFT{n}")]


def errorlevel_flag(n):
    """The line that flags step n's errorlevel 1 or more, alone: for a step
    whose current drive must not be looked at afterwards."""
    if not SYSTEM.flags_by_folder:
        return dos_batch.step_flags(n, "A:\\")[0]
    return SYSTEM.flag_line("ERRORLEVEL 1", f"A:\\EL{n}.1")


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

    def errorlevel(self, n):
        """Step n's errorlevel: 0, 1, or 2 for 2 or more."""
        if not SYSTEM.flags_by_folder:
            return dos_batch.errorlevel(self.file(f"A:\\EL{n}.TXT"))
        return sum(self.boot.raised(f"A:\\EL{n}.{level}") for level in (1, 2))

    def failed(self, n):
        """True when step n's errorlevel was 1 or more."""
        return self.errorlevel(n) >= 1

    def left_catalog(self, n):
        if not SYSTEM.flags_by_folder:
            return dos_batch.raised(self.file(f"A:\\LEFT{n}.TXT"))
        return self.boot.raised(f"A:\\LEFT{n}")

    def errors(self, n):
        """What step n wrote on handle 2, when ERRTO caught it."""
        return self.file(f"A:\\ERR{n}.TXT")

    def screen_of(self, n, part):
        """Without CTTY, what the screen showed after the marker of step n
        (or of its reference run) where it was kept (Script.keep_the_screen):
        its lines without their trailing blanks; None where not kept."""
        kept = self.file(f"A:\\SCR{n}.TXT" if part == "STEP" else f"A:\\SCRR{n}.TXT")
        if kept is None:
            return None
        rows = [row.rstrip() for row in kept.split(b"\r\n")]
        marker = f"=={part} {n}==".encode()
        rows = rows[rows.index(marker) + 1:] if marker in rows else rows
        return b"".join(row + b"\r\n" for row in rows)

    def console_of(self, n, part="STEP"):
        """What the console showed during step n (part "STEP") or during
        its reference run (part "RAW"). Without CTTY: what each said on
        handle 2, where the step's ERRTO and the reference's caught it."""
        if not SYSTEM.ctty:
            screen = self.screen_of(n, part)
            if screen is not None:
                return screen
            return self.file(f"A:\\ERR{n}.TXT" if part == "STEP" else f"A:\\RAWE{n}.TXT") or b""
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
    in build(script). boot() makes the boot; setUpClass takes its results.
    Every group checks that the disks its boot could write are sound."""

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
    def written_disks(cls, boot):
        """{name: image} of the disks the boot could write: A:, and B:
        where it held a writable diskette (not a write-protected one, not
        an empty drive)."""
        disks = {"A:": boot.disk_a}
        if cls.b_drive == "disk":
            disks["B:"] = boot.disk_b
        return disks

    @classmethod
    def is_a_group(cls):
        """A class with checks of its own beyond the one every group has;
        the others (CatalogCheck, OldCatalogSweep) are bases of groups."""
        return any(name.startswith("test") and name != "test_disks_left_sound"
                   for name in dir(cls))

    @classmethod
    def why_left_out(cls):
        """Why the group cannot apply on the system under test; None where
        it applies. A variant floppy runs only the groups of the subjects
        that its difference concerns (VARIANT_SUBJECTS), and leaves out
        what the system it is a variant of leaves out."""
        if SYSTEM.variant_of is not None and cls.__module__ not in VARIANT_SUBJECTS:
            return f"it differs from {SYSTEM.variant_of.title} in DIR's texts alone"
        return cls.left_out.get(SYSTEM) or cls.left_out.get(SYSTEM.dos)

    @classmethod
    def applies(cls):
        return cls.is_a_group() and cls.why_left_out() is None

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
            if not SYSTEM.ctty:  # they catch what the console shows there
                boot.put(BUILD / TEST_PROGRAMS["ERRTO.COM"], "ERRTO.COM")
                boot.put(BUILD / "tests/SCREEN.COM", "SCREEN.COM")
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
        if not cls.is_a_group():
            raise unittest.SkipTest("a base of the groups")
        if cls.why_left_out() is not None:
            raise unittest.SkipTest(f"not on {SYSTEM.title}: {cls.why_left_out()}")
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
        printed = non_blank_lines(printed)
        if on_the_console:
            expected = [line.expandtabs(8) for line in expected]
        if on_the_console and not SYSTEM.ctty:
            # Read off the screen, which keeps no trailing blanks.
            expected = [line.rstrip() for line in expected]
            printed = [line.rstrip() for line in printed]
        self.assertEqual(printed, expected)

    def assertRefused(self, n):
        """Failure: errorlevel 1, one "TRANSDIR: " line on the console
        (handle 2), nothing on standard output."""
        self.assertTrue(self.r.failed(n), f"step {n}: errorlevel 0")
        self.assertEqual(self.r.out(n), b"", f"step {n}: standard output not empty")
        lines = non_blank_lines(self.r.console_of(n))
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith(b"TRANSDIR: "), lines)

    def test_disks_left_sound(self):
        """Every disk the boot could write passes fsck.fat -n, whichever of
        its runs damaged it."""
        for name, disk in self.written_disks(self.r.boot).items():
            with self.subTest(name):
                sound, said = qemu_session.disk_is_sound(disk)
                self.assertTrue(sound, f"{name} ({disk}) is damaged:\n{said}")

    def assertKeysPressed(self):
        unpressed = self.r.boot.unpressed_keys
        self.assertEqual(unpressed, [], "the screen never showed what these keys wait for")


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


# What ENDWAY copies as its DIR's listing.
ENDING_LISTING = sample_listing(120)
BIG_FILES = 1700  # over 64 KB of listing on both systems


# QEMU 7.2's translator runs 4DOS 8.00 into an invalid opcode unless it
# stops chaining translated blocks (doc/systems.md): the guest is the same.
QEMU_FOR_4DOS = ["-d", "nochain"]
FOUR_DOS = "A:\\4DOS.COM"
NO_4DOS = {MSDOS4: "4DOS is not on the MS-DOS 4.00 floppy",
           SVARDOS: "4DOS is not on the SvarDOS floppy"}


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


# The modules that hold the groups, one a subject.
SUBJECTS = ["output_targets", "listing_file", "disks", "interpreter_ends", "handles_memory"]


# The subjects whose groups run on a variant floppy: the Russian MS-DOS
# 4.00's DIR writes other texts than the English one's, which concern where
# and how the listing comes out.
VARIANT_SUBJECTS = ["tests.qemu.output_targets"]


def subject_modules():
    """The subject modules, imported: each imports this module, so not at
    its top."""
    return [importlib.import_module(f"tests.qemu.{name}") for name in SUBJECTS]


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
    """Runs the groups of the modules (the subjects' unless given) on the
    system the command line (argv, else sys.argv) names, their boots in one
    pool."""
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

    modules = modules or subject_modules()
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
    # Run as a script this module is __main__, a copy beside the one that
    # the subjects import and read SYSTEM and BUILD from: run that one's.
    from tests.qemu import run_qemu_tests
    sys.exit(run_qemu_tests.main())
