#!/usr/bin/env python3
"""TRANSDIR.COM in DOSBox, against DOSBox's own COMMAND.COM and DIR and
against STANDIN.COM, a stand-in interpreter that writes prepared listings.

Usage: python3 -m tests.dos.run_dos_tests BUILD_DIR [TIME_LIMIT]
Every DOSBox session runs under a time limit (SESSION_LIMIT seconds, and
never past the suite's own TIME_LIMIT, CTest's); a session that does not
end in time fails its group, naming the step that hung. A session's
results are files that its batch file leaves on drive C:, checked here
afterwards.
"""
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
from tests import listing_model, texts
from tests.dos import failed_calls
from tests.dos.image_symbols import read_symbols
from tools import dos_batch, dosbox_session, full_disk, qemu_session, russian_listing

BUILD = None
FIXTURES = ROOT / "tests" / "fixtures"
OLD_LISTING = b"an old CATALOG.TMP of the user's\r\n"
# A text file as COPY CON, COPY /A, EDLIN and many editors leave one: its
# last byte a Ctrl-Z.
ENDS_WITH_CTRL_Z = b"a text that ends with a Ctrl-Z\r\n\x1a"
# A session takes a second or two; one that takes this long has hung.
SESSION_LIMIT = 30
# When the suite must have ended (time.monotonic()), a little before CTest
# would stop it without a word.
DEADLINE = None
# What a benchmark adds to each step of TRANSDIR and reads back after the
# session (bench/stack_depth.py's reading of the stack); None in the
# suite's own runs. See tests/README.md.
PROBE = None


def message(text):
    """The one line TRANSDIR writes to standard error."""
    return texts.line(text)


def image_symbol(name):
    """A symbol's value in TRANSDIR.elf, the image that TRANSDIR.COM is cut
    from: the linker script's sizes, such as __held_paragraphs."""
    symbols = read_symbols(BUILD / "TRANSDIR.elf")
    if name not in symbols:
        raise KeyError(f"{name} is not in TRANSDIR.elf")
    return symbols[name]


class Session:
    """A drive C: with the programs in its root and a work folder C:\\WORK
    that is the current folder of each step. A step runs TRANSDIR with an
    argument through ERRTO.COM, which keeps its standard error in En (a
    short name, so that ERRTO's own tail has room for the longest
    argument), keeps its standard output in OUTn.TXT, and flags its
    errorlevel and a CATALOG.TMP left behind (see tools/dos_batch.py). The stand-in's records of
    a step (STANDIN.COM's files) are kept as RECORDS names them."""

    # STANDIN.COM's file, and the prefix of its copy for step n.
    RECORDS = {"TAIL.TXT": "TAIL", "RAWTAIL.TXT": "RAWT", "VECTORS.TXT": "VEC",
               "MEM.TXT": "MEM", "PARENV.TXT": "PENV", "HANDLES.TXT": "HAND",
               "WROTE.TXT": "WROT"}

    def __init__(self, name):
        self.name = name
        self.scratch = tempfile.TemporaryDirectory()
        self.drive = pathlib.Path(self.scratch.name)
        for program in ("TRANSDIR.COM", "tests/STANDIN.COM", "tests/ERRTO.COM",
                        "tests/HANDLES.COM"):
            shutil.copy(BUILD / program, self.drive / pathlib.Path(program).name)
        (self.drive / "FLAG.TXT").write_bytes(b"flag\r\n")
        self.work = self.drive / "WORK"
        self.work.mkdir()
        self.lines = ["CD \\WORK"]
        self.steps = 0
        self.commands = {}
        self.floppies = {}

    def run_transdir(self, arguments, keep_records=False, options="", output=None, direct=False):
        """A step: TRANSDIR with an argument, through ERRTO with its options
        (or directly, where ERRTO could not run, on a DOS before 3.1);
        output names the file that standard output goes to (OUTn.TXT
        unless given), or is the whole redirection (">> NAME")."""
        self.steps += 1
        n = self.steps
        program = "C:\\TRANSDIR" if direct else f"C:\\ERRTO E{n}{options} \\TRANSDIR.COM"
        command = program + (" " + arguments if arguments else "")
        self.commands[n] = command
        redirect = output if output and output.startswith(">") else f"> {output or f'OUT{n}.TXT'}"
        self.lines += [f"{command} {redirect}", *dos_batch.step_flags(n)]
        if PROBE is not None:
            self.lines += PROBE.after_step(self, n, command)
        if keep_records:
            self.keep_records(n)
        return n

    def keep_records(self, n):
        for name, prefix in self.RECORDS.items():
            self.lines += [f"IF EXIST {name} COPY {name} {prefix}{n}.TXT",
                           f"IF EXIST {name} DEL {name}"]

    def add(self, *lines):
        self.lines += lines

    def start(self):
        limit = SESSION_LIMIT
        if DEADLINE is not None:
            limit = min(limit, int(DEADLINE - time.monotonic()))
        if limit <= 0:
            raise AssertionError(f"{self.name}: no time left for the session")
        try:
            dosbox_session.run(self.drive, self.lines, timeout=limit, floppies=self.floppies)
        except TimeoutError:
            raise AssertionError(f"{self.name}: DOSBox did not finish within {limit} s; "
                                 f"{self.last_step_begun()}") from None
        if PROBE is not None:
            PROBE.after_run(self)

    def last_step_begun(self):
        begun = [n for n in self.commands
                 if (self.work / f"E{n}").exists() or (self.work / f"OUT{n}.TXT").exists()]
        if not begun:
            return "no step began"
        n = max(begun)
        return f"step {n} began and did not end: {self.commands[n]}"

    def file(self, name):
        path = self.work / name
        return path.read_bytes() if path.exists() else None

    def errors(self, n):
        """What step n wrote on standard error."""
        return self.file(f"E{n}")

    def record(self, n, name):
        """STANDIN.COM's file name as it was after step n (0: the stand-in
        run by ERRTO alone)."""
        return self.file(f"{self.RECORDS[name]}{n}.TXT")

    def errorlevel(self, n):
        """Step n's errorlevel: 0, 1, or 2 for 2 or more."""
        return dos_batch.errorlevel(self.file(f"EL{n}.TXT"))

    def left_catalog(self, n):
        """Whether step n left a CATALOG.TMP behind."""
        return dos_batch.raised(self.file(f"LEFT{n}.TXT"))

    def close(self):
        self.scratch.cleanup()


