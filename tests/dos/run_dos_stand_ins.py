#!/usr/bin/env python3
"""TRANSDIR.COM in DOSBox around the EXEC of its interpreter: stand-in
interpreters that end in awkward ways (ENDWAY.COM), interpreters that
cannot be started, COMSPEC among look-alike names, and a standard output
that takes no writes.

Usage: python3 -m tests.dos.run_dos_stand_ins BUILD_DIR [TIME_LIMIT]

Each step runs TRANSDIR through ERRTO.COM, which puts its standard error
into a file: DOSBox shows handle 2 only on its screen, and COMMAND.COM
cannot redirect it. Expected output comes from the tests' own model of the
mapping (tests/listing_model.py), applied to the listing the stand-in
wrote.
"""
import datetime
import os
import shutil
import time
import unittest

from tests import listing_model, texts
from tests.dos import failed_calls, run_dos_tests
from tools import russian_listing

FIXTURES = run_dos_tests.FIXTURES
message = run_dos_tests.message
# A listing over the size of the program's 8 KiB buffers, so that the
# program reads and writes several blocks after the interpreter's end.
LISTING = (FIXTURES / "russian.lst").read_bytes() + russian_listing.listing_of_size(20_000)
RO_CONTENT = b"opened for reading only\r\n"


class Session(run_dos_tests.Session):
    """run_dos_tests' drive, with ENDWAY.COM in its root too and
    LISTING.TXT for it in the work folder. CATALOG.TMP goes after each
    step, once flagged."""

    def __init__(self, name):
        super().__init__(name)
        shutil.copy(run_dos_tests.BUILD / "tests" / "ENDWAY.COM", self.drive / "ENDWAY.COM")
        (self.work / "LISTING.TXT").write_bytes(LISTING)

    def run_transdir(self, arguments, options="", output=None):
        """TRANSDIR with an argument through ERRTO with its options (ERRTO's
        /R:, /T:, /V:, /D, /M:, each after a blank); output names the file
        that COMMAND.COM redirects standard output to (OUTn.TXT unless
        given)."""
        n = super().run_transdir(arguments, options=options, output=output)
        self.add("IF EXIST CATALOG.TMP DEL CATALOG.TMP")
        return n

    def start(self):
        # Every start of ENDWAY.COM, and one more at the end, leaves
        # BADMCB.TXT when DOS's chain of memory blocks is broken; the last
        # flag says that DOSBox got through the whole batch file.
        self.add("C:\\ENDWAY.COM", "COPY C:\\FLAG.TXT DONE.TXT")
        super().start()


class Checks:
    """What every session's test class checks, and the checks of a step.
    A mixin, so that unittest finds its tests only in the session classes."""

    session = None

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def assert_listing(self, n):
        s = self.session
        self.assertEqual(b"", s.errors(n))
        self.assertEqual(0, s.errorlevel(n))
        self.assertEqual(listing_model.printed(LISTING), s.file(f"OUT{n}.TXT"))
        self.assertFalse(s.left_catalog(n), "CATALOG.TMP left behind")

    def assert_failure(self, n, text, output_readable=True):
        s = self.session
        self.assertEqual(message(text), s.errors(n))
        self.assertEqual(1, s.errorlevel(n))
        if output_readable:
            self.assertEqual(b"", s.file(f"OUT{n}.TXT"))
        self.assertFalse(s.left_catalog(n), "CATALOG.TMP left behind")

    def test_the_whole_session_ran_and_left_the_memory_chain_whole(self):
        self.assertIsNotNone(self.session.file("DONE.TXT"), "DOSBox stopped before the end")
        self.assertIsNone(self.session.file("BADMCB.TXT"), "a memory block header was overwritten")
        self.assertIsNone(self.session.file("BADMEM.TXT"),
                          "the memory that the interpreter left behind was written into")


