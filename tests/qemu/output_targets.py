"""Standard output's targets, DIR's arguments and the interpreter's command:
where the listing goes, what DIR is asked, the characters refused, DIR's /P,
4DOS as the interpreter, the drives the argument names, a Russian DIR.

Groups of the real-DOS suite (run_qemu_tests.py, which runs them).
"""
import re
import struct

from tests import listing_model, texts
from tests.dos.failed_calls import parse_record
from tests.qemu import run_qemu_tests as base
from tests.qemu.run_qemu_tests import (BIG_FILES, EARLIER_TEXT, ERRTO, FOUR_DOS, NO_4DOS,
                                      OLD_LISTING, QEMU_FOR_4DOS, REFUSED, RealDosGroup, STANDIN,
                                      TEST_PROGRAMS, WORK, WORK_FOLDER, batch_text, listed_folder,
                                      non_blank_lines, path_entry, sample_listing,
                                      transdir_program)
from tools.qemu_session import FREEDOS, MSDOS4, MSDOS4RU, SVARDOS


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
        boot.put(transdir_program(), base.SYSTEM.tools_folder[3:] + "TRANSDIR.COM")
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
        # reader of the system's own. (SvarCOM's "A | B > FILE" makes no
        # FILE either.)
        cls.piped = None
        if base.SYSTEM.has_tools:
            cls.piped = s.transdir(WORK, f'| {base.SYSTEM.tools_folder}FIND /V "@@@" > A:\\OUT{{n}}.TXT')
        cls.to_nul = s.transdir(WORK, "> NUL")
        cls.to_console = s.transdir(WORK, "")
        s.reference(cls.to_console, f"DIR {WORK}")
        cls.to_printer = s.transdir(WORK, "> PRN")
        # From a folder without it, so that only PATH finds it.
        s.add("CD \\RUN", f"SET PATH={path_entry(base.SYSTEM.tools_folder)}")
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
        if self.piped is None:
            self.skipTest(f"no FIND on the {base.SYSTEM.title} floppy")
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
        # SvarCOM's DIR names a folder with its closing backslash.
        "no_argument": {FREEDOS: b"B:\\PARTA", MSDOS4: b"B:\\PARTA", SVARDOS: b"B:\\PARTA\\"},
        "switch_before_the_path": {FREEDOS: b"B:\\PARTA", MSDOS4: b"A:\\STILL",
                                   SVARDOS: b"B:\\PARTA\\"},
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
        cases = dict(cls.CASES, **(cls.FREEDOS_CASES if base.SYSTEM is FREEDOS else {}))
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
                self.assertEqual(listed_folder(self.printed(name)), listed[base.SYSTEM.dos])

    def test_cyrillic_folder_found_as_the_system_upper_cases(self):
        listing = self.r.out(self.case_steps["letters_code_page_437_changes"])
        self.assertEqual(b"STAROE" in listing, base.SYSTEM.dos is not MSDOS4, listing)


SWITCH_LISTING = sample_listing(3)


class Interpreter(RealDosGroup):
    """The interpreter TRANSDIR runs: none to run, which is a failure that
    leaves everything as it was; and the tail it is given, which starts
    with DOS's switch character (INT 21h AX=3701h sets it, SWITCHAR.COM
    here; every system takes it): STANDIN, as the interpreter, keeps the tail
    in TAIL.TXT. FreeCOM takes its switches with that character: it lists
    under "-" too. While the switch character is "-", MS-DOS 4.00's
    COMMAND.COM runs no program named by a path ("Cannot execute A:/\\X"):
    the steps name TRANSDIR and SWITCHAR without one, from A:\\."""

    a_files = {"CATALOG.TMP": OLD_LISTING, "LISTING.TXT": SWITCH_LISTING}
    built_files = dict(TEST_PROGRAMS, **{"SWITCHAR.COM": "tests/SWITCHAR.COM"})

    CASES = {"comspec_unset": "", "comspec_names_no_file": "A:\\NOSUCH.COM"}
    # MS-DOS 4.00's COMMAND.COM and SvarCOM take /C only, whatever the
    # switch character: given "-c" they stay, an interpreter reading NUL
    # for ever, and so would TRANSDIR under them (measured: the boot hangs
    # there). Not run there.
    REAL_INTERPRETER_UNDER_DASH = {FREEDOS: True, MSDOS4: False, SVARDOS: False}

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
            n = s.transdir(WORK, comspec=STANDIN, program=cls.by_name())
            s.add(f"COPY TAIL.TXT TAIL{n}.TXT > NUL", f"COPY HANDLES.TXT HAND{n}.TXT > NUL",
                  f"COPY WROTE.TXT WROTE{n}.TXT > NUL")
            cls.switch_steps[character] = n
            if character == "-" and cls.REAL_INTERPRETER_UNDER_DASH[base.SYSTEM.dos]:
                cls.under_dash = s.transdir(WORK, program="TRANSDIR")
        if cls.under_dash is not None:
            s.reference(cls.under_dash, f"DIR {WORK} > A:\\RAW{{n}}.TXT")
        # Started with ESP's upper half set (ERRTO's /S), which DOS does not
        # promise clear; ERRTO records ESP at the program's calls.
        # SWITCHAR.COM, which leaves ESP alone, shows that the system hands
        # the upper half on.
        esp_run = f"{ERRTO} ESPE.TXT /S /N:ESP.TXT A:\\TRANSDIR.COM {WORK} > ESPOUT.TXT"
        if base.SYSTEM in base.RELOADS_FROM_COMSPEC:
            s.add(esp_run.replace(" A:\\TRANSDIR", f" /E:COMSPEC={STANDIN} A:\\TRANSDIR"))
        else:
            s.add(f"SET COMSPEC={STANDIN}", esp_run, f"SET COMSPEC={base.SYSTEM.interpreter}")
        s.add(f"{ERRTO} CTLE.TXT /S /N:ESPCTL.TXT A:\\SWITCHAR.COM /")

    @staticmethod
    def by_name():
        """How a switch step names TRANSDIR: without a path (see above),
        but where a step's COMSPEC must reach it by ERRTO's environment
        (Script.transdir), as ERRTO runs it."""
        return "A:\\TRANSDIR" if base.SYSTEM in base.RELOADS_FROM_COMSPEC else "TRANSDIR"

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
            self.skipTest(f"{base.SYSTEM.title}'s interpreter takes /C only")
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
        if base.SYSTEM is FREEDOS:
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