# The Russian tree that real DIR lists: folder and file names in code page
# 866, made at run time rather than committed as raw bytes. DOSBox 0.74
# lists any such name but takes only five bytes above 7Fh in a path it is
# given (A0h, BDh, E5h, F6h, FFh: а, ╜, х, Ў and the no-break space), so
# the arguments name Latin folders, and the Cyrillic wildcard uses Ў.
TREE = ["ПАПКА/", "ПАПКА/ОТЧЕТ.ТХТ", "ПАПКА.TXT", "СМЕТА.ДОК", "ЩИТ.ТХТ", "ЁЛКА/",
        "ЎЗОР.ДОК", "ЎСЦЕ.ТХТ", "README.TXT",
        "SUB/", "SUB/ОТЧЕТ.ТХТ", "SUB/ЖУРНАЛ/", "SUB/ЧЕРТЕЖ.БАК", "SUB/ЭСКИЗ.ЮБЛ"]


def make_tree(root):
    for entry in TREE:
        path = root.joinpath(*(os.fsdecode(part.encode("cp866")) for part in entry.rstrip("/").split("/")))
        if entry.endswith("/"):
            path.mkdir(parents=True)
        else:
            path.write_bytes(b"x" * 123)
    # Fixed times, so that nothing in a listing depends on the moment.
    for path in [root, *root.rglob("*")]:
        os.utime(path, (820454400, 820454400))


