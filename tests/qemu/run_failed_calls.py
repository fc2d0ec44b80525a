#!/usr/bin/env python3
"""Every call of TRANSDIR's that DOS may fail, failed in turn, on a real DOS
in QEMU: FreeDOS with FreeCOM, MS-DOS 4.00 with its COMMAND.COM (and its
Russian floppy), SvarDOS with SvarCOM, each with its own DIR.

Usage: python3 -m tests.qemu.run_failed_calls SYSTEM BUILD_DIR [--limit SECONDS]
       [unittest arguments]

The same arguments, image look-up and skipping as run_qemu_tests.py, whose
groups these are: CTest runs them with that suite (run_real_dos.py), their
boots in its pool. Each group is one boot, the listing into a new file:
TRANSDIR run through ERRTO.COM with /F:1, /F:2, ... until a run makes
fewer failable calls than its N (see tests/dos/failed_calls.py), with a
code that fits each function in one group and with 83 (fail on INT 24h)
in the other, and with a code that fits and a CATALOG.TMP from before in
a third; and in a fourth each call ends the program instead (ERRTO's
/K), as DOS ends it at an Abort. FreeCOM and COMMAND.COM 4.00 differ in
what they do with the handles they are given, which is what the failed
calls around the EXEC touch. In every group DOS's file table keeps its
free entries (HANDLES.COM counts them before and after). The table of
outcomes goes to standard error.
"""
import sys

from tests import listing_model
from tests.dos import failed_calls
from tests.qemu import run_qemu_tests as suite

# A plain run makes about 30 failable calls; a pass that gets this far
# without reaching a plain run fails.
MOST_RUNS = 50


def compared(listing):
    """What of a listing is compared: its lines without the blank ones."""
    return b"\n".join(suite.non_blank_lines(listing))


class FailedCalls:
    """A mixin, so that only the groups below boot: TRANSDIR B:\\ПАРТА run
    in A:\\F with its output into a new file, each failable call failed in
    turn with `options` (ERRTO's; `code` as failed_calls.Run takes it). The
    files of step n, in A:\\F (a folder: the root of a floppy holds at most
    224 entries): En (handle 2), Rn (ERRTO's record, the errorlevel too),
    Un (no call failed), OUTn.TXT (standard output), LEFTn.TXT (a
    CATALOG.TMP left behind, renamed); FREE0.TXT and FREE1.TXT, DOS's free
    file entries after a first plain run and after the pass."""

    built_files = {"ERRTO.COM": "tests/ERRTO.COM", "HANDLES.COM": "tests/HANDLES.COM"}
    # Some 30 runs take 15 to 25 s alone, and up to three times that with
    # other boots on the same processors.
    timeout = 120
    options = ""
    code = None
    # Whether each run finds a CATALOG.TMP from before (A:\\OLD.TMP's copy),
    # whose checks ask DOS's file table.
    old_catalog = False
    # Whether each run must end one of the two ways: not where the program
    # is ended at the call.
    judged = True

    @classmethod
    def prepare(cls, boot):
        boot.make_folder("F")

    @classmethod
    def build(cls, s):
        s.add("CD \\F", f"DIR {suite.WORK} > RAW.TXT",
              f"A:\\TRANSDIR {suite.WORK} > WARM.TXT", "A:\\HANDLES FREE0.TXT")
        cls.steps = []
        for n_th in range(1, MOST_RUNS + 1):
            s.steps += 1
            n = s.steps
            if cls.old_catalog:
                s.add("COPY A:\\OLD.TMP CATALOG.TMP > NUL")
            s.add(f"{suite.ERRTO} E{n} /F:{n_th}{cls.options} /N:R{n} /U:U{n} "
                  f"A:\\TRANSDIR.COM {suite.WORK} > OUT{n}.TXT",
                  f"IF EXIST CATALOG.TMP REN CATALOG.TMP LEFT{n}.TXT",
                  f"IF EXIST U{n} GOTO END")
            cls.steps.append(n)
        s.add(":END", "A:\\HANDLES FREE1.TXT", "ECHO 1>> DONE.TXT", "CD \\")

    @classmethod
    def file(cls, name):
        return cls.boot_results.file("A:\\F\\" + name)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.runs = []
        for n in cls.steps:
            errors = cls.file(f"E{n}")
            if errors is None:
                break
            record = failed_calls.parse_record(cls.file(f"R{n}"))
            cls.runs.append(failed_calls.Run(
                n=len(cls.runs) + 1, code=cls.code, record=record,
                errorlevel=record.exit_code if record else None, errors=errors,
                output=cls.file(f"OUT{n}.TXT"), left_catalog=cls.file(f"LEFT{n}.TXT")))
        cls.plain_calls = [run.record.failed for run in cls.runs
                           if run.record is not None and run.record.failed is not None]
        cls.listing = listing_model.printed(cls.file("RAW.TXT") or b"")
        if not cls.judged:
            return
        exec_at = next((c.number for c in cls.plain_calls if c.function == 0x4B), 0)
        cls.verdicts = {
            (cls.pass_name(), run.n): failed_calls.problems(
                run, cls.listing, normalise=compared,
                old_catalog=suite.OLD_LISTING if cls.old_catalog else None,
                before_exec=(run.record is not None and run.record.failed is not None
                             and run.record.failed.number <= exec_at))
            for run in cls.runs}
        print(f"\n{suite.SYSTEM.title}, " + failed_calls.table(
            f"{cls.__name__}:", {cls.pass_name(): cls.runs}, cls.verdicts), file=sys.stderr)

    @classmethod
    def pass_name(cls):
        return "fitting code" if cls.code is None else str(cls.code)

    def test_the_boot_ran_to_its_end(self):
        self.assertIsNotNone(self.file("DONE.TXT"), "the batch file stopped before its end")

    def test_file_table_keeps_its_free_entries(self):
        before, after = self.file("FREE0.TXT"), self.file("FREE1.TXT")
        self.assertIsNotNone(before, "HANDLES did not count")
        self.assertGreater(int(before), 0)
        self.assertEqual(before, after, "DOS's free file entries before and after the pass")

    def test_the_pass_fails_every_call_of_a_plain_run_in_turn(self):
        self.assertTrue(self.runs, "no run")
        last = self.runs[-1]
        self.assertIsNotNone(last.record, "the last run left no record")
        self.assertIsNone(last.record.failed,
                          f"{len(self.runs)} runs, and the last still failed a call")
        self.assertEqual(last.record.calls, len(self.runs) - 1)
        self.assertGreater(last.record.calls, 0, "ERRTO counted no call")



