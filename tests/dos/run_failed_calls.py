#!/usr/bin/env python3
"""Every call of TRANSDIR's that DOS may fail, failed in turn, in DOSBox.

Usage: python3 -m tests.dos.run_failed_calls BUILD_DIR [TIME_LIMIT]

Each scenario is one DOSBox session: TRANSDIR run through ERRTO.COM with
/F:1, /F:2, ... until a run makes fewer failable calls than its N (see
failed_calls.py), once with a code that fits each function, once with 83
(fail on INT 24h) and once at a critical error that TRANSDIR's own handler
answers Fail (and, with a CATALOG.TMP from before, at a general failure
that stands for a sharing violation). The scenarios: DOSBox's own DIR with
the listing into a new file, appended with >> to a user's file that holds
text, to the console (whose listing cannot be read back here), with a
CATALOG.TMP left from before, of a folder on another drive (Z:, which
TRANSDIR reads first); and the stand-in interpreter with a listing of
several blocks, so that a read or write fails in the middle. One more
session ends the program at each of those calls in turn (ERRTO's /K), as
DOS ends it at an Abort. Across every session DOS's file table keeps its free entries
(HANDLES.COM counts them before and after). The sessions run side by side.
The table of outcomes goes to standard error.
"""
import concurrent.futures
import os
import re
import sys
import unittest

from tests import listing_model
from tests.dos import failed_calls, run_dos_tests
from tools import russian_listing

OLD_LISTING = run_dos_tests.OLD_LISTING
USER_TEXT = b"what the user's file held before\r\n"
# Over two of TRANSDIR's 8 KiB blocks each way.
LONG_LISTING = ((run_dos_tests.FIXTURES / "russian.lst").read_bytes()
                + russian_listing.listing_of_size(20_000))
# A plain run makes about 30 failable calls; a pass that gets this far
# without reaching a plain run fails.
MOST_RUNS = 80
# A session of some 200 runs takes seconds; one that takes this long hung.
SESSION_LIMIT = 90
# The passes: ERRTO's options for each, and the code as failed_calls.Run
# takes it.
PASSES = {
    "fitting code": ("", None),
    "83": (" /C:83", failed_calls.FAIL_ON_CRITICAL_ERROR),
    "critical error": (f" /X:{failed_calls.CRITICAL_CAUSE}", "critical"),
}
# A sharing violation as MS-DOS 4.00 was seen to raise one where SHARE
# holds a file: a general failure, with the sharing violation as DOS's
# extended error.
SHARING_PASSES = {"sharing violation": (
    f" /X:{failed_calls.GENERAL_FAILURE} /G:{failed_calls.SHARING_VIOLATION}", "sharing")}
# Codes of three and five digits, which TRANSDIR writes out as numbers: no
# cause of DOS's own reaches 100.
NUMBER_PASSES = {"100": (" /C:100", 100), "65535": (" /C:65535", 65535)}