class RealDir(unittest.TestCase):
    """TRANSDIR against DOSBox's own DIR on a Russian tree; and DOS's file
    table as it was after the runs (HANDLES.COM counts its free entries):
    TRANSDIR hands the interpreter NUL by writing its own handle table, and
    DOS's counts of the handles that refer to each file must come out
    right."""

    # Each argument, and names that DIR's own listing of it must show: a
    # listing that only says "Illegal Path." proves nothing.
    ARGUMENTS = {
        "folder": ("C:\\TREE", ["<DIR>", "ПАПКА", "ПАПКА    TXT", "СМЕТА    ДОК", "ЁЛКА"]),
        "subfolder": ("C:\\TREE\\SUB", ["ОТЧЕТ    ТХТ", "ЖУРНАЛ", "ЭСКИЗ    ЮБЛ"]),
        "Cyrillic wildcard": ("C:\\TREE\\Ў*.*", ["ЎЗОР     ДОК", "ЎСЦЕ     ТХТ"]),
        "quoted folder and switch": ('"C:\\TREE /W"', ["[ПАПКА]", "ЩИТ.ТХТ"]),
        "name matching nothing": ("C:\\TREE\\Ўх.*", ["not found"]),
    }
    # The most handles a parent may hold (ERRTO's /H:) for a run under
    # DOSBox's shell to list: with one more, TRANSDIR refuses, as no entry
    # of its handle table would be left free for the interpreter.
    MOST_HANDLES = 12

    @classmethod
    def setUpClass(cls):
        cls.session = Session(cls.__name__)
        make_tree(cls.session.drive / "TREE")
        cls.steps = {}
        for what, (argument, _) in cls.ARGUMENTS.items():
            dir_argument = argument.strip('"')
            n = cls.session.run_transdir(argument)
            cls.session.add(f"DIR {dir_argument} > RAW{n}.TXT")
            cls.steps[what] = n
            if n == 1:
                # After a first run: DOSBox keeps a file open for good at
                # its first EXEC of the shell.
                cls.session.add("C:\\HANDLES FREE0.TXT")
        # On a DOS that lets NUL be open only once at a time (ERRTO's /O).
        cls.one_nul = cls.session.run_transdir("C:\\TREE\\SUB", options=" /O")
        cls.session.add(f"DIR C:\\TREE\\SUB > RAW{cls.one_nul}.TXT")
        # A full root stood in for as FreeDOS words it (ERRTO fails the
        # check's AH=5Ah with 4, too many open files), with a CATALOG.TMP
        # from before, whose entry the redirection reuses, and a parent
        # holding the most handles with which a run still lists: the NUL
        # that TRANSDIR opens to see that 4 is no lack of handles must not
        # cost the interpreter one.
        cls.session.add("COPY C:\\FLAG.TXT CATALOG.TMP")
        cls.full_root = cls.session.run_transdir(
            "C:\\TREE\\SUB", options=f" /H:{cls.MOST_HANDLES} /F:1 /A:5A"
                                    f" /C:{failed_calls.TOO_MANY_OPEN_FILES}")
        cls.session.add(f"DIR C:\\TREE\\SUB > RAW{cls.full_root}.TXT")
        cls.extra = cls.session.run_transdir("C:\\TREE EXTRA /W")
        cls.current = cls.session.run_transdir("")
        cls.session.add("C:\\HANDLES FREE1.TXT")
        cls.session.start()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_output_is_the_model_applied_to_what_dir_prints(self):
        for what, n in self.steps.items():
            with self.subTest(what):
                raw = self.session.file(f"RAW{n}.TXT")
                self.assertTrue(raw, "DIR wrote nothing")
                self.assertEqual(listing_model.printed(raw), self.session.file(f"OUT{n}.TXT"))
                self.assertEqual(b"", self.session.errors(n))
                self.assertEqual(0, self.session.errorlevel(n))
                self.assertFalse(self.session.left_catalog(n), "CATALOG.TMP left behind")

    def test_dir_really_listed_the_russian_names(self):
        for what, n in self.steps.items():
            with self.subTest(what):
                raw = self.session.file(f"RAW{n}.TXT").decode("cp866")
                for name in self.ARGUMENTS[what][1]:
                    self.assertIn(name, raw)
                out = self.session.file(f"OUT{n}.TXT")
                self.assertTrue(all(byte < 0x80 for byte in out))
        self.assertNotIn("СМЕТА", self.session.file(f"RAW{self.steps['Cyrillic wildcard']}.TXT")
                         .decode("cp866"))

    def test_nul_opened_once_at_a_time_is_enough(self):
        n = self.one_nul
        self.assertEqual(b"", self.session.errors(n))
        self.assertEqual(0, self.session.errorlevel(n))
        self.assertEqual(listing_model.printed(self.session.file(f"RAW{n}.TXT")),
                         self.session.file(f"OUT{n}.TXT"))
        self.assertFalse(self.session.left_catalog(n), "CATALOG.TMP left behind")

    def test_full_root_with_catalog_from_before_lists_with_the_most_handles_held(self):
        n = self.full_root
        self.assertEqual((b"", 0), (self.session.errors(n), self.session.errorlevel(n)))
        self.assertEqual(listing_model.printed(self.session.file(f"RAW{n}.TXT")),
                         self.session.file(f"OUT{n}.TXT"))
        self.assertFalse(self.session.left_catalog(n), "CATALOG.TMP left behind")

    def test_arguments_after_the_first_change_nothing(self):
        self.assertEqual(self.session.file(f"OUT{self.steps['folder']}.TXT"),
                         self.session.file(f"OUT{self.extra}.TXT"))
        self.assertEqual(0, self.session.errorlevel(self.extra))

    def test_file_table_keeps_its_free_entries(self):
        before, after = self.session.file("FREE0.TXT"), self.session.file("FREE1.TXT")
        self.assertIsNotNone(before, "HANDLES did not count")
        self.assertGreater(int(before), 0)
        self.assertEqual(before, after, "free entries of DOS's file table before and after the runs")

    def test_no_argument_lists_the_current_folder(self):
        out = self.session.file(f"OUT{self.current}.TXT")
        self.assertIn(b"C:\\WORK", out)
        self.assertIn(b"CATALOG  TMP", out)
        self.assertEqual(0, self.session.errorlevel(self.current))
        self.assertFalse(self.session.left_catalog(self.current))