class EndsOneOfTheTwoWays:
    """The check of a group whose calls fail."""

    def test_every_run_ends_one_of_the_two_ways(self):
        self.assertTrue(suite.non_blank_lines(self.listing), "DIR listed nothing")
        for run in self.runs:
            failed = run.record.failed if run.record else None
            with self.subTest(f"call {run.n}: {failed.describe() if failed else 'none'}"):
                self.assertEqual(self.verdicts[self.pass_name(), run.n], [],
                                 failed_calls.outcome(run))


class FailedCallsFittingCode(EndsOneOfTheTwoWays, FailedCalls, suite.RealDosGroup):
    """Each call failed with a code that fits its function."""


class FailedCalls83(EndsOneOfTheTwoWays, FailedCalls, suite.RealDosGroup):
    """Each call failed with 83, fail on INT 24h."""

    options = f" /C:{failed_calls.FAIL_ON_CRITICAL_ERROR}"
    code = failed_calls.FAIL_ON_CRITICAL_ERROR


class FailedCallsWithACatalogFromBefore(EndsOneOfTheTwoWays, FailedCalls, suite.RealDosGroup):
    """Each call failed with a code that fits its function, a CATALOG.TMP
    from before there at each run: its checks (a device? standard output?
    DOS's file table, AH=52h) are failed in turn too."""

    a_files = {"OLD.TMP": suite.OLD_LISTING}
    old_catalog = True
    # Some 40 runs, 11 to 13 s alone.
    timeout = 60


class EndedAtEachCall(FailedCalls, suite.RealDosGroup):
    """The program ended at each call in turn, as DOS ends it at an Abort:
    DOS closes what it has open and frees its memory. Between the handle
    table's entries swapped for the interpreter and swapped back, each entry
    must hold a reference that DOS counted, or the file table loses an
    entry at each such end."""

    options = " /K"
    judged = False

    @classmethod
    def pass_name(cls):
        return "ended"

    def test_each_end_leaves_memory_and_handlers_as_they_were(self):
        for run in self.runs:
            with self.subTest(f"call {run.n}"):
                self.assertIsNotNone(run.record, "the run did not end")
                self.assertEqual(failed_calls.surroundings_problems(run.record), [])


if __name__ == "__main__":
    sys.exit(suite.main([sys.modules[__name__]]))
