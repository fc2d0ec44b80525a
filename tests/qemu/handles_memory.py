"""Handles and memory: a parent that leaves TRANSDIR few handles or little
memory, with a CATALOG.TMP from before.

Groups of the real-DOS suite (run_qemu_tests.py, which runs them).
"""
from tests import texts
from tests.dos import failed_calls
from tests.qemu import run_qemu_tests as base
from tests.qemu.run_qemu_tests import (FOUR_DOS, NO_4DOS, OLD_LISTING, QEMU_FOR_4DOS, RealDosGroup,
                                      TEST_PROGRAMS, WORK, non_blank_lines)
from tools.qemu_session import FREEDOS, MSDOS4, SVARDOS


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
    def values(cls):
        """The values on the system under test."""
        return cls.VALUES

    @classmethod
    def build(cls, s):
        cls.steps = {}
        for value in cls.values():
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
    are in doc/interpreters.md."""

    # K up to the most a parent may hold and still start TRANSDIR: on
    # SvarDOS, ERRTO holding 14 can no longer run it ("cannot run").
    MOST_HELD = {FREEDOS: 14, MSDOS4: 14, SVARDOS: 13}
    # The K at which TRANSDIR refuses, and what it says. FreeCOM 0.84-pre2
    # left no free handle cannot open its own file for its strings, asks
    # on standard output (NUL) for another path and reads the answer from
    # standard input, NUL, which never gives the Enter it waits for:
    # TRANSDIR refuses where the interpreter would inherit no free entry
    # (K = 12 on FreeDOS, whatever the interpreter), saying it cannot
    # start the interpreter; on MS-DOS 4.00, whose tables leave one more,
    # from K = 13, where EXEC itself finds none. With one more held on
    # FreeDOS (14), the writability check finds no handle. SvarDOS refuses
    # from K = 12 too, as it cannot start the interpreter, up to its most
    # (13). Each names the lack of handles as its cause.
    REFUSALS = {FREEDOS: {12: "not_started", 13: "not_started",
                          14: "cannot_prepare_listing_file"},
                MSDOS4: {13: "not_started", 14: "not_started"},
                SVARDOS: {12: "not_started", 13: "not_started"}}

    @classmethod
    def values(cls):
        return range(10, cls.MOST_HELD[base.SYSTEM] + 1)

    @classmethod
    def option(cls, held):
        return f" /H:{held}"

    @classmethod
    def build(cls, s):
        super().build(s)
        # The same without a CATALOG.TMP, which the check would open first:
        # with the most held, the check itself finds no handle on FreeDOS
        # and SvarDOS; MS-DOS 4.00 leaves it one, and EXEC then finds none.
        cls.without_catalog = s.transdir(
            WORK, comspec=cls.comspec, errors_to_file=True,
            errto_options=cls.option(cls.MOST_HELD[base.SYSTEM]))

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
                self.assertEqual(self.r.failed(n), k in self.REFUSALS[base.SYSTEM])

    def test_each_refusal_names_the_lack_of_handles(self):
        for k, name in self.REFUSALS[base.SYSTEM].items():
            with self.subTest(held=k):
                text = (texts.message(name) if name == "cannot_prepare_listing_file"
                        else texts.result(name))
                self.assertEqual(non_blank_lines(self.r.errors(self.steps[k])), [texts.line(
                    texts.with_cause(text, failed_calls.TOO_MANY_OPEN_FILES)).rstrip()])


class LittleMemory(OldCatalogSweep):
    """A resident program that leaves TRANSDIR little memory (ERRTO's /M:P,
    paragraphs for it and its environment copy), at levels around what each
    interpreter needs to load and to run DIR."""

    # Not 5,500 to 6,500 paragraphs: on FreeDOS a run there (FreeCOM loaded
    # in that little memory) does not end, nor does FreeCOM run directly in
    # it, without TRANSDIR (doc/interpreters.md). COMMAND.COM 4.00 runs DIR
    # from 3,000, FreeCOM from 7,000.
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