class OutputIsTheCatalog(unittest.TestCase):
    """Standard output that is CATALOG.TMP of the current folder itself, by
    > and by >>: refused with its one line, nothing run, the file as the
    shell left it; on DOSBox's folder drive, and on a FAT floppy image,
    which fsck.fat judges afterwards (each step there then makes a file,
    which clusters freed under the shell's handle would be shared with).
    And near misses, which list: CATALOG.TXT; and a copy of CATALOG.TMP on
    another drive, of the same size, date and time, appended to with >>
    from the folder of the original (COPY keeps date and time on DOS; not
    in DOSBox, so the copies are made so on the host). DOSBox keeps no file
    table for programs to read, so the signs tell; its shell opens a >>
    file at its very end, and a shell that steps back over a final Ctrl-Z,
    as COMMAND.COM 4.00 and 4DOS do, is stood in for by ERRTO's /Z:."""

    # Each case: what the batch does first, the redirection, ERRTO's
    # options, and what the file holds after it.
    CASES = {"new": (None, "> CATALOG.TMP", "", b""),
             "appended": ("ECHO before> CATALOG.TMP", ">> CATALOG.TMP", "", b"before\r\n"),
             "appended over a Ctrl-Z": ("COPY C:\\ENDSZ.TXT CATALOG.TMP", "> NUL",
                                        " /Z:CATALOG.TMP", ENDS_WITH_CTRL_Z)}

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        make_tree(s.drive / "TREE")
        (s.drive / "ENDSZ.TXT").write_bytes(ENDS_WITH_CTRL_Z)
        cls.refused = {}
        for name, (before, redirect, options, _) in cls.CASES.items():
            s.add(*([before] if before else []))
            n = cls.refused[name] = s.run_transdir("C:\\TREE\\SUB", output=redirect,
                                                   options=options)
            s.add(f"COPY CATALOG.TMP CAT{n}.TXT", "DEL CATALOG.TMP")
        # The signs' last byte read in vain (ERRTO fails the seek to it, the
        # third AH=42h, or the read, the first AH=3Fh): the file there
        # cannot be told from standard output, and is in the way.
        cls.last_byte_unread = {}
        for name, options, ax, code in (("seek", " /A:42 /F:3", 0x4202, 6),
                                        ("read", " /A:3F /F:1", 0x3F00, 5)):
            s.add("COPY C:\\ENDSZ.TXT CATALOG.TMP")
            n = s.steps + 1
            s.run_transdir("C:\\TREE\\SUB", output="> NUL",
                           options=f" /Z:CATALOG.TMP{options} /N:R{n}")
            cls.last_byte_unread[name] = (n, ax, code)
            s.add(f"COPY CATALOG.TMP CAT{n}.TXT", "DEL CATALOG.TMP")
        cls.near = s.run_transdir("C:\\TREE\\SUB", output="CATALOG.TXT")
        s.add(f"DIR C:\\TREE\\SUB > RAW{cls.near}.TXT")
        cls.image = s.drive / "SELF.IMG"
        qemu_session.make_disk(cls.image, ["CUR/", ("CATALOG.TMP", OLD_LISTING)], label="SELF")
        (s.work / "TWIN.TMP").write_bytes(OLD_LISTING)
        os.utime(s.work / "TWIN.TMP", (qemu_session.FIXED_MTIME, qemu_session.FIXED_MTIME))
        s.add("REN TWIN.TMP CATALOG.TMP")
        cls.twin = s.run_transdir("C:\\TREE\\SUB", output=">> D:\\CATALOG.TMP")
        s.add(f"COPY D:\\CATALOG.TMP TWIN{cls.twin}.TXT", "DEL CATALOG.TMP")
        s.floppies["d"] = cls.image
        s.add("D:", "CD \\CUR")
        cls.on_image = {}
        for name, (before, redirect, options, _) in cls.CASES.items():
            s.add(*([before] if before else []))
            s.steps += 1
            n = cls.on_image[name] = s.steps
            s.add(f"C:\\ERRTO C:\\WORK\\E{n}{options} C:\\TRANSDIR.COM C:\\TREE\\SUB "
                  f"{redirect}",
                  *dos_batch.step_flags(n, "C:\\WORK\\"),
                  f"COPY CATALOG.TMP C:\\WORK\\CAT{n}.TXT", "DEL CATALOG.TMP",
                  f"ECHO the next file made after step {n}> NEXT{n}.TXT")
        s.add("C:")
        s.start()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def assert_refused_with_the_file_as_left(self, steps):
        for name, n in steps.items():
            with self.subTest(name):
                self.assertEqual(message(texts.message("standard_output_is_listing_file")),
                                 self.session.errors(n))
                self.assertEqual(1, self.session.errorlevel(n))
                self.assertEqual(self.CASES[name][3], self.session.file(f"CAT{n}.TXT") or b"")

    def test_refused_and_the_file_as_the_shell_left_it(self):
        self.assert_refused_with_the_file_as_left(self.refused)
        for n in self.refused.values():
            self.assertTrue(self.session.left_catalog(n), "CATALOG.TMP is gone")

    def test_refused_on_a_fat_image_and_the_image_sound(self):
        self.assert_refused_with_the_file_as_left(self.on_image)
        checked = subprocess.run(["fsck.fat", "-n", str(self.image)], capture_output=True,
                                 text=True, timeout=60)
        self.assertEqual(0, checked.returncode, checked.stdout + checked.stderr)

    def test_a_last_byte_unread_is_in_the_way(self):
        for name, (n, ax, code) in self.last_byte_unread.items():
            with self.subTest(name):
                record = failed_calls.parse_record(self.session.file(f"R{n}"))
                self.assertEqual((ax, 0xFFFF if ax == 0x4202 else 1),
                                 (record.failed.ax, record.failed.cx))
                self.assertEqual(message(texts.with_cause(
                    texts.message("cannot_prepare_listing_file"), code)), self.session.errors(n))
                self.assertEqual(1, self.session.errorlevel(n))
                self.assertEqual(ENDS_WITH_CTRL_Z, self.session.file(f"CAT{n}.TXT"))

    def test_near_miss_lists_whole(self):
        n = self.near
        self.assertEqual(b"", self.session.errors(n))
        self.assertEqual(0, self.session.errorlevel(n))
        self.assertEqual(listing_model.printed(self.session.file(f"RAW{n}.TXT")),
                         self.session.file("CATALOG.TXT"))

    def test_copy_on_another_drive_appended_to_lists_whole(self):
        n = self.twin
        self.assertEqual((b"", 0), (self.session.errors(n), self.session.errorlevel(n)))
        self.assertEqual(OLD_LISTING + listing_model.printed(self.session.file(f"RAW{self.near}.TXT")),
                         self.session.file(f"TWIN{n}.TXT"))


