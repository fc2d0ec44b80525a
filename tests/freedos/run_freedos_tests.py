#!/usr/bin/env python3
"""TRANSDIR.COM end to end on a real DOS: FreeDOS booted from its floppy in
QEMU, with its own interpreter FreeCOM (and 4DOS) and their own DIR.

Usage: run_freedos_tests.py BUILD_DIR [unittest arguments, e.g. a group]
The program is BUILD_DIR/TRANSDIR.COM, or the file TRANSDIR_COM names.
The image comes from TRANSLIT_FREEDOS_IMAGE, else ../shared/freedos/
freedos.img from the project root; without it the suite is skipped (exit
code 77). Each group of cases is one boot: its batch file runs every step
and leaves its results on A:, checked here afterwards. Every listing the
program prints is compared with the tests' own model applied to what the
same interpreter's DIR printed for the same argument on the same boot.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, str(ROOT / "tools"))
sys.path.insert(0, str(ROOT / "tests"))
import freedos_session  # noqa: E402
import listing_model  # noqa: E402

# The characters TRANSDIR refuses in its argument, because an interpreter
# would not hand them to DIR as they are (see the table in the README):
# '%' FreeCOM and 4DOS expand %NAME% inside /C and 4DOS also %1 and %X,
# while DOSBox's shell expands nothing, so no doubling suits all three;
# '^' is 4DOS's command separator; '`' is 4DOS's quote character.
REFUSED = ["%", "^", "`"]

FREECOM = "A:\\COMMAND.COM"
ERRTO = "A:\\ERRTO.COM"
SKIP_EXIT_CODE = 77
BUILD = None
IMAGE = None

OLD_LISTING = b"an old CATALOG.TMP of the user's\r\n"
EARLIER_TEXT = b"a line the file held before\r\n"

WORK_FOLDER = [
    "РАБОТА/ОТЧЕТ.ТХТ",
    ("РАБОТА/ОПИСЬ.ДОК", b"0123456789"),
    ("РАБОТА/ПИСЬМО.ТХТ", b"hello"),
    "РАБОТА/ЖУРНАЛ.DOC",
    "РАБОТА/ЯЩИК.БАК",
    "РАБОТА/README.TXT",
    "РАБОТА/ПАПКА/",
    "РАБОТА/АРХИВ/",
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


class Script:
    """One boot's batch file, built step by step. Step n runs TRANSDIR once,
    keeping its standard output in A:\\OUTn.TXT, its errorlevel as the flag
    file A:\\ELn.TXT (non-empty: 1 or more) and a CATALOG.TMP left behind in
    the current folder as A:\\LEFTn.TXT; the console (COM1, the serial
    file) is marked at the start of each step and of its reference run."""

    def __init__(self, console_on_com1=True):
        self.lines = ["CTTY COM1"] if console_on_com1 else []
        self.steps = 0

    def add(self, *lines):
        self.lines += lines

    def transdir(self, argument=None, output=None, comspec=None, errors_to_file=False):
        """Runs A:\\TRANSDIR with argument (as the program is to see it);
        output: the redirection, "> A:\\OUTn.TXT" unless given; comspec: the
        interpreter for this step alone. FreeCOM reads its own messages
        from the file COMSPEC names, and its COPY waits at the console for
        another name when that is not FreeCOM: the step puts it back.
        errors_to_file: run it by ERRTO with its handle 2 in A:\\ERRn.TXT,
        where the console is not COM1."""
        self.steps += 1
        n = self.steps
        program = f"{ERRTO} A:\\ERR{n}.TXT A:\\TRANSDIR.COM" if errors_to_file else "A:\\TRANSDIR"
        command = program + (" " + batch_text(argument) if argument is not None else "")
        redirect = f"> A:\\OUT{n}.TXT" if output is None else output.format(n=n)
        self.add(f"ECHO ==STEP {n}==")
        if comspec is not None:
            self.add(f"SET COMSPEC={comspec}")
        self.add(f"{command} {redirect}".rstrip(),
                 f"IF ERRORLEVEL 1 ECHO 1>> A:\\EL{n}.TXT",
                 f"IF EXIST CATALOG.TMP ECHO 1>> A:\\LEFT{n}.TXT")
        if comspec is not None:
            self.add(f"SET COMSPEC={FREECOM}")
        return n

    def reference(self, n, dir_command):
        """The interpreter's own DIR for step n into A:\\RAWn.TXT (or to the
        console, when dir_command has no redirection of its own)."""
        self.add(f"ECHO ==RAW {n}==", dir_command.format(n=n))


class Results:
    """What one boot left on its disks and its console."""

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
        return bool((self.file(f"A:\\EL{n}.TXT") or b"").strip())

    def left_catalog(self, n):
        return bool((self.file(f"A:\\LEFT{n}.TXT") or b"").strip())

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


class FreeDosGroup(unittest.TestCase):
    """A group of cases sharing one boot. A group names its B: disk's
    entries and kind ("disk", "write_protected" or "empty"), the files it
    puts on A: (a_files: bytes; built_files: paths under BUILD_DIR), lines
    for CONFIG.SYS, its QEMU options, whether the console is COM1, keys to
    press (seconds after QEMU starts, QEMU key name), and writes its steps
    in build(script); setUpClass boots once."""

    disk_entries = WORK_FOLDER
    b_drive = "disk"
    a_files = {}
    built_files = {}
    config_lines = ()
    qemu_options = ()
    console_on_com1 = True
    keys = ()
    timeout = 90  # a hang fails the group then, with a picture of the screen
    boot_results = None

    @classmethod
    def build(cls, script):
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        if cls is FreeDosGroup:
            raise unittest.SkipTest("the base of the groups")
        cls._scratch = tempfile.TemporaryDirectory(prefix="freedos-b-")
        disk = freedos_session.make_disk(pathlib.Path(cls._scratch.name) / "B.IMG",
                                         cls.disk_entries)
        plain_b = cls.b_drive == "disk"
        boot = freedos_session.Boot(
            IMAGE, disk if plain_b else None,
            qemu_options=[*b_drive_options(cls.b_drive, disk), *cls.qemu_options])
        boot.put(transdir_program(), "TRANSDIR.COM")
        for name, content in cls.a_files.items():
            boot.put(content, name)
        for name, built in cls.built_files.items():
            if not (BUILD / built).is_file():
                raise FileNotFoundError(f"{BUILD / built} is missing: build the project first")
            boot.put(BUILD / built, name)
        if cls.config_lines:
            config = boot.file("A:\\CONFIG.SYS")
            boot.put(config + freedos_session.dos_lines(cls.config_lines), "CONFIG.SYS")
        script = Script(cls.console_on_com1)
        cls.build(script)
        seconds = boot.run(script.lines, timeout=cls.timeout, keys=list(cls.keys))
        print(f"{cls.__name__}: the boot took {seconds:.1f} s", file=sys.stderr)
        if cls.b_drive == "write_protected":
            boot.disk_b = disk  # QEMU had it read-only; read back from here
        cls.boot_results = Results(boot)

    @classmethod
    def tearDownClass(cls):
        if cls.boot_results is not None:
            cls.boot_results.boot.close()
        if hasattr(cls, "_scratch"):
            cls._scratch.cleanup()

    # Checks shared by the groups.

    @property
    def r(self):
        return self.boot_results

    def assertSucceeded(self, n):
        self.assertFalse(self.r.failed(n), f"step {n}: errorlevel 1 or more")
        self.assertFalse(self.r.left_catalog(n), f"step {n}: CATALOG.TMP left behind")

    def assertListing(self, printed, raw):
        """printed is what the model makes of raw, the interpreter's own
        listing, line by line without blank lines: FreeCOM places those
        differently on a device and in a file, and even in a file under
        /C and in a batch file."""
        self.assertIsNotNone(printed, "no output file")
        self.assertIsNotNone(raw, "no reference listing")
        self.assertTrue(non_blank_lines(raw), "the reference listing is empty")
        expected = listing_model.printed(raw)
        self.assertEqual(non_blank_lines(printed), non_blank_lines(expected))

    def assertRefused(self, n):
        """Failure: errorlevel 1, one "TRANSDIR: " line on the console
        (handle 2), nothing on standard output."""
        self.assertTrue(self.r.failed(n), f"step {n}: errorlevel 0")
        self.assertEqual(self.r.out(n), b"", f"step {n}: standard output not empty")
        lines = non_blank_lines(self.r.console_of(n))
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith(b"TRANSDIR: "), lines)


class OutputTargets(FreeDosGroup):
    """Standard output a file, a file appended to, a pipe, NUL, the console:
    the interpreter TRANSDIR runs must never write the listing there."""

    a_files = {"APPEND.TXT": EARLIER_TEXT}

    @classmethod
    def build(cls, s):
        folder = "B:\\РАБОТА"
        cls.to_file = s.transdir(folder)
        s.reference(cls.to_file, f"DIR {folder} > A:\\RAW{{n}}.TXT")
        cls.appended = s.transdir(folder, ">> A:\\APPEND.TXT")
        # FIND /V with a string no line holds copies its input: a pipe's
        # reader of the image's own.
        cls.piped = s.transdir(folder, '| A:\\FIND /V "@@@" > A:\\OUT{n}.TXT')
        cls.to_nul = s.transdir(folder, "> NUL")
        cls.to_console = s.transdir(folder, "")
        s.reference(cls.to_console, f"DIR {folder}")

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


BIG_FILES = 1500


class Arguments(FreeDosGroup):
    """What DIR is asked: a listing over 64 KB, Cyrillic paths and
    wildcards, switches in quotes, none at all, a path that is not there."""

    disk_entries = WORK_FOLDER + [f"BIG/ФАЙЛ{i:04d}.ТХТ" for i in range(BIG_FILES)]
    timeout = 150

    # (argument TRANSDIR sees, DIR's own argument for the reference)
    CASES = {
        "cyrillic_path": ("B:\\РАБОТА", "B:\\РАБОТА"),
        "cyrillic_wildcard": ("B:\\РАБОТА\\О*.*", "B:\\РАБОТА\\О*.*"),
        "cyrillic_extension": ("B:\\РАБОТА\\*.ТХТ", "B:\\РАБОТА\\*.ТХТ"),
        "quoted_with_switches": ('"B:\\РАБОТА /W"', "B:\\РАБОТА /W"),
        "switches_first": ('"/B /ON B:\\РАБОТА"', "/B /ON B:\\РАБОТА"),
        "missing_path": ("B:\\НЕТУ\\*.*", "B:\\НЕТУ\\*.*"),
        "missing_file": ("B:\\РАБОТА\\НЕТ.ТХТ", "B:\\РАБОТА\\НЕТ.ТХТ"),
    }

    @classmethod
    def build(cls, s):
        # DIR of the big folder takes about 12 s: it is listed once each way.
        cls.big = s.transdir("B:\\BIG")
        s.reference(cls.big, "DIR B:\\BIG > A:\\RAW{n}.TXT")
        cls.case_steps = {}
        for name, (argument, dir_argument) in cls.CASES.items():
            n = s.transdir(argument)
            s.reference(n, f"DIR {dir_argument} > A:\\RAW{{n}}.TXT")
            cls.case_steps[name] = n
        # Without an argument DIR lists the current folder, CATALOG.TMP
        # included: the reference lists it under the same name.
        s.add("B:", "CD \\РАБОТА")
        cls.no_argument = s.transdir()
        s.reference(cls.no_argument, "DIR > CATALOG.TMP")
        s.add("COPY CATALOG.TMP A:\\RAW%d.TXT > NUL" % cls.no_argument,
              "DEL CATALOG.TMP", "CD \\", "A:")

    def test_listing_over_64_kb(self):
        raw = self.r.raw(self.big)
        self.assertGreater(len(raw), 65536)
        self.assertSucceeded(self.big)
        self.assertListing(self.r.out(self.big), raw)

    def test_arguments(self):
        for name, n in self.case_steps.items():
            with self.subTest(name):
                self.assertSucceeded(n)
                self.assertListing(self.r.out(n), self.r.raw(n))

    def test_no_argument_lists_the_current_folder(self):
        self.assertSucceeded(self.no_argument)
        out = self.r.out(self.no_argument)
        self.assertIn(b"RABOTA", out)
        self.assertListing(out, self.r.raw(self.no_argument))


class MissingInterpreter(FreeDosGroup):
    """No interpreter to run: a failure that leaves everything as it was."""

    a_files = {"CATALOG.TMP": OLD_LISTING}

    CASES = {"comspec_unset": "", "comspec_names_no_file": "A:\\NOSUCH.COM"}

    @classmethod
    def build(cls, s):
        cls.case_steps = {}
        for name, comspec in cls.CASES.items():
            n = s.transdir("B:\\РАБОТА", comspec=comspec)
            s.add(f"COPY A:\\CATALOG.TMP A:\\KEPT{n}.TXT > NUL")
            cls.case_steps[name] = n

    def test_refused_without_touching_catalog(self):
        for name, n in self.case_steps.items():
            with self.subTest(name):
                self.assertRefused(n)
                self.assertEqual(self.r.file(f"A:\\KEPT{n}.TXT"), OLD_LISTING)


PAGED_FILES = 120


class DirPause(FreeDosGroup):
    """DIR's /P, given or from DIRCMD, must neither wait for a key nor lose
    a file: the interpreter's standard input is not the user's keyboard."""

    disk_entries = [f"PAGES/ЛИСТ{i:04d}.ТХТ" for i in range(PAGED_FILES)]
    timeout = 60

    @classmethod
    def build(cls, s):
        cls.given = s.transdir('"/P B:\\PAGES"')
        s.add("SET DIRCMD=/P")
        cls.from_dircmd = s.transdir("B:\\PAGES")
        s.add("SET DIRCMD=")

    def test_every_file_listed(self):
        names = [listing_model.transliterated(f"ЛИСТ{i:04d}".encode("cp866"))
                 for i in range(PAGED_FILES)]
        for name, n in (("given", self.given), ("from_dircmd", self.from_dircmd)):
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


class ArgumentCharacters(FreeDosGroup):
    """Each argument reaches DIR as the user typed it, or is refused. DIR's
    own listing for the same text typed in the batch file is the reference;
    where a file of that very name exists, it must be what is listed."""

    disk_entries = ["T/" + name for name in SPECIAL_FILES]
    a_files = {"KEEP.TMP": OLD_LISTING}
    comspec = FREECOM

    @classmethod
    def reference_command(cls, argument):
        return f"DIR {batch_text(argument)} > A:\\RAW{{n}}.TXT"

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
                s.reference(n, cls.reference_command(argument))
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
                self.assertListing(out, self.r.raw(n))
                if listed is not None:
                    self.assertEqual(self.listed_names(out, others), [listed])

    @staticmethod
    def listed_names(listing, names):
        """Which of names a listing shows, as FreeCOM ("A%B     TXT") or
        4DOS ("a%b.txt") writes an entry."""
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


class FourDos(FreeDosGroup):
    """4DOS as the interpreter: its DIR into CATALOG.TMP, read back."""

    qemu_options = QEMU_FOR_4DOS

    @classmethod
    def build(cls, s):
        cls.listing = s.transdir("B:\\РАБОТА", comspec=FOUR_DOS)
        cls.wildcard = s.transdir("B:\\РАБОТА\\О*.*", comspec=FOUR_DOS)
        s.reference(cls.listing, "A:\\4DOS.COM /C DIR B:\\РАБОТА > A:\\RAW{n}.TXT")
        s.reference(cls.wildcard, "A:\\4DOS.COM /C DIR B:\\РАБОТА\\О*.* > A:\\RAW{n}.TXT")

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

    @classmethod
    def reference_command(cls, argument):
        return f"A:\\4DOS.COM /C DIR {batch_text(argument)} > A:\\RAW{{n}}.TXT"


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
    return freedos_session.dos_lines(lines)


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


class CatalogCheck(FreeDosGroup):
    """The checks of a CATALOG.TMP that DIR's redirection cannot replace:
    TRANSDIR must refuse before it runs anything."""

    def assertCatalogRefused(self, n):
        self.assertRefused(n)
        line = non_blank_lines(self.r.console_of(n))[0]
        self.assertTrue(line.startswith(b"TRANSDIR: cannot write CATALOG.TMP here"), line)
        self.assertTrue(line.endswith(b"run it from a writable directory"), line)

    def assertNothingRan(self, folder):
        self.assertIsNone(self.r.file(folder + "TAIL.TXT"),
                          f"the interpreter ran in {folder}")


UNREPLACEABLE = {  # case: (folder on A:, the batch lines that make its CATALOG.TMP)
    "read_only": ("RO", ["COPY A:\\OLD.TMP A:\\RO\\CATALOG.TMP > NUL",
                         "A:\\ATTRIB +R A:\\RO\\CATALOG.TMP > NUL"]),
    "hidden": ("HID", ["COPY A:\\OLD.TMP A:\\HID\\CATALOG.TMP > NUL",
                       "A:\\ATTRIB +H A:\\HID\\CATALOG.TMP > NUL"]),
    "folder": ("FOLD", ["MD A:\\FOLD\\CATALOG.TMP"]),
    "read_only_freecom": ("FC", ["COPY A:\\OLD.TMP A:\\FC\\CATALOG.TMP > NUL",
                                 "A:\\ATTRIB +R A:\\FC\\CATALOG.TMP > NUL"]),
}


class UnreplaceableCatalog(CatalogCheck):
    """A read-only, a hidden and a folder CATALOG.TMP, and the current
    folder on a write-protected floppy with and without one: refused with
    the one message, nothing run, the old one left as it was. STANDIN as
    the interpreter: its TAIL.TXT would show that it ran; and the real
    FreeCOM for one case."""

    b_drive = "write_protected"
    disk_entries = WORK_FOLDER + [("CATALOG.TMP", OLD_LISTING)]
    a_files = {"OLD.TMP": OLD_LISTING}
    built_files = TEST_PROGRAMS
    timeout = 30

    @classmethod
    def build(cls, s):
        for folder, making in UNREPLACEABLE.values():
            s.add(f"MD A:\\{folder}", *making)
        cls.case_steps = {}
        for name, (folder, _) in UNREPLACEABLE.items():
            s.add(f"CD \\{folder}")
            comspec = FREECOM if name.endswith("freecom") else STANDIN
            cls.case_steps[name] = s.transdir("B:\\РАБОТА", comspec=comspec)
            s.add("CD \\")
        # On the write-protected B:, a folder without CATALOG.TMP, and the
        # root, which has one.
        s.add("B:", "CD \\РАБОТА")
        cls.protected_new = s.transdir("B:\\", comspec=STANDIN)
        s.add("CD \\")
        cls.protected_existing = s.transdir("B:\\РАБОТА", comspec=STANDIN)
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
        self.assertIsNone(self.r.file("B:\\РАБОТА\\TAIL.TXT"))


class CatalogDevice(CatalogCheck):
    """A character device named CATALOG (CATDEV.SYS, loaded by CONFIG.SYS):
    DOS opens it for CATALOG.TMP in every folder, so DIR's listing would
    vanish into it. Refused under STANDIN and under FreeCOM."""

    built_files = dict(TEST_PROGRAMS, **{"CATDEV.SYS": "tests/CATDEV.SYS"})
    config_lines = ["DEVICE=A:\\CATDEV.SYS"]
    timeout = 30

    @classmethod
    def build(cls, s):
        cls.standin = s.transdir("B:\\РАБОТА", comspec=STANDIN)
        cls.freecom = s.transdir("B:\\РАБОТА", comspec=FREECOM)

    def test_refused(self):
        for name, n in (("standin", self.standin), ("freecom", self.freecom)):
            with self.subTest(name):
                self.assertCatalogRefused(n)
        self.assertNothingRan("A:\\")


ENDING_LISTING = sample_listing(120)


class EndsOfTheInterpreter(FreeDosGroup):
    """The interpreter (ENDWAY, copying LISTING.TXT as its DIR) ends in the
    ways DOS allows: by Ctrl-C, with ESP's upper half set, leaving memory
    behind, at a critical error, staying resident (last: it keeps its
    memory). Drive B: has no diskette, for the critical error."""

    b_drive = "empty"
    a_files = {"LISTING.TXT": ENDING_LISTING}
    built_files = TEST_PROGRAMS
    timeout = 30

    FAILURES = {
        "CTRLC": "DIR was stopped by Ctrl-C or Ctrl-Break",
        "LEAVE": "not enough memory left after DIR",
    }

    @classmethod
    def build(cls, s):
        cls.steps = {way: s.transdir(way, comspec=ENDWAY)
                     for way in ("CTRLC", "ESP", "LEAVE", "CRITICAL", "RESIDENT")}
        # ENDWAY with an empty tail only checks DOS's chain of memory blocks.
        s.add(ENDWAY)

    def assertFailedWith(self, n, text):
        self.assertRefused(n)
        self.assertEqual(non_blank_lines(self.r.console_of(n)),
                         [b"TRANSDIR: " + text.encode()])
        self.assertFalse(self.r.left_catalog(n), f"step {n}: CATALOG.TMP left behind")

    def test_failures(self):
        failures = dict(self.FAILURES, RESIDENT="the command interpreter stayed resident")
        for way, text in failures.items():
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
        # FreeDOS 2042 ends a program whose INT 24h handler answers Abort
        # with exit type 0, not 2 (see the README): TRANSDIR cannot tell
        # and prints the listing. All that can be seen here is that the
        # boot did not hang and that CATALOG.TMP went.
        self.assertFalse(self.r.left_catalog(self.steps["CRITICAL"]))

    def test_memory_chain_whole(self):
        self.assertIsNone(self.r.file("A:\\BADMCB.TXT"))


# Printing to the screen goes at about 30 KB a second here; booting and
# making the listing take about a second. The key comes well inside.
PRINTED_LISTING = sample_listing(3500)
CTRL_C_AFTER = 3.0


class CtrlCWhilePrinting(FreeDosGroup):
    """Ctrl-C pressed at the keyboard while TRANSDIR prints a long listing
    on the screen (the console is the screen here, not COM1): it stops,
    says so on handle 2 (caught by ERRTO) and deletes CATALOG.TMP."""

    console_on_com1 = False
    a_files = {"LISTING.TXT": PRINTED_LISTING}
    built_files = TEST_PROGRAMS
    keys = [(CTRL_C_AFTER, "ctrl-c")]
    timeout = 30

    @classmethod
    def build(cls, s):
        cls.step = s.transdir("X", output="", comspec=STANDIN, errors_to_file=True)

    def test_stopped(self):
        self.assertTrue(self.r.failed(self.step), "errorlevel 0")
        self.assertFalse(self.r.left_catalog(self.step), "CATALOG.TMP left behind")
        self.assertEqual(non_blank_lines(self.r.errors(self.step)),
                         [b"TRANSDIR: stopped by Ctrl-C or Ctrl-Break"])


class CriticalErrorWhileWriting(FreeDosGroup):
    """The listing appended to a file on a write-protected floppy: FreeDOS
    buffers the writes, so the failure shows when TRANSDIR commits its
    output; it says so and fails. FreeCOM's own INT 24h prompt comes
    afterwards, when the file is closed, and waits at the keyboard: the
    keys answer Fail. The console is the screen, since under CTTY COM1 the
    prompt would read COM1, where nothing can be typed; and ERRTO cannot
    catch handle 2 here: under ERRTO, whose own INT 24h answers Fail
    without a prompt, FreeDOS hangs with no prompt once the program has
    ended (FIND's output there does the same). SCREEN.COM keeps the
    screen's text instead."""

    b_drive = "write_protected"
    disk_entries = WORK_FOLDER + [("OUT.TXT", EARLIER_TEXT)]
    built_files = {"SCREEN.COM": "tests/SCREEN.COM"}
    console_on_com1 = False
    # One "f" for each prompt (two so far), early ones wait in the BIOS's
    # keyboard buffer; QEMU is gone long before the last.
    keys = [(1 + i / 2, "f") for i in range(16)]
    timeout = 30

    @classmethod
    def build(cls, s):
        cls.step = s.transdir("B:\\РАБОТА", output=">> B:\\OUT.TXT")
        s.add("A:\\SCREEN.COM")

    def test_fails_and_says_why(self):
        self.assertTrue(self.r.failed(self.step), "errorlevel 0")
        self.assertFalse(self.r.left_catalog(self.step), "CATALOG.TMP left behind")
        screen = self.r.file("A:\\SCREEN.TXT")
        self.assertIsNotNone(screen, "SCREEN.COM did not run")
        screen = [line.rstrip() for line in screen.split(b"\r\n")]
        said = [line for line in screen if line.startswith(b"TRANSDIR")]
        self.assertEqual(said, [b"TRANSDIR: cannot write the listing: write-protected disk"])
        self.assertEqual(self.r.file("B:\\OUT.TXT"), EARLIER_TEXT)


class CtrlCDuringDir(FreeDosGroup):
    """Ctrl-C at the keyboard while FreeCOM's own DIR lists a big folder
    under TRANSDIR. FreeCOM stops DIR and ends normally (exit type 0), so
    TRANSDIR cannot tell and prints what DIR listed up to the break: a
    beginning of the whole listing, and no CATALOG.TMP left."""

    disk_entries = [f"BIG/ФАЙЛ{i:04d}.ТХТ" for i in range(BIG_FILES)]
    console_on_com1 = False  # the keyboard must be the console
    keys = [(3.0, "ctrl-c")]  # DIR of the folder takes about 12 s
    timeout = 60

    @classmethod
    def build(cls, s):
        cls.step = s.transdir("B:\\BIG")
        s.reference(cls.step, "DIR B:\\BIG > A:\\RAW{n}.TXT")

    def test_prints_what_dir_listed(self):
        self.assertSucceeded(self.step)
        printed = non_blank_lines(self.r.out(self.step))
        whole = non_blank_lines(listing_model.printed(self.r.raw(self.step)))
        self.assertGreater(len(printed), 0)
        self.assertLess(len(printed), len(whole), "DIR was not stopped")
        self.assertEqual(printed, whole[:len(printed)])


def main():
    global BUILD, IMAGE
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    BUILD = pathlib.Path(sys.argv[1]).resolve()
    IMAGE = freedos_session.image_path()
    if IMAGE is None:
        print("FreeDOS suite skipped: no FreeDOS image (set TRANSLIT_FREEDOS_IMAGE, "
              f"or put it at {freedos_session.DEFAULT_IMAGE})")
        return SKIP_EXIT_CODE
    missing = [tool for tool in ("qemu-system-i386", "mformat", "mcopy")
               if shutil.which(tool) is None]
    if missing:
        print(f"FreeDOS suite skipped: {', '.join(missing)} not installed "
              "(apt-get install qemu-system-x86 mtools)")
        return SKIP_EXIT_CODE
    print(f"FreeDOS image: {IMAGE}; program: {transdir_program()}")
    argv = [sys.argv[0]] + sys.argv[2:]
    program = unittest.main(argv=argv, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
