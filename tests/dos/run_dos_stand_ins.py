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
import os
import shutil
import unittest

from tests import listing_model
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
        127: "cannot start the command interpreter named by COMSPEC: file not found",
        128: "COMSPEC is too long",
        129: "COMSPEC is too long",
    }
    EXEC_FAILURES = (
        ("C:\\NOSUCH.COM", "file not found"),
        ("C:\\NOPATH\\X.COM", "file not found"),
        ("C:\\WORK", "file not found"),
        ("C:\\EMPTY.COM", "access denied"),
        ("C:\\BIG.EXE", "not enough memory"),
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
            "too little memory": (s.run_transdir("NORMAL", options=f" /M:{image - 1}"),
                                  "not enough memory"),
            "DOS 3.0, the direction flag set": (s.run_transdir("NORMAL", options=" /V:3 /D"),
                                                "needs DOS 3.1 or later"),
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
        self.assert_failure(self.ctrl_c, "DIR was stopped by Ctrl-C or Ctrl-Break")

    def test_end_at_a_critical_error_gives_errorlevel_1_and_no_output(self):
        if self.session.file("NOCRIT1.TXT") is not None:
            self.assert_listing(self.critical)
            self.skipTest("DOSBox 0.74 raised no critical error for a drive it has not "
                          "mounted: it never calls INT 24h, and its exit type is never 2")
        self.assert_failure(self.critical, "DIR was stopped at a critical error")

    def test_interpreter_that_cannot_be_started_is_named_with_the_cause(self):
        for comspec, (n, cause) in self.exec_failures.items():
            with self.subTest(comspec):
                self.assert_failure(n, "cannot start the command interpreter named by "
                                       f"COMSPEC: {cause}")

    def test_comspec_up_to_the_copy_s_capacity_is_taken_and_a_longer_one_is_said_to_be(self):
        for length, text in self.COMSPEC_LENGTHS.items():
            with self.subTest(length=length):
                self.assert_failure(self.comspec_lengths[length], text)

    def test_the_cause_of_a_critical_error_stays_with_its_call(self):
        record = failed_calls.parse_record(self.session.file("CRIT.TXT"))
        self.assertEqual(record.failed.function, 0x3E, "the close did not fail")
        self.assert_failure(self.critical_then_ordinary,
                            "cannot start the command interpreter named by COMSPEC: file not found")

    def test_comspec_is_found_by_its_whole_name(self):
        self.assert_listing(self.look_alike_first)
        self.assert_failure(self.look_alikes_only, "COMSPEC is not set")

    def test_start_that_cannot_go_ahead_is_refused_with_its_message(self):
        for what, (n, text) in self.refused_starts.items():
            with self.subTest(what):
                self.assert_failure(n, text)

    def test_failed_write_to_standard_output_is_reported(self):
        # FULL.TXT is a host link to /dev/full: DOSBox's write comes back
        # short, as on a full disk, and nothing can be read back from it.
        with self.subTest("handle opened for reading only"):
            self.assert_failure(self.read_only, "cannot write the listing: access denied")
            self.assertEqual(RO_CONTENT, self.session.file("RO.TXT"))
        with self.subTest("full device"):
            self.assert_failure(self.full, "cannot write the listing: disk full",
                                output_readable=False)


class ReportedEnds(Checks, unittest.TestCase):
    """The ways of ending that DOS reports for the child (INT 21h AH=4Dh)
    and that DOSBox cannot make a child take: ERRTO answers AH=4Dh so while
    TRANSDIR runs, after a child that wrote its listing and ended normally."""

    ENDS = {1: "DIR was stopped by Ctrl-C or Ctrl-Break",
            2: "DIR was stopped at a critical error",
            3: "the command interpreter stayed resident"}

    @classmethod
    def setUpClass(cls):
        cls.session = s = Session(cls.__name__)
        s.add("SET COMSPEC=C:\\ENDWAY.COM")
        cls.steps = {end: s.run_transdir("NORMAL", options=f" /T:{end}") for end in cls.ENDS}
        cls.normal = s.run_transdir("NORMAL", options=" /T:0")
        s.start()

    def test_each_end_but_the_normal_one_is_a_failure_and_the_listing_goes(self):
        for end, text in self.ENDS.items():
            with self.subTest(end=end):
                self.assert_failure(self.steps[end], text)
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
        self.assert_failure(self.leave, "not enough memory left after DIR")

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
        self.assert_failure(self.resident, "the command interpreter stayed resident")


def main():
    run_dos_tests.take_arguments()
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