class FullRootOnAnImage(unittest.TestCase):
    """The current folder a full root directory, on FAT floppy images: with
    a CATALOG.TMP from before, whose entry the shell's redirection of DIR
    reuses, the listing comes whole; without one, TRANSDIR refuses before
    anything runs, with DOSBox's own cause: 2, "file not found", which
    DOSBox gives for any create that fails on a drive (a read-only folder's
    too), so that it cannot be worded as a full directory.

    The codes that FreeDOS and MS-DOS give there instead are stood in for
    by ERRTO failing the check's AH=5Ah (/F:1 /A:5A /C:): MS-DOS's 5 on a
    drive that AX=4409h (ERRTO's /I:) answers as a SUBST (8000h), still
    one of the machine's own, is worded as a full directory, and on a
    remote one (1000h), where 5 may be a read-only directory, stays access
    denied."""

    # A root of a 1.44 MB floppy holds 224 entries: the volume label, the
    # folder listed, one file and these fill it.
    FILLERS = [f"F{number:03}.TXT" for number in range(224 - 3)]
    STEP = ("C:\\ERRTO C:\\WORK\\E{n}{options} C:\\TRANSDIR.COM {argument}"
            " > C:\\WORK\\OUT{n}.TXT")
    # AX=4409h's answer for the current drive, and the cause that MS-DOS's
    # access denied comes out as.
    DRIVES = {"SUBST": ("8000", failed_calls.CANNOT_MAKE_ENTRY),
              "remote": ("1000", failed_calls.ACCESS_DENIED)}

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        (s.work / "OLD.TMP").write_bytes(OLD_LISTING)
        for drive, last in (("d", ("CATALOG.TMP", OLD_LISTING)), ("e", ("FILL.TXT", b""))):
            s.floppies[drive] = s.drive / f"{drive.upper()}.IMG"
            qemu_session.make_disk(s.floppies[drive], ["SUB/", last] + cls.FILLERS)
        s.add("D:")
        cls.replaced = cls.step(s, "D:\\SUB")
        # The reference as DIR writes it into an entry of the root there,
        # once TRANSDIR has deleted CATALOG.TMP, so that the free space it
        # shows is the same.
        s.add("DIR D:\\SUB > CATALOG.TMP", "COPY CATALOG.TMP C:\\WORK\\RAW.TXT")
        s.add("E:")
        cls.refused = cls.step(s, "E:\\SUB")
        cls.drives = {what: cls.step(s, "E:\\SUB", f" /F:1 /A:5A /C:{failed_calls.ACCESS_DENIED}"
                                                      f" /I:{answer}")
                      for what, (answer, _) in cls.DRIVES.items()}
        s.add("C:")
        s.start()

    @classmethod
    def step(cls, s, argument, options=""):
        s.steps += 1
        n = s.steps
        s.add(cls.STEP.format(n=n, argument=argument, options=options),
              *dos_batch.step_flags(n, "C:\\WORK\\"))
        return n

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_old_catalog_replaced_in_its_entry_lists_whole(self):
        s, n = self.session, self.replaced
        self.assertEqual((b"", 0), (s.errors(n), s.errorlevel(n)))
        self.assertEqual(listing_model.printed(s.file("RAW.TXT")), s.file(f"OUT{n}.TXT"))
        self.assertFalse(s.left_catalog(n), "CATALOG.TMP left behind")

    def test_full_root_without_catalog_is_refused(self):
        s, n = self.session, self.refused
        self.assertEqual(message(texts.with_cause(texts.message("cannot_prepare_listing_file"),
                                                  failed_calls.FILE_NOT_FOUND)),
                         s.errors(n))
        self.assertEqual((1, b""), (s.errorlevel(n), s.file(f"OUT{n}.TXT")))

    def test_access_denied_is_a_full_directory_on_a_drive_of_the_machine_s_own(self):
        s = self.session
        for what, (_, cause) in self.DRIVES.items():
            with self.subTest(what):
                n = self.drives[what]
                self.assertEqual(message(texts.with_cause(
                    texts.message("cannot_prepare_listing_file"), cause)), s.errors(n))
                self.assertEqual((1, b""), (s.errorlevel(n), s.file(f"OUT{n}.TXT")))