class Scenario:
    """One session: its passes, each a run for N = 1, 2, ... The files of
    step n: En (handle 2), Rn (ERRTO's record, the errorlevel too), Un (no
    call failed), OUTn.TXT or APPn.TXT (standard output), LEFTn.TXT (a
    CATALOG.TMP left behind, renamed); FREE0.TXT and FREE1.TXT, DOS's free
    file entries before the passes (after a plain run, WARM.TXT: DOSBox
    keeps a file open for good at its first EXEC of the shell) and after
    them."""

    passes = PASSES
    # A folder whose parent does not change during the session: the
    # listing's ".." entry shows the parent's time, and DOSBox makes the
    # file of a new name in the root (see files.cpp), so a listing of
    # C:\TREE would change when a minute turns during the session.
    argument = "C:\\TREE\\SUB"
    redirect = "> OUT{n}.TXT"
    output = "OUT{n}.TXT"  # None: not to be read back
    appended = False
    old_catalog = False
    standin = False

    def __init__(self, name):
        self.name = name
        self.session = run_dos_tests.Session(name)
        drive = self.session.drive
        run_dos_tests.make_tree(drive / "TREE")
        (drive / "OLD.TMP").write_bytes(OLD_LISTING)
        (drive / "USER.TXT").write_bytes(USER_TEXT)
        self.steps = {}  # pass name: the step numbers of N = 1, 2, ...
        s = self.session
        if self.standin:
            (s.work / "LISTING.TXT").write_bytes(LONG_LISTING)
            s.add("SET COMSPEC=C:\\STANDIN.COM")
        else:
            s.add(f"DIR {self.argument} > RAW.TXT")
        s.add(f"C:\\TRANSDIR {self.argument} > WARM.TXT", "C:\\HANDLES FREE0.TXT")
        for number, (pass_name, (options, _)) in enumerate(self.passes.items()):
            self.steps[pass_name] = []
            for n_th in range(1, MOST_RUNS + 1):
                self.steps[pass_name].append(self.add_step(n_th, options, f"P{number}"))
            s.add(f":P{number}")
        s.add("C:\\HANDLES FREE1.TXT", "COPY C:\\FLAG.TXT DONE.TXT")

    def add_step(self, n_th, options, end_label):
        s = self.session
        s.steps += 1
        n = s.steps
        if self.appended:
            s.add(f"COPY C:\\USER.TXT APP{n}.TXT")
        if self.old_catalog:
            s.add("COPY C:\\OLD.TMP CATALOG.TMP")
        command = (f"C:\\ERRTO E{n} /F:{n_th}{options} /N:R{n} /U:U{n} \\TRANSDIR.COM "
                   f"{self.argument} {self.redirect.format(n=n)}")
        s.commands[n] = command
        s.add(command.rstrip(),
              f"IF EXIST CATALOG.TMP REN CATALOG.TMP LEFT{n}.TXT",
              f"IF EXIST U{n} GOTO {end_label}")
        return n

    def start(self):
        self.session.start()
        return self

    def listing(self):
        """The whole listing as TRANSDIR is to print it: the model applied
        to what DIR wrote (or the stand-in copied)."""
        raw = LONG_LISTING if self.standin else self.session.file("RAW.TXT")
        return listing_model.printed(raw)

    def runs(self, pass_name):
        """The runs of a pass, up to the first that did not begin."""
        s = self.session
        code = self.passes[pass_name][1]
        found = []
        for n in self.steps[pass_name]:
            if s.errors(n) is None:
                break
            record = failed_calls.parse_record(s.file(f"R{n}"))
            found.append(failed_calls.Run(
                n=len(found) + 1, code=code, record=record,
                errorlevel=record.exit_code if record else None, errors=s.errors(n),
                output=s.file(self.output.format(n=n)) if self.output else None,
                left_catalog=s.file(f"LEFT{n}.TXT"),
                appended_to=s.file(f"APP{n}.TXT") if self.appended else None))
        return found

    def before_exec(self, run, plain_calls):
        """Whether the failed call of run came before the interpreter ran:
        up to the EXEC itself, which failed."""
        failed = run.record.failed
        if failed is None:
            return False
        exec_at = next((call.number for call in plain_calls if call.function == 0x4B), None)
        return exec_at is not None and failed.number <= exec_at

    def close(self):
        self.session.close()


class NewFile(Scenario):
    pass


class CauseNumbers(Scenario):
    passes = NUMBER_PASSES


class Appended(Scenario):
    redirect = ">> APP{n}.TXT"
    output = None
    appended = True


class Console(Scenario):
    redirect = ""
    output = None


class OldCatalog(Scenario):
    old_catalog = True


class SharingViolations(Scenario):
    old_catalog = True
    passes = SHARING_PASSES


class LongListing(Scenario):
    argument = "C:\\DOS"
    standin = True


