"""The interpreter's ends, breaks and critical errors: the ways DOS lets a
child end, Ctrl-C while TRANSDIR prints and while DIR runs, a critical
error while TRANSDIR writes.

Groups of the real-DOS suite (run_qemu_tests.py, which runs them).
"""
from tests import listing_model, texts
from tests.qemu import run_qemu_tests as base
from tests.qemu.run_qemu_tests import (BIG_FILES, EARLIER_TEXT, ENDING_LISTING, ENDWAY,
                                      RealDosGroup, STANDIN, TEST_PROGRAMS, WORK, WORK_FOLDER,
                                      non_blank_lines, sample_listing)
from tools.qemu_session import FREEDOS, Key, MSDOS4, SVARDOS, Span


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
    # with exit type 2, FreeDOS 2042 with type 0 (doc/systems.md), which
    # TRANSDIR cannot tell from a normal end: it prints the listing.
    CRITICAL_ERROR_FAILURE = {FREEDOS: None, MSDOS4: "stopped_at_critical_error",
                              SVARDOS: "stopped_at_critical_error"}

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
        failure = self.CRITICAL_ERROR_FAILURE[base.SYSTEM]
        if failure is not None:
            self.assertFailedWith(n, failure)
            return
        self.assertSucceeded(n)
        self.assertListing(self.r.out(n), ENDING_LISTING)

    def test_memory_chain_whole(self):
        self.assertIsNone(self.r.file("A:\\BADMCB.TXT"))
        self.assertIsNone(self.r.file("A:\\BADMEM.TXT"),
                          "the memory that the interpreter left behind was written into")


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
        if not base.SYSTEM.ctty:  # then run by ERRTO, which caught handle 2
            screen = non_blank_lines(self.r.errors(self.step) or b"")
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
    # MS-DOS 4.00 and SvarDOS echo the break as "^C" on standard output, which DIR's
    # redirection has made CATALOG.TMP: it ends the listing TRANSDIR prints.
    ECHOED_BREAK = {FREEDOS: b"", MSDOS4: b"^C", SVARDOS: b"^C"}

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
        echo = self.ECHOED_BREAK[base.SYSTEM]
        self.assertTrue(printed[-1].endswith(echo), printed[-1])
        last = printed[-1][:len(printed[-1]) - len(echo)]
        listed = printed[:-1] + ([last] if last else [])
        self.assertGreater(len(listed), 0)
        self.assertLess(len(listed), len(whole), "DIR was not stopped")
        self.assertEqual(listed[:-1], whole[:len(listed) - 1])
        self.assertTrue(whole[len(listed) - 1].startswith(listed[-1]), listed[-1])