# A diskette's worth of zeros: a diskette that was never formatted.
UNFORMATTED = bytes(1440 * 1024)


class UnreadableDrive(RealDosGroup):
    """An argument naming a drive that DOS cannot read: B: without a
    diskette, or a drive that is not there (Q:). TRANSDIR reads the drive
    before anything runs, its own critical-error handler answering Fail, and
    refuses it at once with one line naming the drive and DOS's cause,
    errorlevel 1, a CATALOG.TMP from before kept. Under every interpreter:
    before, 4DOS asked its Abort, Retry, Fail question on NUL, its standard
    input under TRANSDIR, and never ended (the group's time limit catches
    that). Each word of the argument that starts with a letter and a colon
    names a drive, the switches' too (a switch before the path: FreeCOM and
    4DOS read the path, and MS-DOS 4.00's DIR, which would list the current
    folder, is not run either)."""

    b_drive = "empty"
    a_files = {"KEEP.TMP": OLD_LISTING}
    qemu_options = QEMU_FOR_4DOS  # for the 4DOS steps; the rest the same
    timeout = 40
    # argument: the drive refused. The current drive is A:.
    ARGUMENTS = {"B:": "B", "B:*.TXT": "B", '"B:\\ПАРТА /W"': "B", '"/W B:\\ПАРТА"': "B",
                 '"A:\\ B:\\"': "B", "Q:\\X": "Q"}
    # What QEMU's drive without a diskette raises, on FreeDOS and MS-DOS
    # 4.00 alike: a general failure (DI = 0Ch), 19 + 12.
    CAUSES = {"B": 31, "Q": 15}

    @classmethod
    def interpreters(cls):
        """The interpreters to run DIR under: the system's own, and 4DOS
        where the floppy has it."""
        return [None, FOUR_DOS] if base.SYSTEM.dos is FREEDOS else [None]

    @classmethod
    def build(cls, s):
        cls.case_steps = []
        for comspec in cls.interpreters():
            for argument in cls.ARGUMENTS:
                s.add("COPY A:\\KEEP.TMP A:\\CATALOG.TMP > NUL")
                n = s.transdir(argument, comspec=comspec)
                s.add(f"COPY A:\\CATALOG.TMP A:\\KEPT{n}.TXT > NUL", "DEL A:\\CATALOG.TMP")
                cls.case_steps.append((comspec or "the system's", argument, n))

    def test_refused_at_once_naming_the_drive_and_the_cause(self):
        for comspec, argument, n in self.case_steps:
            with self.subTest(f"{argument} under {comspec}"):
                drive = self.ARGUMENTS[argument]
                self.assertRefused(n)
                self.assertEqual(non_blank_lines(self.r.console_of(n)), [texts.line(
                    texts.unreadable_drive(drive, self.CAUSES[drive])).rstrip()])
                self.assertEqual(self.r.file(f"A:\\KEPT{n}.TXT"), OLD_LISTING)


