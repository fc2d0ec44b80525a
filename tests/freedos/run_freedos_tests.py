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

    def __init__(self):
        self.lines = ["CTTY COM1"]
        self.steps = 0

    def add(self, *lines):
        self.lines += lines

    def transdir(self, argument=None, output=None, comspec=None):
        """Runs A:\\TRANSDIR with argument (as the program is to see it);
        output: the redirection, "> A:\\OUTn.TXT" unless given; comspec: the
        interpreter for this step alone. FreeCOM reads its own messages
        from the file COMSPEC names, and its COPY waits at the console for
        another name when that is not FreeCOM: the step puts it back."""
        self.steps += 1
        n = self.steps
        command = "A:\\TRANSDIR" + (" " + batch_text(argument) if argument is not None else "")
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


class FreeDosGroup(unittest.TestCase):
    """A group of cases sharing one boot. A group names its B: disk's
    entries, the files it puts on A:, its QEMU options and interpreter,
    and writes its steps in build(script); setUpClass boots once."""

    disk_entries = WORK_FOLDER
    a_files = {}
    qemu_options = ()
    timeout = 90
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
        boot = freedos_session.Boot(IMAGE, disk, qemu_options=cls.qemu_options)
        boot.put(transdir_program(), "TRANSDIR.COM")
        for name, content in cls.a_files.items():
            boot.put(content, name)
        script = Script()
        cls.build(script)
        boot.run(script.lines, timeout=cls.timeout)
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