class StandIn(unittest.TestCase):
    """TRANSDIR with STANDIN.COM as COMSPEC: prepared listings, the exact
    command tail, what the interpreter gets for its time (memory, the
    INT 23h and INT 24h handlers), and the failures."""

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        listings = {path.name: path.read_bytes() for path in sorted(FIXTURES.glob("*.lst"))}
        listings["big.lst"] = (russian_listing.listing_of_size(70_000)
                               + listings["corners.lst"])
        cls.listings = {}
        s.add("SET COMSPEC=C:\\STANDIN.COM")
        # The stand-in run by ERRTO as TRANSDIR is, in the same environment:
        # what it finds without TRANSDIR in between (records of step 0).
        s.add("C:\\ERRTO E0 \\STANDIN.COM")
        s.keep_records(0)
        for i, (name, data) in enumerate(listings.items()):
            dos_name = f"L{i}.LST"
            (s.work / dos_name).write_bytes(data)
            s.add(f"COPY {dos_name} LISTING.TXT")
            cls.listings[name] = (s.run_transdir("C:\\DOS", keep_records=True), data)

        (s.work / "OLD.TMP").write_bytes(OLD_LISTING)
        s.add("COPY L0.LST LISTING.TXT")
        s.add("COPY OLD.TMP CATALOG.TMP")
        cls.too_long = s.run_transdir("A" * 106, keep_records=True)
        s.add("COPY CATALOG.TMP KEPT1.TMP")
        cls.longest = s.run_transdir("B" * 105, keep_records=True)
        s.add("COPY OLD.TMP CATALOG.TMP")
        cls.no_argument = s.run_transdir("", keep_records=True)
        cls.extra = s.run_transdir("C:\\DOS EXTRA /W", keep_records=True)
        cls.quoted = s.run_transdir('"C:\\DOS /W"', keep_records=True)
        s.add("DEL LISTING.TXT")
        cls.no_listing = s.run_transdir("C:\\DOS", keep_records=True)
        s.add("COPY OLD.TMP CATALOG.TMP")
        cls.unsafe = s.run_transdir('"A:|FORMAT"', keep_records=True)
        # DOSBox reports the DOS version that VER SET gives it; ERRTO, on
        # the same runtime, would refuse the old one itself.
        s.add("COPY OLD.TMP CATALOG.TMP", "VER SET 3 0")
        cls.old_dos = s.run_transdir("C:\\DOS", keep_records=True, direct=True)
        s.add("COPY CATALOG.TMP KEPT0.TMP", "VER SET 3 10")
        cls.oldest_dos = s.run_transdir("C:\\DOS", keep_records=True, direct=True)
        s.add("COPY CATALOG.TMP KEPT2.TMP", "VER SET 5 0", "COPY OLD.TMP CATALOG.TMP")
        s.add("SET COMSPEC=C:\\NOSUCH.COM")
        cls.no_program = s.run_transdir("C:\\DOS")
        s.add("SET COMSPEC=")
        cls.no_comspec = s.run_transdir("C:\\DOS")
        s.add("COPY CATALOG.TMP KEPT.TMP")
        s.start()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def assert_tail(self, n, argument):
        """The tail that STANDIN got: the text, and in the PSP its length
        byte in front and a CR behind."""
        text = f"/c DIR {argument} > CATALOG.TMP".encode()
        self.assertEqual(text, self.session.record(n, "TAIL.TXT"))
        self.assertEqual(bytes([len(text)]) + text + b"\r", self.session.record(n, "RAWTAIL.TXT"))

    def test_output_matches_the_model(self):
        for name, (n, data) in self.listings.items():
            with self.subTest(name):
                self.assertEqual(listing_model.printed(data), self.session.file(f"OUT{n}.TXT"))
                self.assertEqual(b"", self.session.errors(n))
                self.assertEqual(0, self.session.errorlevel(n))
                self.assert_tail(n, "C:\\DOS")
                self.assertFalse(self.session.left_catalog(n))

    def test_big_listing_is_over_64_kilobytes(self):
        self.assertGreater(len(self.listings["big.lst"][1]), 65536)

    def test_tail_carries_the_argument_as_given(self):
        for n, argument in ((self.longest, "B" * 105), (self.no_argument, ""),
                            (self.extra, "C:\\DOS"), (self.quoted, "C:\\DOS /W")):
            with self.subTest(argument[:12]):
                self.assert_tail(n, argument)
                self.assertEqual(b"", self.session.errors(n))
                self.assertEqual(0, self.session.errorlevel(n))

    def test_interpreter_gets_the_memory_that_transdir_does_not_hold(self):
        # TRANSDIR holds its block up to the end of its stack, and DOS adds
        # the block's MCB and the environment copy it made for TRANSDIR,
        # with its MCB, in front: the stand-in finds that much less free
        # than without TRANSDIR, and no more.
        held = 16 * image_symbol("__held_paragraphs")
        alone = int(self.session.record(0, "MEM.TXT"))
        for name, (n, _) in self.listings.items():
            with self.subTest(name):
                environment = int(self.session.record(n, "PARENV.TXT"))
                floor = alone - (16 + held) - (16 + environment)
                self.assertGreaterEqual(int(self.session.record(n, "MEM.TXT")), floor,
                                        f"{held} bytes held, {environment} of environment")

    def test_interpreter_gets_nul_as_its_standard_input_and_output(self):
        # INT 21h AX=4400h's device information: bit 7 a device, bit 2 NUL.
        # Run by ERRTO alone, the stand-in has the console.
        alone = struct.unpack("<2H", self.session.record(0, "HANDLES.TXT"))
        self.assertNotEqual(alone[0] & 0x84, 0x84, "the console reads as NUL")
        for name, (n, _) in self.listings.items():
            with self.subTest(name):
                handles = struct.unpack("<2H", self.session.record(n, "HANDLES.TXT"))
                self.assertEqual([h & 0x84 for h in handles], [0x84, 0x84],
                                 f"standard input and output: {handles[0]:04X}h, "
                                 f"{handles[1]:04X}h")

    def test_interpreter_s_standard_output_takes_writes(self):
        # AX after one byte written to handle 1, and 1 where DOS refused it
        # (DOSBox does not look at a device handle's mode; the real-DOS
        # suites do).
        for name, (n, _) in self.listings.items():
            with self.subTest(name):
                self.assertEqual(struct.unpack("<2H", self.session.record(n, "WROTE.TXT")),
                                 (1, 0))

    def test_interpreter_gets_the_handlers_that_transdir_was_given(self):
        given = self.session.record(0, "VECTORS.TXT")
        self.assertEqual(8, len(given))
        for name, (n, _) in self.listings.items():
            with self.subTest(name):
                self.assertEqual(given, self.session.record(n, "VECTORS.TXT"))

    def test_failures_give_errorlevel_1_no_output_and_keep_the_old_listing_file(self):
        for what, n, text in (
                ("106 characters", self.too_long, texts.message("argument_too_long")),
                ("a pipe", self.unsafe, texts.message("argument_unsafe")),
                ("COMSPEC naming no program", self.no_program,
                 texts.with_cause(texts.result("not_started"), 2)),
                ("COMSPEC unset", self.no_comspec, texts.result("no_interpreter"))):
            with self.subTest(what):
                self.assertEqual(message(text), self.session.errors(n))
                self.assertEqual(1, self.session.errorlevel(n))
                self.assertEqual(b"", self.session.file(f"OUT{n}.TXT"))
                self.assertIsNone(self.session.record(n, "TAIL.TXT"), "the interpreter ran")
        self.assertEqual(OLD_LISTING, self.session.file("KEPT1.TMP"))
        self.assertEqual(OLD_LISTING, self.session.file("KEPT.TMP"))

    def test_dos_before_3_1_is_refused_before_anything_runs(self):
        self.assertEqual(1, self.session.errorlevel(self.old_dos))
        self.assertEqual(b"", self.session.file(f"OUT{self.old_dos}.TXT"))
        self.assertIsNone(self.session.record(self.old_dos, "TAIL.TXT"), "the interpreter ran")
        self.assertEqual(OLD_LISTING, self.session.file("KEPT0.TMP"))
        # DOS 3.10 runs the stand-in, which finds no LISTING.TXT and makes
        # no listing: the CATALOG.TMP from before is not it, and stays.
        self.assertEqual(1, self.session.errorlevel(self.oldest_dos))
        self.assertEqual(b"", self.session.file(f"OUT{self.oldest_dos}.TXT"))
        self.assertEqual(OLD_LISTING, self.session.file("KEPT2.TMP"))
        self.assert_tail(self.oldest_dos, "C:\\DOS")

    def test_no_listing_file_gives_errorlevel_1_and_no_output(self):
        self.assertEqual(message(texts.with_exit_code(texts.message("made_no_listing"), 0)),
                         self.session.errors(self.no_listing))
        self.assertEqual(1, self.session.errorlevel(self.no_listing))
        self.assertEqual(b"", self.session.file(f"OUT{self.no_listing}.TXT"))
        self.assertIsNotNone(self.session.record(self.no_listing, "TAIL.TXT"))