class UnformattedDiskette(RealDosGroup):
    """B: holding a diskette that was never formatted (zeros). MS-DOS 4.00
    cannot read it (a general failure): refused as a drive without a
    diskette is; SvarDOS's kernel raises unknown media, and TRANSDIR says
    so. FreeDOS 2042 reads it as an empty diskette (AH=36h gives it free
    clusters; its DIR and 4DOS's list an empty volume, with no critical
    error): TRANSDIR lists what DIR lists, under both. Nothing is written
    there: the diskette holds no file system for fsck.fat, and must be the
    same zeros after the boot."""

    a_files = {"KEEP.TMP": OLD_LISTING}
    qemu_options = QEMU_FOR_4DOS
    timeout = 40
    READABLE = {FREEDOS: True, MSDOS4: False, SVARDOS: False}
    # Where it is not read, the cause: a general failure, 19 + 12, as for a
    # drive without a diskette; on SvarDOS unknown media, 19 + 7.
    CAUSES = {MSDOS4: UnreadableDrive.CAUSES["B"], SVARDOS: 19 + 7}

    @classmethod
    def why_left_out(cls):
        if base.SYSTEM.dos not in cls.READABLE:
            return "what its DOS does with a diskette of zeros is not measured"
        return super().why_left_out()

    @classmethod
    def make_b_disk(cls, path):
        path.write_bytes(UNFORMATTED)
        return path

    @classmethod
    def written_disks(cls, boot):
        return {"A:": boot.disk_a}  # B: has no file system: see the next check

    def test_the_diskette_is_left_as_it_was(self):
        self.assertEqual(self.r.boot.disk_b.read_bytes(), UNFORMATTED)

    @classmethod
    def build(cls, s):
        cls.case_steps = []
        for comspec in UnreadableDrive.interpreters():
            s.add("COPY A:\\KEEP.TMP A:\\CATALOG.TMP > NUL")
            n = s.transdir("B:", comspec=comspec)
            s.add(f"COPY A:\\CATALOG.TMP A:\\KEPT{n}.TXT > NUL", "DEL A:\\CATALOG.TMP")
            if cls.READABLE[base.SYSTEM.dos]:
                dir_command = f"{comspec} /C DIR B:" if comspec else "DIR B:"
                s.reference(n, dir_command + " > A:\\RAW{n}.TXT")
            cls.case_steps.append((comspec or "the system's", n))

    def test_listed_where_dos_reads_it_else_refused(self):
        for comspec, n in self.case_steps:
            with self.subTest(comspec):
                if self.READABLE[base.SYSTEM.dos]:
                    self.assertSucceeded(n)
                    # 4DOS makes up a serial number for a boot sector of
                    # zeros, another at each look.
                    made_up = re.compile(rb"(Serial number is) \S+")
                    self.assertListing(made_up.sub(rb"\1", self.r.out(n)),
                                       made_up.sub(rb"\1", self.r.raw(n)))
                    continue
                self.assertRefused(n)
                self.assertEqual(non_blank_lines(self.r.console_of(n)), [texts.line(
                    texts.unreadable_drive("B", self.CAUSES[base.SYSTEM.dos])).rstrip()])
                self.assertEqual(self.r.file(f"A:\\KEPT{n}.TXT"), OLD_LISTING)


# DIR's Russian folder marker, as the Russian MS-DOS 4.00 writes it (the
# same ten columns as " <DIR>    ").
RUSSIAN_MARKER = " <ПАПКА>  ".encode("cp866")


class RussianDir(RealDosGroup):
    """A real DIR that writes the Russian folder marker: the Russian MS-DOS
    4.00's. Every folder line of its own listing comes out with "<DIR>  "
    in the marker's place, and a folder or a file named ПАПКА keeps its
    name, as PAPKA; the whole listing is the model's, header and trailer in
    Russian included."""

    disk_entries = WORK_FOLDER + ["ПАПКА"]
    ARGUMENTS = [WORK, "B:\\", f"{WORK}\\П*.*", f'"{WORK} /W"']

    @classmethod
    def why_left_out(cls):
        if base.SYSTEM is not MSDOS4RU:
            return "its DIR writes no Russian folder marker"
        return super().why_left_out()

    @classmethod
    def build(cls, s):
        cls.steps = {}
        for argument in cls.ARGUMENTS:
            n = cls.steps[argument] = s.transdir(argument)
            s.reference(n, f"DIR {argument.strip(chr(34))} > A:\\RAW{{n}}.TXT")

    def test_listings_are_the_models(self):
        for argument, n in self.steps.items():
            with self.subTest(argument):
                self.assertSucceeded(n)
                self.assertListing(self.r.out(n), self.r.raw(n))

    def test_every_folder_line_has_the_latin_marker_in_its_place(self):
        n = self.steps[WORK]
        raw, out = non_blank_lines(self.r.raw(n)), non_blank_lines(self.r.out(n))
        self.assertEqual(len(raw), len(out))
        folder_lines = [i for i, line in enumerate(raw) if RUSSIAN_MARKER in line]
        # ".", "..", АРХИВ, ПАПКА
        self.assertEqual(len(folder_lines), 4, raw)
        for i in folder_lines:
            at = raw[i].index(RUSSIAN_MARKER)
            self.assertEqual(out[i][at:at + len(RUSSIAN_MARKER)], b" <DIR>    ", out[i])
        self.assertNotIn(b"<PAPKA>", self.r.out(n))

    def test_a_folder_or_file_named_papka_keeps_its_name(self):
        # B:\\ПАРТА\\ПАПКА is a folder, B:\\ПАПКА a file.
        for argument, a_folder in ((WORK, True), ("B:\\", False)):
            with self.subTest(argument):
                named = [line for line in non_blank_lines(self.r.out(self.steps[argument]))
                         if line.split()[:1] == [b"PAPKA"]]
                self.assertEqual(len(named), 1, named)
                self.assertEqual(b"<DIR>" in named[0], a_folder, named[0])