class OtherDrive(Scenario):
    """A folder of another drive than the current one, which TRANSDIR reads
    before anything runs (AH=36h): DOSBox's own Z:, whose listing stays the
    same."""

    argument = "Z:\\"


class EndedAtEachCall(Scenario):
    passes = {"ended": (" /K", None)}


SCENARIOS = {"new file": NewFile, "appended to a user's file": Appended, "console": Console,
             "CATALOG.TMP from before": OldCatalog,
             "stand-in, listing of several blocks": LongListing,
             "new file, codes of three and five digits": CauseNumbers,
             "CATALOG.TMP from before, sharing violations": SharingViolations,
             "another drive": OtherDrive,
             "ended at each call": EndedAtEachCall}
STARTED = {}  # scenario name: a future of its Scenario, once run


class SessionChecks:
    """What every session's checks share. A mixin, as FailedCalls is."""

    scenario_name = None

    @classmethod
    def setUpClass(cls):
        future = STARTED.get(cls.scenario_name)
        cls.scenario = (future.result() if future is not None
                        else SCENARIOS[cls.scenario_name](cls.__name__).start())
        cls.passes = {name: cls.scenario.runs(name) for name in cls.scenario.passes}

    @classmethod
    def tearDownClass(cls):
        cls.scenario.close()

    def test_the_session_ran_to_its_end(self):
        self.assertIsNotNone(self.scenario.session.file("DONE.TXT"),
                             "DOSBox stopped before the end of the batch file")

    def test_file_table_keeps_its_free_entries(self):
        s = self.scenario.session
        before, after = s.file("FREE0.TXT"), s.file("FREE1.TXT")
        self.assertIsNotNone(before, "HANDLES did not count")
        self.assertGreater(int(before), 0)
        self.assertEqual(before, after, "DOS's free file entries before and after the passes")