class FullDisk(unittest.TestCase):
    """CATALOG.TMP on a FAT floppy image that is the current drive (D:), at
    each level of tools/full_disk.py: no free cluster, one, a few short of
    the listing, and room to spare. A listing that could not be written
    whole is never printed, and never with errorlevel 0. Only the levels
    full and room: DOSBox 0.74 itself dies (SIGFPE) and spoils the image
    when its shell's redirection of DIR fills an imgmount'ed disk, and a
    program's writes there (STANDIN.COM's) were seen to go on past the free
    clusters and lose others, so that no level in between is DOS's doing.
    STANDIN.COM writes a prepared listing, with its record files on the
    image from the start, each in a cluster it keeps. Each step
    runs through ERRTO, whose record gives the largest free block before
    and after; HANDLES counts DOS's free file entries before and after."""

    RECORD_FILES = ("TAIL.TXT", "RAWTAIL.TXT", "VECTORS.TXT", "MEM.TXT", "PARENV.TXT",
                    "HANDLES.TXT")

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        cls.listing = (FIXTURES / "russian.lst").read_bytes() * 6
        s.floppies["d"] = full_disk.make(
            s.drive / "FULL.IMG",
            [("LISTING.TXT", cls.listing), *((name, b"-") for name in cls.RECORD_FILES)])
        # After a first EXEC of the shell: DOSBox keeps a file open for
        # good at its first one.
        s.add("SET COMSPEC=C:\\STANDIN.COM", "C:\\ERRTO C:\\WORK\\E0 C:\\TRANSDIR.COM C:\\",
              "SET COMSPEC=Z:\\COMMAND.COM", "C:\\ERRTO C:\\WORK\\E0 C:\\TRANSDIR.COM C:\\",
              "C:\\HANDLES C:\\WORK\\FREE0.TXT", "SET COMSPEC=C:\\STANDIN.COM", "D:", "CD \\")
        cls.steps = {}

        def step(level):
            s.steps += 1
            n = cls.steps[level] = s.steps
            return [f"C:\\ERRTO C:\\WORK\\E{n} /N:C:\\WORK\\N{n}.TXT C:\\TRANSDIR.COM "
                    f"{full_disk.FOLDER} > C:\\WORK\\OUT{n}.TXT",
                    *dos_batch.step_flags(n, "C:\\WORK\\")]

        s.add(*full_disk.batch(step, lambda name: [f"COPY {name} C:\\WORK\\KEPT.TMP"],
                               levels=("full", "room")))
        s.add("C:", "SET COMSPEC=Z:\\COMMAND.COM", "C:\\HANDLES FREE1.TXT")
        s.start()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_each_level(self):
        reference = listing_model.printed(self.listing)
        self.assertGreater(len(reference), (full_disk.FEW + 1) * full_disk.CLUSTER,
                           "the listing is not a few clusters over FEW")
        for level, n in self.steps.items():
            with self.subTest(level):
                expected = full_disk.expected_text(level)
                out = self.session.file(f"OUT{n}.TXT")
                if expected is None:
                    self.assertEqual(b"", self.session.errors(n))
                    self.assertEqual(0, self.session.errorlevel(n))
                    self.assertEqual(reference, out)
                else:
                    self.assertEqual(message(expected), self.session.errors(n))
                    self.assertEqual(1, self.session.errorlevel(n))
                    self.assertEqual(b"", out)
                # Refused at full, the old CATALOG.TMP stays (KEPT.TMP).
                self.assertEqual(level == "full", self.session.left_catalog(n), "CATALOG.TMP")
                record = failed_calls.parse_record(self.session.file(f"N{n}.TXT"))
                self.assertIsNotNone(record, "ERRTO left no record")
                self.assertEqual([], failed_calls.surroundings_problems(record))

    def test_old_catalog_kept_when_refused(self):
        self.assertEqual(full_disk.OLD_LISTING, self.session.file("KEPT.TMP"))