def not_enough_memory_exe():
    """An .EXE whose header asks for a megabyte of memory beyond its image:
    EXEC loads nothing and fails with error 8."""
    code = b"\xb8\x00\x4c\xcd\x21"  # mov ax,4C00h; int 21h (never run)
    header = bytearray(32)
    header[0:2] = b"MZ"
    fields = {
        2: len(header) + len(code),  # bytes in the last 512-byte page
        4: 1,                        # pages in the file
        8: len(header) // 16,        # header paragraphs
        10: 0xFFFF,                  # paragraphs needed beyond the image
        12: 0xFFFF,                  # paragraphs wanted beyond the image
        16: 0x100,                   # SP
    }
    for offset, value in fields.items():
        header[offset:offset + 2] = value.to_bytes(2, "little")
    return bytes(header) + code


def path_of_length(length, program="C:\\ENDWAY.COM"):
    """A path of exactly length characters naming program: ".\\" steps
    after the root, and one "A\\..\\" for an odd count."""
    steps = length - len(program)
    odd = "A\\..\\" if steps % 2 else ""
    path = program[:3] + odd + ".\\" * ((steps - len(odd)) // 2) + program[3:]
    assert len(path) == length
    return path


# DOS's extended error behind a general failure (critical-error cause 0Ch,
# DOS error 31), and the code that the cause must name.
GENERAL_FAILURE_CAUSES = {failed_calls.SHARING_VIOLATION: failed_calls.SHARING_VIOLATION,
                          33: 33, 34: 31, 31: 31}


class Endings(Checks, unittest.TestCase):
    """ENDWAY.COM as COMSPEC: a child that ends normally but with ESP's
    upper half set, and attempts at the ends by Ctrl-C and at a critical
    error; then EXEC failures, COMSPEC among look-alike names, a standard
    output that takes no writes, and starts that TRANSDIR refuses before
    it runs anything."""

    # COMSPEC, and the cause that DOSBox's EXEC gives. It reports every
    # file that it cannot open as error 2, so a missing folder and a folder
    # named as the program read "file not found" (a DOS with error 3 says
    # "path not found" for the first); a zero-byte file is error 5.
    # COMSPEC of as many characters as TRANSDIR's copy of it holds with its
    # zero, and one and two more. DOSBox's EXEC finds no program by a path
    # that long, and says "file not found"; the others are too long to copy.
    COMSPEC_LENGTHS = {
        127: ("not_started", 2),
        128: ("interpreter_name_too_long", None),
        129: ("interpreter_name_too_long", None),
    }
    EXEC_FAILURES = (
        ("C:\\NOSUCH.COM", 2),
        ("C:\\NOPATH\\X.COM", 2),
        ("C:\\WORK", 2),
        ("C:\\EMPTY.COM", 5),
        ("C:\\BIG.EXE", 8),
    )

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        (s.drive / "EMPTY.COM").write_bytes(b"")
        (s.drive / "BIG.EXE").write_bytes(not_enough_memory_exe())
        (s.work / "RO.TXT").write_bytes(RO_CONTENT)
        os.symlink("/dev/full", s.work / "FULL.TXT")
        s.add("SET COMSPEC=C:\\ENDWAY.COM")
        cls.normal = s.run_transdir("NORMAL")
        cls.esp = s.run_transdir("ESP")
        cls.after_esp = s.run_transdir("NORMAL")
        # Started with ESP's upper half set (ERRTO's /S), which DOS does not
        # promise clear; ERRTO records ESP at the program's calls.
        # SWITCHAR.COM, which leaves ESP alone, shows that /S sets it.
        shutil.copy(run_dos_tests.BUILD / "tests" / "SWITCHAR.COM", s.drive / "SWITCHAR.COM")
        cls.esp_at_start = s.run_transdir("NORMAL", options=" /S /N:ESP.TXT")
        s.add("C:\\ERRTO ECTL /S /N:ESPCTL.TXT \\SWITCHAR.COM /")
        cls.ctrl_c = s.run_transdir("CTRLC")
        s.add("IF EXIST NOBREAK.TXT COPY NOBREAK.TXT NOBREAK1.TXT")
        cls.critical = s.run_transdir("CRITICAL")
        s.add("IF EXIST NOCRIT.TXT COPY NOCRIT.TXT NOCRIT1.TXT")

        cls.read_only = s.run_transdir("NORMAL", options=" /R:RO.TXT")
        cls.full = s.run_transdir("NORMAL", output="FULL.TXT")

        # A critical error at TRANSDIR's first close (the file of a new name
        # that it makes to see that the directory takes one: harmless), its
        # own handler answering Fail and keeping the cause; then an EXEC that
        # fails the ordinary way, which must say its own cause.
        s.add("SET COMSPEC=C:\\NOSUCH.COM")
        cls.critical_then_ordinary = s.run_transdir(
            "NORMAL", options=f" /F:1 /A:3E /X:{failed_calls.CRITICAL_CAUSE} /N:CRIT.TXT")

        # A critical error at TRANSDIR's first write, whose cause DOS gives
        # in DI's low byte alone: DI = 0100h is cause 0, a write-protected
        # disk, whatever the high byte holds.
        s.add("SET COMSPEC=C:\\ENDWAY.COM")
        cls.critical_cause_high_byte = s.run_transdir("NORMAL", options=" /F:1 /A:40 /X:256")
        # A general failure there, with DOS's extended error (AH=59h,
        # ERRTO's /G:) behind it: only a sharing or lock violation (32, 33)
        # is taken for the cause; any other leaves the general failure.
        cls.general_failures = {
            extended: s.run_transdir("NORMAL", options=f" /F:1 /A:40 /X:{failed_calls.GENERAL_FAILURE}"
                                                       f" /G:{extended}")
            for extended in GENERAL_FAILURE_CAUSES}

        # The free space asked for before DIR and after it (AH=36h) failed
        # as DOS fails it, AX = FFFFh, with BX = 0 (ERRTO's answer): no
        # count of free clusters, so neither a full disk before DIR nor one
        # filled by it.
        cls.free_space_unknown = {
            number: s.run_transdir("NORMAL", options=f" /F:{number} /A:36")
            for number in (1, 2)}

        cls.exec_failures = {}
        for comspec, cause in cls.EXEC_FAILURES:
            s.add(f"SET COMSPEC={comspec}")
            cls.exec_failures[comspec] = (s.run_transdir("NORMAL"), cause)

        cls.comspec_lengths = {}
        for length in cls.COMSPEC_LENGTHS:
            s.add(f"SET COMSPEC={path_of_length(length)}")
            cls.comspec_lengths[length] = s.run_transdir("NORMAL")

        # COMSPECX, and a COMSPEC after it: DOSBox's SET puts a new name at
        # the end of the environment.
        s.add("SET COMSPEC=", "SET COMSPECX=C:\\NOSUCH.COM", "SET COMSPEC=C:\\ENDWAY.COM")
        cls.look_alike_first = s.run_transdir("NORMAL")
        s.add("SET COMSPECX=", "SET COMSPEC=", "SET XCOMSPEC=C:\\ENDWAY.COM",
              "SET COMSPEC2=C:\\ENDWAY.COM", "SET COMSPE=C:\\ENDWAY.COM")
        cls.look_alikes_only = s.run_transdir("NORMAL")

        # Free memory a paragraph short of the image (ERRTO's /M:; the
        # environment copy takes some of it too), far more than the .COM file
        # and the part held while DIR runs. And a DOS before 3.1 whose every
        # call comes back with the direction flag set, as a resident program
        # may leave it (ERRTO's /V: and /D): the start-up code's way out
        # after that DOS call is a string instruction.
        s.add("SET COMSPEC=C:\\ENDWAY.COM")
        image = run_dos_tests.image_symbol("__image_paragraphs")
        cls.refused_starts = {
            # An environment block of the parent's own (ERRTO's /E:) in
            # which COMSPEC is there but empty, as no SET makes it.
            "COMSPEC empty": (s.run_transdir("NORMAL", options=" /E:COMSPEC="),
                              texts.result("no_interpreter")),
            "too little memory": (s.run_transdir("NORMAL", options=f" /M:{image - 1}"),
                                  texts.start("no_memory")),
            "DOS 3.0, the direction flag set": (s.run_transdir("NORMAL", options=" /V:3 /D"),
                                                texts.start("old_dos")),
            # A parent holding so many handles (ERRTO's /H:) that the
            # interpreter would inherit no free entry of the handle table.
            "a parent holding 13 handles": (
                s.run_transdir("NORMAL", options=" /H:13"),
                texts.with_cause(texts.result("not_started"), failed_calls.TOO_MANY_OPEN_FILES)),
        }
        s.start()

    def test_child_ending_normally_gives_the_listing(self):
        self.assert_listing(self.normal)

    def test_upper_half_of_esp_left_by_the_child_changes_nothing(self):
        self.assert_listing(self.esp)
        self.assert_listing(self.after_esp)

    def test_started_with_esp_upper_half_set_the_program_clears_it_before_any_call(self):
        control = failed_calls.parse_record(self.session.file("ESPCTL.TXT"))
        self.assertEqual(control.first_esp >> 16, 1, "ERRTO's /S did not set ESP's upper half")
        self.assert_listing(self.esp_at_start)
        record = failed_calls.parse_record(self.session.file("ESP.TXT"))
        self.assertEqual(record.first_esp >> 16, 0, f"ESP {record.first_esp:08X}h at the first call")
        self.assertEqual(record.esp_upper_halves, 0, "ESP's upper half set at a later call")
        # Inside the stack, between the end of the BSS and its top.
        self.assertLess(run_dos_tests.image_symbol("__bss_end"), record.first_esp)
        self.assertLess(record.first_esp, run_dos_tests.image_symbol("__stack_top"))

    def test_end_by_ctrl_c_gives_errorlevel_1_and_no_output(self):
        if self.session.file("NOBREAK1.TXT") is not None:
            # The attempt came back: the stand-in ended normally.
            self.assert_listing(self.ctrl_c)
            self.skipTest("DOSBox 0.74 ended the stand-in neither at Ctrl-C in the keyboard "
                          "buffer nor through its INT 23h handler: it never calls INT 23h, and "
                          "its exit type is never 1")
        self.assert_failure(self.ctrl_c, texts.result("stopped_by_break"))

    def test_end_at_a_critical_error_gives_errorlevel_1_and_no_output(self):
        if self.session.file("NOCRIT1.TXT") is not None:
            self.assert_listing(self.critical)
            self.skipTest("DOSBox 0.74 raised no critical error for a drive it has not "
                          "mounted: it never calls INT 24h, and its exit type is never 2")
        self.assert_failure(self.critical, texts.result("stopped_at_critical_error"))

    def test_cause_of_a_critical_error_is_the_low_byte_of_di(self):
        self.assert_failure(self.critical_cause_high_byte,
                            texts.with_cause(texts.message("cannot_write_listing"), 19))

    def test_general_failure_is_named_a_sharing_or_lock_violation_only_where_dos_says_so(self):
        for extended, cause in GENERAL_FAILURE_CAUSES.items():
            with self.subTest(extended=extended):
                self.assert_failure(self.general_failures[extended],
                                    texts.with_cause(texts.message("cannot_write_listing"), cause))

    def test_free_space_that_dos_cannot_tell_lets_the_run_go_on(self):
        for number, n in self.free_space_unknown.items():
            with self.subTest(f"AH=36h number {number}"):
                self.assert_listing(n)

    def test_interpreter_that_cannot_be_started_is_named_with_the_cause(self):
        for comspec, (n, cause) in self.exec_failures.items():
            with self.subTest(comspec):
                self.assert_failure(n, texts.with_cause(texts.result("not_started"), cause))

    def test_comspec_up_to_the_copy_s_capacity_is_taken_and_a_longer_one_is_said_to_be(self):
        for length, (result, cause) in self.COMSPEC_LENGTHS.items():
            with self.subTest(length=length):
                text = texts.result(result)
                self.assert_failure(self.comspec_lengths[length],
                                    text if cause is None else texts.with_cause(text, cause))

    def test_the_cause_of_a_critical_error_stays_with_its_call(self):
        record = failed_calls.parse_record(self.session.file("CRIT.TXT"))
        self.assertEqual(record.failed.function, 0x3E, "the close did not fail")
        self.assert_failure(self.critical_then_ordinary,
                            texts.with_cause(texts.result("not_started"), 2))

    def test_comspec_is_found_by_its_whole_name(self):
        self.assert_listing(self.look_alike_first)
        self.assert_failure(self.look_alikes_only, texts.result("no_interpreter"))

    def test_start_that_cannot_go_ahead_is_refused_with_its_message(self):
        for what, (n, text) in self.refused_starts.items():
            with self.subTest(what):
                self.assert_failure(n, text)

    def test_failed_write_to_standard_output_is_reported(self):
        # FULL.TXT is a host link to /dev/full: DOSBox's write comes back
        # short, as on a full disk, and nothing can be read back from it.
        with self.subTest("handle opened for reading only"):
            self.assert_failure(self.read_only,
                                texts.with_cause(texts.message("cannot_write_listing"), 5))
            self.assertEqual(RO_CONTENT, self.session.file("RO.TXT"))
        with self.subTest("full device"):
            self.assert_failure(self.full, texts.with_cause(texts.message("cannot_write_listing"), 39),
                                output_readable=False)


class StartingMemory(Checks, unittest.TestCase):
    """Free memory from a few paragraphs under what the image needs to a
    few over it (ERRTO's /M:, which counts the environment copy too, in a
    small environment of ERRTO's /E:): the program runs with exactly its
    image and more, and is refused with less. ERRTO's record says what DOS
    gave the program."""

    # More than the environment copy and its block header take, from DOS's
    # copy of the environment without the program's name to one with it
    # and the paragraphs DOSBox keeps free in it.
    OVER = range(4, 13)

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        cls.image = run_dos_tests.image_symbol("__image_paragraphs")
        cls.steps = [s.run_transdir("NORMAL", options=f" /M:{cls.image + over} /N:M{over}.TXT"
                                    " /E:COMSPEC=C:\\ENDWAY.COM")
                     for over in cls.OVER]
        s.start()

    def test_the_image_and_no_more_runs_and_less_is_refused(self):
        given = {}
        for over, n in zip(self.OVER, self.steps):
            record = failed_calls.parse_record(self.session.file(f"M{over}.TXT"))
            self.assertIsNotNone(record, f"ERRTO did not run step {n}")
            given[record.memory] = n
        for paragraphs in (self.image - 1, self.image):
            self.assertIn(paragraphs, given, "no step gave the program that much")
        for paragraphs, n in given.items():
            with self.subTest(paragraphs=paragraphs):
                if paragraphs < self.image:
                    self.assert_failure(n, texts.start("no_memory"))
                else:
                    self.assert_listing(n)


class CtrlCWhilePrinting(Checks, unittest.TestCase):
    """Ctrl-C met at one of TRANSDIR's calls while it prints, as DOS meets
    one and DOSBox never does: ERRTO's /B: calls the program's INT 23h
    handler before the call goes on to DOS. The printing stops after the
    block being written, and a block read is not written."""

    # The function whose call the Ctrl-C meets, the number of that call,
    # and how much of the listing comes out (the output's blocks are 8 KiB).
    BREAKS = {"at the first write": (0x40, 1, 8192),
              "at the second write": (0x40, 2, 2 * 8192),
              "at the first read of CATALOG.TMP": (0x3F, 1, 0)}

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        s.add("SET COMSPEC=C:\\ENDWAY.COM")
        cls.breaks = {what: s.run_transdir("NORMAL", options=f" /B:{number} /A:{function:X}")
                      for what, (function, number, _) in cls.BREAKS.items()}
        s.start()

    def test_ctrl_c_stops_the_printing_after_the_block_being_written(self):
        printed = listing_model.printed(LISTING)
        for what, (_, _, size) in self.BREAKS.items():
            with self.subTest(what):
                n = self.breaks[what]
                out = self.session.file(f"OUT{n}.TXT")
                self.assertEqual(len(out), size, "bytes printed")
                self.assertEqual(out, printed[:size])
                self.assert_failure(n, "stopped by Ctrl-C or Ctrl-Break", output_readable=False)


class StackTaken(Checks, unittest.TestCase):
    """A resident program on INT 21h, or a hardware interrupt, may use the
    stack of the program it interrupts: ERRTO's /W: writes over the bytes
    below SP at each of TRANSDIR's calls, up to the 414 that com.ld's
    stack leaves beyond the deepest use measured. Too small a stack breaks
    at the smaller ones and hangs at the larger: a hang is taken as the
    end of the session, so that the steps before it are still judged."""

    TAKEN = (64, 200, 414)

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        s.add("SET COMSPEC=C:\\ENDWAY.COM")
        cls.steps = {taken: s.run_transdir("NORMAL", options=f" /W:{taken}")
                     for taken in cls.TAKEN}
        try:
            s.start()
            cls.hung = None
        except AssertionError as hang:
            cls.hung = str(hang)

    def test_no_step_hung(self):
        self.assertIsNone(self.hung)

    def test_stack_taken_below_sp_at_each_call_changes_nothing(self):
        for taken, n in self.steps.items():
            with self.subTest(taken=taken):
                self.assert_listing(n)


class ReportedEnds(Checks, unittest.TestCase):
    """The ways of ending that DOS reports for the child (INT 21h AH=4Dh)
    and that DOSBox cannot make a child take: ERRTO answers AH=4Dh so while
    TRANSDIR runs, after a child that wrote its listing and ended normally."""

    ENDS = {1: "stopped_by_break", 2: "stopped_at_critical_error", 3: "stayed_resident"}

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        s.add("SET COMSPEC=C:\\ENDWAY.COM")
        cls.steps = {end: s.run_transdir("NORMAL", options=f" /T:{end}") for end in cls.ENDS}
        cls.normal = s.run_transdir("NORMAL", options=" /T:0")
        s.start()

    def test_each_end_but_the_normal_one_is_a_failure_and_the_listing_goes(self):
        for end, result in self.ENDS.items():
            with self.subTest(end=end):
                self.assert_failure(self.steps[end], texts.result(result))
        self.assert_listing(self.normal)


class MemoryLeftBehind(Checks, unittest.TestCase):
    """A child that ends normally (exit type 0) but leaves a block of
    memory right behind TRANSDIR, which then cannot take its buffers back;
    then a run after it, in what memory is left."""

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        s.add("SET COMSPEC=C:\\ENDWAY.COM")
        cls.leave = s.run_transdir("LEAVE")
        cls.after = s.run_transdir("NORMAL")
        s.start()

    def test_no_memory_after_the_child_gives_errorlevel_1_and_no_output(self):
        self.assert_failure(self.leave, texts.result("no_memory_after"))

    def test_a_run_after_it_works(self):
        self.assert_listing(self.after)


class Resident(Checks, unittest.TestCase):
    """A child that stays resident right behind TRANSDIR, the last step of
    its session: the memory stays taken."""

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        s.add("SET COMSPEC=C:\\ENDWAY.COM")
        cls.warm_up = s.run_transdir("NORMAL")
        cls.resident = s.run_transdir("RESIDENT")
        s.start()

    def test_resident_interpreter_gives_errorlevel_1_and_no_output(self):
        self.assert_listing(self.warm_up)
        self.assert_failure(self.resident, texts.result("stayed_resident"))


OLD_LISTING = b"an old CATALOG.TMP of the user's\r\n"
# Another diskette's CATALOG.TMP.
OTHER_DISKETTE_LISTING = b"another diskette's CATALOG.TMP, a longer one\r\n"


def yesterday_at_23_58():
    """A time of an earlier day than the run's but of a later hour (unless
    the run itself is at 23:58 or after): a date compared before the time
    of day, not after."""
    today = datetime.date.today()
    return time.mktime((today - datetime.timedelta(days=1)).timetuple()) + (23 * 60 + 58) * 60


class CatalogFromBefore(Checks, unittest.TestCase):
    """A CATALOG.TMP from before in the current folder at every step, and an
    interpreter that makes no listing (ending with exit code 0 or 1), that
    opens the file of the redirection and writes nothing into it, that
    makes an empty listing, and one that writes the whole listing: the old
    file never comes out as the listing, and stays where no listing was
    made. OLDER puts a file written before the run in the listing's place,
    as another diskette's CATALOG.TMP put in the drive while DIR ran is:
    no listing of this run either, and that file stays as it was; but on a
    network drive (ERRTO's /L: the check's file answers AX=4400h as a
    remote one), whose files may take their times from another clock, its
    time tells nothing, and it is printed. And a standard output that the
    parent opened without emptying it (ERRTO's /P:): the listing goes
    where its position was, at its start."""

    NO_LISTING = {"NONE": 0, "NONE1": 1, "OPENONLY": 0}
    # What the file handed as standard output held before: more than the
    # listing, so that what the listing did not overwrite shows.
    HANDED = b"h" * (len(LISTING) + 1000)

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        (s.work / "OLD.TMP").write_bytes(OLD_LISTING)
        for name in ("OTHER.TMP", "OTHERNET.TMP"):
            other = s.work / name
            other.write_bytes(OTHER_DISKETTE_LISTING)
            os.utime(other, (yesterday_at_23_58(), yesterday_at_23_58()))
        (s.work / "HANDED.TXT").write_bytes(cls.HANDED)
        s.add("SET COMSPEC=C:\\ENDWAY.COM")
        cls.steps = {}
        for way in (*cls.NO_LISTING, "OLDER", "EMPTY", "NORMAL"):
            s.add("COPY OLD.TMP CATALOG.TMP > NUL")
            n = super(Session, s).run_transdir(way)
            s.add(f"IF EXIST CATALOG.TMP COPY CATALOG.TMP KEPT{n}.TMP > NUL",
                  "IF EXIST CATALOG.TMP DEL CATALOG.TMP")
            cls.steps[way] = n
        s.add("COPY OLD.TMP CATALOG.TMP > NUL", "REN OTHERNET.TMP OTHER.TMP")
        cls.network = super(Session, s).run_transdir("OLDER", options=" /L")
        s.add("IF EXIST CATALOG.TMP DEL CATALOG.TMP", "COPY OLD.TMP CATALOG.TMP > NUL")
        cls.handed = super(Session, s).run_transdir("NORMAL", options=" /P:HANDED.TXT",
                                                    output="> NUL")
        s.add("IF EXIST CATALOG.TMP DEL CATALOG.TMP")
        s.start()

    def test_no_listing_made_is_a_failure_and_the_file_from_before_stays(self):
        s = self.session
        for way, code in self.NO_LISTING.items():
            with self.subTest(way):
                n = self.steps[way]
                self.assertEqual(message(texts.with_exit_code(texts.message("made_no_listing"), code)), s.errors(n))
                self.assertEqual(1, s.errorlevel(n))
                self.assertEqual(b"", s.file(f"OUT{n}.TXT"))
                self.assertEqual(OLD_LISTING, s.file(f"KEPT{n}.TMP"))

    def test_file_written_before_the_run_is_no_listing_and_stays(self):
        s = self.session
        n = self.steps["OLDER"]
        self.assertEqual(message(texts.with_exit_code(texts.message("made_no_listing"), 0)),
                         s.errors(n))
        self.assertEqual((1, b""), (s.errorlevel(n), s.file(f"OUT{n}.TXT")))
        self.assertEqual(OTHER_DISKETTE_LISTING, s.file(f"KEPT{n}.TMP"))

    def test_file_written_before_the_run_on_a_network_drive_is_printed(self):
        s, n = self.session, self.network
        self.assertEqual((b"", 0), (s.errors(n), s.errorlevel(n)))
        self.assertEqual(listing_model.printed(OTHER_DISKETTE_LISTING), s.file(f"OUT{n}.TXT"))

    def test_listing_goes_where_the_handed_standard_output_stood(self):
        s, n = self.session, self.handed
        self.assertEqual((b"", 0), (s.errors(n), s.errorlevel(n)))
        printed = listing_model.printed(LISTING)
        self.assertEqual(printed + self.HANDED[len(printed):], s.file("HANDED.TXT"))

    def test_listing_of_this_run_comes_out_and_goes(self):
        s = self.session
        n = self.steps["EMPTY"]
        self.assertEqual((b"", 0, b""), (s.errors(n), s.errorlevel(n), s.file(f"OUT{n}.TXT")))
        self.assertIsNone(s.file(f"KEPT{n}.TMP"), "CATALOG.TMP left behind")
        self.assert_listing(self.steps["NORMAL"])
        self.assertIsNone(s.file(f"KEPT{self.steps['NORMAL']}.TMP"), "CATALOG.TMP left behind")


def main():
    run_dos_tests.take_arguments()
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