class FailedCalls(SessionChecks):
    """The checks of one scenario's session. A mixin, so that unittest finds
    its tests only in the classes below."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        first = cls.passes[next(iter(cls.passes))]
        cls.plain_calls = [run.record.failed for run in first
                           if run.record is not None and run.record.failed is not None]
        listing = cls.scenario.listing()
        cls.verdicts = {
            (name, run.n): failed_calls.problems(
                run, listing,
                old_catalog=OLD_LISTING if cls.scenario.old_catalog else None,
                before_exec=cls.scenario.before_exec(run, cls.plain_calls),
                appended_text=USER_TEXT if cls.scenario.appended else None)
            for name, runs in cls.passes.items() for run in runs}
        print("\n" + failed_calls.table(f"DOSBox, {cls.scenario_name}:", cls.passes,
                                        cls.verdicts), file=sys.stderr)

    def test_each_pass_fails_every_call_of_a_plain_run_in_turn(self):
        for name, runs in self.passes.items():
            with self.subTest(name):
                self.assertTrue(runs, "no run")
                last = runs[-1]
                self.assertIsNotNone(last.record, "the last run left no record")
                self.assertIsNone(last.record.failed,
                                  f"{len(runs)} runs, and the last still failed a call")
                self.assertEqual(last.record.calls, len(runs) - 1,
                                 "the plain run made another number of calls than were failed")
                self.assertGreater(last.record.calls, 0, "ERRTO counted no call")
                # Up to the failed call every run made the plain run's
                # calls, whatever the code: the same calls failed in turn.
                calls = [(run.record.failed.ax, run.record.failed.bx)
                         for run in runs[:-1] if run.record and run.record.failed]
                self.assertEqual(calls, [(c.ax, c.bx) for c in self.plain_calls])

    def test_every_run_ends_one_of_the_two_ways(self):
        self.assertTrue(self.scenario.listing(), "DIR listed nothing")
        for name, runs in self.passes.items():
            for run in runs:
                failed = run.record.failed if run.record else None
                what = failed.describe() if failed else "none"
                with self.subTest(f"{name}, call {run.n}: {what}"):
                    self.assertEqual(self.verdicts[name, run.n], [], failed_calls.outcome(run))

    def test_no_other_file_left_but_one_whose_delete_failed(self):
        s = self.scenario.session
        deleted_in_vain = {run.record.failed.name.upper().rpartition("\\")[2]
                           for runs in self.passes.values() for run in runs
                           if run.record and run.record.failed
                           and run.record.failed.function == 0x41}
        # DOSBox makes the file of a new name in the root for an empty path.
        stray = [path.name for folder in (s.drive, s.work) for path in folder.iterdir()
                 if path.is_file() and not OURS.match(path.name.upper())
                 and path.name.upper() not in deleted_in_vain]
        self.assertEqual(stray, [])


# What the sessions' batch files and programs make, and what the drive holds.
OURS = re.compile(r"(E|R|U)\d+|(OUT|APP|LEFT)\d+\.TXT|"
                  r"(TRANSDIR|STANDIN|ERRTO|HANDLES)\.COM|"
                  r"(FLAG|USER|RAW|DONE|LISTING|WARM|FREE0|FREE1)\.TXT|"
                  r"OLD\.TMP|RUN\.BAT|"
                  # STANDIN.COM's records
                  r"(TAIL|RAWTAIL|VECTORS|MEM|PARENV|HANDLES|WROTE)\.TXT")


class IntoANewFile(FailedCalls, unittest.TestCase):
    scenario_name = "new file"


class AppendedToAUsersFile(FailedCalls, unittest.TestCase):
    scenario_name = "appended to a user's file"


class ToTheConsole(FailedCalls, unittest.TestCase):
    scenario_name = "console"


class WithACatalogFromBefore(FailedCalls, unittest.TestCase):
    scenario_name = "CATALOG.TMP from before"


class StandInWithALongListing(FailedCalls, unittest.TestCase):
    scenario_name = "stand-in, listing of several blocks"


class CodesOfThreeAndFiveDigits(FailedCalls, unittest.TestCase):
    scenario_name = "new file, codes of three and five digits"


class SharingViolationsAsGeneralFailures(FailedCalls, unittest.TestCase):
    scenario_name = "CATALOG.TMP from before, sharing violations"


class OnAnotherDrive(FailedCalls, unittest.TestCase):
    scenario_name = "another drive"


class EndedAtEachCall(SessionChecks, unittest.TestCase):
    """TRANSDIR ended at each of its failable calls in turn, as DOS ends a
    program at an Abort (ERRTO's /K): DOS closes what the program has open
    and frees its memory. Between the handle table's entries swapped for
    the interpreter and swapped back, each entry must hold a reference that
    DOS counted, or the file table loses an entry at each such end."""

    scenario_name = "ended at each call"

    def test_the_pass_ends_the_program_at_every_call_of_a_plain_run(self):
        runs = self.passes["ended"]
        self.assertTrue(runs, "no run")
        last = runs[-1]
        self.assertIsNotNone(last.record, "the last run left no record")
        self.assertIsNone(last.record.failed, f"{len(runs)} runs, and the last still ended early")
        self.assertEqual(last.record.calls, len(runs) - 1)
        self.assertGreater(last.record.calls, 0, "ERRTO counted no call")

    def test_each_end_leaves_memory_and_handlers_as_they_were(self):
        for run in self.passes["ended"]:
            with self.subTest(f"call {run.n}"):
                self.assertIsNotNone(run.record, "the run did not end")
                self.assertEqual(failed_calls.surroundings_problems(run.record), [])


def main():
    run_dos_tests.take_arguments()
    run_dos_tests.SESSION_LIMIT = SESSION_LIMIT
    jobs = max(1, min(len(SCENARIOS), len(os.sched_getaffinity(0))))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, scenario in SCENARIOS.items():
            STARTED[name] = pool.submit(lambda s=scenario, n=name: s(n).start())
        program = unittest.main(verbosity=2, exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