class NamedDrives(unittest.TestCase):
    """A drive that the argument names, other than the current one, is read
    before anything runs (INT 21h AH=36h, once), and refused where DOS
    cannot read it: a drive that is not there (Q:, and F:, whose image of
    zeros DOSBox's IMGMOUNT does not mount: DOSBox has no drive without a
    diskette, and raises no critical error), with one line naming the drive
    and the cause, errorlevel 1, a CATALOG.TMP from before kept. A drive
    that is there lists as before: a FAT floppy image (B:), DOSBox's own
    Z:. ERRTO counts the AH=36h calls (/A:36 /F:0): the current drive's two
    (before DIR and after it), and one for the other drive."""

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        s.floppies["b"] = qemu_session.make_disk(s.drive / "B.IMG", ["WORK/ОТЧЕТ.ТХТ"])
        s.floppies["f"] = s.drive / "ZERO.IMG"
        s.floppies["f"].write_bytes(bytes(1440 * 1024))
        (s.drive / "OLD.TMP").write_bytes(OLD_LISTING)
        cls.refused = {}
        for argument, drive in (("Q:\\X", "Q"), ("F:", "F"), ('"/W Q:"', "Q")):
            s.add("COPY C:\\OLD.TMP CATALOG.TMP > NUL")
            n = s.run_transdir(argument)
            cls.refused[argument] = (n, drive)
            s.add(f"IF EXIST CATALOG.TMP COPY CATALOG.TMP KEPT{n}.TXT > NUL",
                  "IF EXIST CATALOG.TMP DEL CATALOG.TMP")
        cls.listed = {}
        for argument in ("B:\\WORK", "Z:\\"):
            n = cls.listed[argument] = s.run_transdir(argument)
            s.add(f"DIR {argument} > RAW{n}.TXT")
        cls.counted = {}
        for argument in ("Z:\\", "C:\\"):
            n = s.steps + 1
            cls.counted[argument] = s.run_transdir(argument, options=f" /A:36 /F:0 /N:R{n}")
        s.start()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_a_drive_that_is_not_there_is_refused(self):
        for argument, (n, drive) in self.refused.items():
            with self.subTest(argument):
                self.assertEqual(message(texts.unreadable_drive(drive, failed_calls.INVALID_DRIVE)),
                                 self.session.errors(n))
                self.assertEqual(1, self.session.errorlevel(n))
                self.assertEqual(b"", self.session.file(f"OUT{n}.TXT"))
                self.assertEqual(OLD_LISTING, self.session.file(f"KEPT{n}.TXT"))

    def test_a_drive_that_is_there_lists_as_before(self):
        for argument, n in self.listed.items():
            with self.subTest(argument):
                raw = self.session.file(f"RAW{n}.TXT")
                self.assertIn(b"Directory of", raw)
                self.assertEqual(listing_model.printed(raw), self.session.file(f"OUT{n}.TXT"))
                self.assertEqual(b"", self.session.errors(n))
                self.assertEqual(0, self.session.errorlevel(n))

    def test_the_other_drive_is_read_once_the_current_one_not_again(self):
        for argument, calls in (("Z:\\", 3), ("C:\\", 2)):
            with self.subTest(argument):
                n = self.counted[argument]
                record = failed_calls.parse_record(self.session.file(f"R{n}"))
                self.assertIsNotNone(record, "ERRTO left no record")
                self.assertEqual(0, record.exit_code)
                self.assertEqual(calls, record.calls, "AH=36h calls")


def take_arguments():
    """BUILD_DIR [TIME_LIMIT] from the command line, before unittest sees it."""
    global BUILD, DEADLINE
    BUILD = pathlib.Path(sys.argv.pop(1)).resolve()
    texts.use(BUILD)
    if len(sys.argv) > 1 and sys.argv[1].isdigit():
        # Ten seconds for DOSBox to be stopped and the report written.
        DEADLINE = time.monotonic() + int(sys.argv.pop(1)) - 10


def main():
    take_arguments()
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
