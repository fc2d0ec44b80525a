"""Full disks and diskettes: the current drive full at each level, its
diskette changed while DIR runs or taken out before, a nearly full diskette
catalogued into a file on the other drive again and again.

Groups of the real-DOS suite (run_qemu_tests.py, which runs them).
"""
import re
import sys

from tests import texts
from tests.dos import failed_calls
from tests.dos.failed_calls import parse_record
from tests.qemu import run_qemu_tests as base
from tests.qemu.run_qemu_tests import (ENDING_LISTING, ENDWAY, ERRTO, RealDosGroup,
                                      TEST_PROGRAMS, errorlevel_flag, non_blank_lines)
from tools import full_disk, qemu_session
from tools.qemu_session import FREEDOS, Key, MSDOS4, SVARDOS


class FullDisk(RealDosGroup):
    """B:, the current drive, at each level of tools/full_disk.py: no free
    cluster, one, a few short of the listing, room to spare; each step runs
    TRANSDIR by ERRTO (its handle 2 in A:\\ERRn.TXT, its record of memory
    and vectors in A:\\Nn.TXT) with the system's own interpreter and DIR. A
    listing that the disk cut short is never printed, and never with
    errorlevel 0. HANDLES counts DOS's free file entries after a first run
    and after every step.

    At the level of one free cluster, a short folder (a listing a little
    over one cluster: the bytes that DIR writes in vain there take FreeDOS
    some 7 ms each) is listed by the system's own DIR into CATALOG.TMP, to
    show what DOS leaves of a write it cuts short (no cluster free, which
    TRANSDIR's check rests on; the file's size differs from system to
    system) and what the interpreter says of it; and by TRANSDIR with the
    check's calls failed in turn (ERRTO's /A: and /F:). On MS-DOS 4.00 they
    are AH=36h's, answered FFFFh: failed before DIR, the check after it
    still finds the disk full; failed after DIR (a drive whose free space
    DOS cannot tell), the run is as it was without the check: DIR's cut
    listing printed, errorlevel 0. FreeDOS answers AX=7303h, the extended
    free space, which is asked first: failed, AH=36h is asked in its place
    and tells the same of a floppy, full."""

    built_files = {"HANDLES.COM": "tests/HANDLES.COM", "ERRTO.COM": "tests/ERRTO.COM"}
    timeout = 90
    SHORT = "SHORT"
    SHORT_FILES = 10
    # The check's calls, the Nth of a run of the function that the system
    # answers (AX=7303h, else AH=36h), failed in turn.
    FAILED_CHECKS = {"free clusters before DIR": 1, "free clusters after DIR": 2}
    CHECK_FUNCTION = {FREEDOS: 0x73, MSDOS4: 0x36, SVARDOS: 0x73}
    # What DOS leaves of DIR's listing cut short in one free cluster:
    # FreeDOS writes what fits, to the cluster's end; MS-DOS 4.00 writes
    # nothing of a write that needs a cluster more, and its DIR writes a
    # line at a time: the file ends on the last whole line.
    CUT_AT_THE_CLUSTER_END = {FREEDOS: True, MSDOS4: False, SVARDOS: True}

    @classmethod
    def make_b_disk(cls, path):
        return full_disk.make(path, [f"{cls.SHORT}/ОТЧЕТ{i:03d}.ТХТ"
                                     for i in range(cls.SHORT_FILES)])

    @classmethod
    def build(cls, s):
        # A first run, on A:, so that what the system opens for good at
        # its first EXEC is open on every count.
        s.add("A:\\TRANSDIR A:\\*.SYS > A:\\WARM.TXT", "A:\\HANDLES A:\\FREE0.TXT", "B:", "CD \\")
        cls.steps, cls.failed_checks, cls.counted = {}, {}, []

        def run(folder, options=""):
            n = s.steps + 1
            s.transdir(folder, errors_to_file=True, errto_options=f"{options} /N:A:\\N{n}.TXT")
            s.add(f"A:\\HANDLES A:\\FREE{n}.TXT")
            cls.counted.append(n)
            return n

        def dir_into_catalog(n, folder, copy):
            # The system's own DIR of a folder at this level, as TRANSDIR's
            # interpreter writes it: into CATALOG.TMP here; what it says
            # goes to the console, marked as step n's reference.
            s.reference(n, f"DIR {folder} > CATALOG.TMP")
            s.add(f"COPY CATALOG.TMP A:\\{copy} > NUL")

        def step(level):
            # The level's lines, as full_disk.batch takes them.
            rest, s.lines = s.lines, []
            n = cls.steps[level] = run(full_disk.FOLDER)
            if level == "one":
                cls.cut_step = n
                dir_into_catalog(n, cls.SHORT, "CUT.TXT")
                # B:'s root listed elsewhere: its free space.
                s.add("DIR > A:\\ROOTCUT.TXT", "DEL CATALOG.TMP")
                function = cls.CHECK_FUNCTION[base.SYSTEM]
                for name, nth in cls.FAILED_CHECKS.items():
                    cls.failed_checks[name] = run(cls.SHORT, f" /A:{function:X} /F:{nth}")
            if level == "room":
                dir_into_catalog(n, full_disk.FOLDER, "RAW.TXT")
                s.add("DEL CATALOG.TMP")
                dir_into_catalog(n, cls.SHORT, "SHORT.TXT")
                s.add("DEL CATALOG.TMP")
            lines, s.lines = s.lines, rest
            return lines

        s.add(*full_disk.batch(step, lambda name: [f"COPY {name} A:\\KEPT.TMP > NUL"]))
        s.add("A:")

    def interpreter_said(self):
        """What the system's own DIR said on the console when the disk cut
        its listing short; TRANSDIR's interpreter says it on handle 2."""
        return self.r.console_of(self.cut_step, "RAW")

    def assertRanCleanly(self, n):
        """ERRTO's record there, and the memory and vectors as before the
        run; the record."""
        record = parse_record(self.r.file(f"A:\\N{n}.TXT"))
        self.assertIsNotNone(record, "ERRTO left no record")
        self.assertEqual(failed_calls.surroundings_problems(record), [])
        return record

    def assertDiskFilled(self, n, text=None):
        """Errorlevel 1, TRANSDIR's one line on handle 2 after what the
        interpreter said there, nothing printed."""
        self.assertEqual(self.r.errors(n), self.interpreter_said()
                         + texts.line(text or texts.message("disk_filled")))
        self.assertEqual(self.r.errorlevel(n), 1)
        self.assertEqual(self.r.out(n), b"", "standard output not empty")

    def assertFirstPart(self, part, whole):
        """part is a first part of whole, line by line without the blank
        lines (FreeCOM places them otherwise from one run to the next), the
        last line perhaps cut."""
        part, whole = non_blank_lines(part), non_blank_lines(whole)
        self.assertTrue(part, "nothing")
        self.assertLess(len(part), len(whole))
        self.assertEqual(part[:-1], whole[:len(part) - 1])
        self.assertTrue(whole[len(part) - 1].startswith(part[-1]), part[-1])

    def test_each_level(self):
        reference = self.r.file("A:\\RAW.TXT")
        self.assertIsNotNone(reference, "no reference listing")
        self.assertGreater(len(reference), (full_disk.FEW + 1) * full_disk.CLUSTER,
                           "the listing is not a few clusters over FEW")
        print(f"\n{base.SYSTEM.title}, TRANSDIR {full_disk.FOLDER} ({len(reference)} bytes of "
              "listing) on a current drive with:", file=sys.stderr)
        for level, n in self.steps.items():
            said = b" / ".join(non_blank_lines(self.r.errors(n) or b"")).decode(errors="replace")
            errorlevel = self.r.errorlevel(n)
            printed = len(self.r.out(n) or b"")
            print(f"  {level:5s} errorlevel {errorlevel}, {printed} bytes printed, "
                  f"handle 2: {said or '-'}", file=sys.stderr)
        for level, n in self.steps.items():
            with self.subTest(level):
                if level == "room":
                    self.assertEqual(self.r.errors(n), b"")
                    self.assertFalse(self.r.failed(n), "errorlevel 1 or more")
                    self.assertListing(self.r.out(n), reference)
                elif level == "full":
                    # Refused before anything ran: the interpreter said nothing.
                    self.assertEqual(self.r.errors(n), texts.line(full_disk.expected_text(level)))
                    self.assertEqual(self.r.errorlevel(n), 1)
                    self.assertEqual(self.r.out(n), b"", "standard output not empty")
                else:
                    self.assertDiskFilled(n, full_disk.expected_text(level))
                # Refused when full, the old CATALOG.TMP stays (KEPT.TMP).
                self.assertEqual(self.r.left_catalog(n), level == "full", "CATALOG.TMP")
                self.assertRanCleanly(n)

    def test_old_catalog_kept_when_refused(self):
        self.assertEqual(self.r.file("A:\\KEPT.TMP"), full_disk.OLD_LISTING)

    def test_a_write_cut_short_leaves_no_cluster_free(self):
        whole, cut = self.r.file("A:\\SHORT.TXT"), self.r.file("A:\\CUT.TXT")
        self.assertIsNotNone(whole, "no listing of the short folder")
        self.assertIsNotNone(cut, "DIR left no CATALOG.TMP with one cluster free")
        self.assertGreater(len(whole), full_disk.CLUSTER, "the short folder fits one cluster")
        self.assertFirstPart(cut, whole)
        root = self.r.file("A:\\ROOTCUT.TXT") or b""
        free = re.search(rb"([\d,. ]+) bytes free", root)
        self.assertIsNotNone(free, root)
        self.assertEqual(re.sub(rb"\D", b"", free.group(1)), b"0", "a cluster free after the cut")
        if self.CUT_AT_THE_CLUSTER_END[base.SYSTEM]:
            self.assertEqual(len(cut), full_disk.CLUSTER)
        else:
            self.assertLess(len(cut), full_disk.CLUSTER)
            self.assertTrue(cut.endswith(b"\r\n"), "not cut at a line's end")
        said = non_blank_lines(self.interpreter_said())
        print(f"\n{base.SYSTEM.title}: DIR into one free cluster left {len(cut)} bytes of "
              f"{len(whole)}, no cluster free; the interpreter said {said}", file=sys.stderr)

    def test_the_check_s_calls_failed(self):
        cut = self.r.file("A:\\CUT.TXT") or b""
        for name, n in self.failed_checks.items():
            with self.subTest(name):
                record = self.assertRanCleanly(n)
                self.assertIsNotNone(record.failed, "no call failed")
                function = self.CHECK_FUNCTION[base.SYSTEM]
                self.assertEqual((record.failed.function, record.failed.number, record.calls),
                                 (function, self.FAILED_CHECKS[name], 2))
                self.assertFalse(self.r.left_catalog(n), "CATALOG.TMP left behind")
                if function == 0x73:
                    # AH=36h in its place, on a floppy: the same answer.
                    self.assertEqual(record.code, 15)
                    self.assertDiskFilled(n)
                    continue
                self.assertEqual(record.code, failed_calls.FREE_SPACE_UNKNOWN)
                if name == "free clusters before DIR":
                    self.assertDiskFilled(n)
                    continue
                # The free space unknown: as without the check.
                self.assertEqual(self.r.errors(n), self.interpreter_said())
                self.assertFalse(self.r.failed(n), "errorlevel 1 or more")
                self.assertListing(self.r.out(n), cut)

    def test_file_table_keeps_its_free_entries(self):
        before = self.r.file("A:\\FREE0.TXT")
        self.assertIsNotNone(before, "HANDLES did not count")
        self.assertGreater(int(before), 0)
        for n in self.counted:
            with self.subTest(f"after step {n}"):
                self.assertEqual(self.r.file(f"A:\\FREE{n}.TXT"), before)



class Fat32Disk(RealDosGroup):
    """C:, the current drive, a FAT32 partition of 1 GB with 4 KB clusters
    (tools/full_disk.py), from one free cluster to eight: AH=36h answers it
    in 16-bit counts on FreeDOS, the cluster doubled and the free count
    halved twice with the remainder dropped (three free clusters read as
    none), where AX=7303h, which TRANSDIR asks first, gives the count
    itself. C:\\BIG lists into one cluster: with a cluster free after it,
    the listing is whole, errorlevel 0; where it took the last one, "DIR
    filled the disk" as on a floppy. Beside it D:, a FAT16 partition of
    10 MB with 2 KB clusters: full, refused before anything runs; with two
    free clusters, D:\\CUT (a listing a line over two) cut, "DIR filled
    the disk"; then with room. The cut listing is on a small D:, some 40
    bytes over: FreeDOS looks through the FAT for each byte that DIR
    writes in vain, and some 440 of them took 10 s on a 32 MB FAT16
    drive, and did not end within 90 s on the 1 GB FAT32 one. Each step
    runs by ERRTO, its record of memory and vectors kept; every disk is
    checked by fsck.fat after the boot."""

    left_out = {MSDOS4: "MS-DOS 4.00 has no FAT32 and takes no partition of type 0Ch or 0Eh"}
    built_files = {"ERRTO.COM": "tests/ERRTO.COM"}
    timeout = 45  # the boot takes 3 s on FreeDOS, 21 s on SvarDOS (its FAT16 cut)
    CLUSTER = 4096
    LISTED = "BIG"
    LISTED_FILES = 50
    CUT = "CUT"
    CUT_FILES = 88  # 44 bytes a file: some 40 bytes over two clusters of D:
    # D:'s clusters, and the file that frees two of them.
    D_CLUSTER = 2048
    D_FREED = "D2.BIN"
    # The free clusters at each step of BIG, and the file deleted before
    # it to get there (its clusters).
    LEVELS = {1: None, 2: ("A1.BIN", 1), 4: ("A2.BIN", 2), 8: ("A4.BIN", 4)}

    @classmethod
    def prepare(cls, boot):
        freed = [(name, b"a" * count * cls.CLUSTER) for name, count in
                 filter(None, cls.LEVELS.values())]
        cls.c_disk = full_disk.make_hard_disk(
            boot.dir / "C.IMG", 1024, 32, cls.CLUSTER // 512, "FAT32",
            [*cls.folder(cls.LISTED, cls.LISTED_FILES), *freed], free_clusters=1)
        cls.d_disk = full_disk.make_hard_disk(
            boot.dir / "D.IMG", 10, 16, cls.D_CLUSTER // 512, "FAT16",
            [*cls.folder(cls.LISTED, cls.LISTED_FILES), *cls.folder(cls.CUT, cls.CUT_FILES),
             (cls.D_FREED, b"d" * 2 * cls.D_CLUSTER)], free_clusters=0)
        boot.qemu_options += ["-drive", f"file={cls.c_disk},format=raw,if=ide,index=0",
                              "-drive", f"file={cls.d_disk},format=raw,if=ide,index=1"]

    @staticmethod
    def folder(name, files):
        return [f"{name}/", *(f"{name}/ОТЧЕТ{i:03d}.ТХТ" for i in range(files))]

    @classmethod
    def build(cls, s):
        cls.whole, cls.filled = {}, {}

        def run(folder):
            n = s.steps + 1
            s.transdir(folder, errors_to_file=True, errto_options=f" /N:A:\\N{n}.TXT")
            return n

        def listed_whole(name, folder):
            # The interpreter's own DIR at the same level, into CATALOG.TMP
            # as under TRANSDIR (the same free space in its last line).
            n = cls.whole[name] = run(folder)
            s.reference(n, f"DIR {folder} > CATALOG.TMP")
            s.add(f"COPY CATALOG.TMP A:\\RAW{n}.TXT > NUL", "DEL CATALOG.TMP")

        s.add("C:", "CD \\")
        for free, freed in cls.LEVELS.items():
            if freed is None:
                cls.filled[f"{cls.LISTED} into the last free cluster"] = run(cls.LISTED)
                continue
            s.add(f"DEL {freed[0]}")
            listed_whole(f"{free} clusters free", cls.LISTED)
        s.add("D:", "CD \\")
        cls.d_full = run(cls.LISTED)
        s.add(f"DEL {cls.D_FREED}")
        cls.filled[f"D:{cls.CUT} (FAT16), cut at two free clusters"] = run(cls.CUT)
        s.add(f"DEL {full_disk.FILL_NAME}")
        listed_whole("FAT16 with room", cls.LISTED)
        # What D:\\CUT lists into: more than the two clusters it had.
        s.add(f"DIR {cls.CUT} > A:\\CUTWHOLE.TXT", "A:")

    def assertRanCleanly(self, n):
        record = parse_record(self.r.file(f"A:\\N{n}.TXT"))
        self.assertIsNotNone(record, "ERRTO left no record")
        self.assertEqual(failed_calls.surroundings_problems(record), [])

    def assertOneLine(self, n, text):
        """Errorlevel 1, nothing printed, text alone on handle 2."""
        self.assertEqual(self.r.errors(n), texts.line(text))
        self.assertTrue(self.r.failed(n), f"step {n}: errorlevel 0")
        self.assertEqual(self.r.out(n), b"", "standard output not empty")
        self.assertFalse(self.r.left_catalog(n), "CATALOG.TMP left behind")

    def test_whole_with_a_cluster_free_after_it(self):
        for name, n in self.whole.items():
            with self.subTest(name):
                self.assertEqual(self.r.errors(n), b"")
                self.assertSucceeded(n)
                self.assertListing(self.r.out(n), self.r.raw(n))
                self.assertRanCleanly(n)

    def test_the_last_cluster_taken_or_cut(self):
        whole = self.r.file("A:\\CUTWHOLE.TXT")
        self.assertIsNotNone(whole, "no listing of D:\\CUT")
        self.assertGreater(len(whole), 2 * self.D_CLUSTER, "D:\\CUT fits two clusters")
        for name, n in self.filled.items():
            with self.subTest(name):
                self.assertOneLine(n, texts.message("disk_filled"))
                self.assertRanCleanly(n)

    def test_a_full_fat16_drive_refused_before_anything(self):
        self.assertOneLine(self.d_full, texts.with_cause(
            texts.message("cannot_prepare_listing_file"), 39))
        self.assertRanCleanly(self.d_full)

    def test_partitions_sound(self):
        """The hard disk's two partitions (A: is the base's to check)."""
        for name, disk in (("C:", self.c_disk), ("D:", self.d_disk)):
            with self.subTest(name):
                sound, said = full_disk.partition_is_sound(disk)
                self.assertTrue(sound, said)

# Another diskette's CATALOG.TMP, written on the day before the boot's
# clock (2000-01-01 12:00) at 23:58: an earlier day but a later hour, so
# that the date counts before the time of day.
OTHER_DISKETTE_LISTING = b"another diskette's CATALOG.TMP\r\n"
OTHER_DISKETTE_MTIME = qemu_session.FIXED_MTIME - (12 * 60 + 2) * 60


class DisketteChanged(RealDosGroup):
    """The current drive's diskette changed while the interpreter (ENDWAY's
    SWAP: it writes the listing into CATALOG.TMP of B:'s root, then waits
    for a key) runs, for one that holds a CATALOG.TMP of its own, written
    before: DOS then finds that one. It is no listing of this run: TRANSDIR
    prints nothing of it, says that the interpreter made no listing and
    leaves it as it was. The listing of this run stays on the diskette
    taken out, where TRANSDIR cannot reach it. The other diskette has the
    first one's volume serial number (DISKCOPY copies it), so that only
    its file's date tells."""

    a_files = {"LISTING.TXT": ENDING_LISTING}
    built_files = TEST_PROGRAMS
    timeout = 40
    other_serial = qemu_session.FIXED_SERIAL
    other_mtime = OTHER_DISKETTE_MTIME

    @classmethod
    def prepare(cls, boot):
        cls.other_diskette = boot.dir / "OTHER.IMG"
        qemu_session.make_disk(cls.other_diskette,
                               [("CATALOG.TMP", OTHER_DISKETTE_LISTING)],
                               mtime=cls.other_mtime, serial=cls.other_serial)
        cls.keys = [Key("ret", when=b"SWAP THE DISKETTE", diskette_b=cls.other_diskette)]

    @staticmethod
    def refusal():
        return texts.with_exit_code(texts.message("made_no_listing"), 0)

    @classmethod
    def written_disks(cls, boot):
        # The diskette put in while the interpreter ran is written too.
        return dict(super().written_disks(boot), **{"B: (the other diskette)": cls.other_diskette})

    @classmethod
    def build(cls, s):
        s.add("B:", "CD \\", "COPY A:\\LISTING.TXT B:\\LISTING.TXT > NUL")
        cls.step = s.transdir("SWAP", comspec=ENDWAY)
        s.add("A:")

    def test_other_diskettes_catalog_is_no_listing_and_stays(self):
        self.assertKeysPressed()
        n = self.step
        self.assertRefused(n)
        self.assertEqual(non_blank_lines(self.r.console_of(n)),
                         [texts.line(self.refusal()).rstrip()])
        self.assertEqual(self.r.boot.file_on(self.other_diskette, "CATALOG.TMP"),
                         OTHER_DISKETTE_LISTING)
        self.assertEqual(self.r.file("B:\\CATALOG.TMP"), ENDING_LISTING)


class DisketteChangedUnderAnEarlyClock(DisketteChanged):
    """The same change on a machine whose clock battery has died: the DOS
    clock at 1990-01-01, the other diskette's CATALOG.TMP written on
    another machine at 2000-01-01, later by that clock than anything of
    this run, and the other diskette with a volume serial number of its
    own. DOS 4.0 and later tell the diskettes apart by it (AX=440Dh): the
    run prints nothing, says that the diskette was changed while DIR ran,
    and leaves the other diskette's file as it was."""

    qemu_options = ["-rtc", "base=1990-01-01T12:00:00,clock=vm"]
    timeout = 20
    other_serial = "0B5A7213"
    other_mtime = qemu_session.FIXED_MTIME

    @staticmethod
    def refusal():
        return texts.message("diskette_changed")


class DisketteTakenOut(RealDosGroup):
    """The current drive's diskette taken out before TRANSDIR runs (ENDWAY's
    SWAP waits for the key meanwhile): TRANSDIR's first look at the drive
    meets a critical error, a general failure on both systems, which its
    own handler answers Fail after asking DOS for the extended error behind
    it (AH=59h, from inside the handler): the run ends at once with one
    line, errorlevel 1. The batch goes back to A: before anything looks at
    the empty drive again (under CTTY COM1 the interpreter's own prompt
    could not be answered)."""

    built_files = TEST_PROGRAMS
    keys = [Key("ret", when=b"SWAP THE DISKETTE", diskette_b=qemu_session.NO_DISKETTE)]
    timeout = 40
    GENERAL_FAILURE = 19 + failed_calls.GENERAL_FAILURE

    @classmethod
    def build(cls, s):
        # Without CTTY, by ERRTO for its handle 2 (Results.console_of).
        program = "A:\\TRANSDIR.COM" if base.SYSTEM.ctty else f"{ERRTO} A:\\ERR1.TXT A:\\TRANSDIR.COM"
        s.add("B:", f"{ENDWAY} /C DIR SWAP", "ECHO ==STEP 1==",
              f"{program} > A:\\OUT1.TXT", errorlevel_flag(1), "A:")

    def test_refused_with_the_cause(self):
        self.assertKeysPressed()
        self.assertRefused(1)
        self.assertEqual(non_blank_lines(self.r.console_of(1)), [texts.line(texts.with_cause(
            texts.message("cannot_prepare_listing_file"), self.GENERAL_FAILURE)).rstrip()])


class NearlyFullDisketteCatalogued(RealDosGroup):
    """A nearly full diskette catalogued into a file on the other drive,
    again and again in one boot: the current directory the root of a 360 KB
    diskette in B: with 27 clusters free, B:\\BIG of 500 files (a listing
    of some 22 KB), `A:\\TRANSDIR B:\\BIG > A:\\LIST.TXT` run 8 times. On
    SvarDOS's kernel (Enhanced DR-DOS) each run printed its listing with
    errorlevel 0 and A:'s FAT was damaged: coming back to A: after B: and
    rebuilding A:'s drive parameters, the kernel wrote out its least
    recently used buffer, a FAT sector of TRANSDIR's output, with B:'s FAT
    size (A:'s first FAT sector over its third, where a 360 KB diskette's
    second FAT starts). Four buffers make that buffer the output's FAT
    sector at every run here; the floppy's own five showed it only on a
    slower machine. Every run must end with errorlevel 0, the last listing
    must be the model's of the interpreter's own DIR made the same way
    (into CATALOG.TMP in B:\\), and both disks must be sound (fsck.fat -n,
    test_disks_left_sound, as after every group)."""

    RUNS = 8
    FILES = 500
    FREE_CLUSTERS = 27
    CLUSTER = 1024  # a 360 KB diskette's: two sectors
    config_lines = ("BUFFERS=4",)
    console_on_com1 = False  # nothing is read from the console
    # The boot took 9 to 16 s here (SvarDOS the slowest): room for three
    # times that with other boots on the same processors.
    timeout = 45

    @classmethod
    def make_b_disk(cls, path):
        entries = [f"BIG/F{i:04d}.TXT" for i in range(cls.FILES)]
        qemu_session.make_disk(path, entries, label="NEARFULL", kilobytes=360)
        rest = cls.free_clusters(path) - cls.FREE_CLUSTERS
        qemu_session.make_disk(path, entries + [("FILL.BIN", b"f" * rest * cls.CLUSTER)],
                               label="NEARFULL", kilobytes=360)
        if cls.free_clusters(path) != cls.FREE_CLUSTERS:
            raise RuntimeError(f"{path}: {cls.free_clusters(path)} clusters free, "
                               f"not {cls.FREE_CLUSTERS}")
        return path

    @classmethod
    def free_clusters(cls, image):
        return full_disk.bytes_free(image) // cls.CLUSTER

    @classmethod
    def build(cls, s):
        s.add("B:", "DIR B:\\BIG > CATALOG.TMP", "COPY CATALOG.TMP A:\\RAW.TXT > NUL",
              "DEL CATALOG.TMP")
        for n in range(1, cls.RUNS + 1):
            s.add("A:\\TRANSDIR B:\\BIG > A:\\LIST.TXT",
                  base.SYSTEM.flag_line("ERRORLEVEL 1", f"A:\\EL{n}"))
        s.add("A:")

    def test_every_run_ends_with_errorlevel_0(self):
        failed = [n for n in range(1, self.RUNS + 1) if self.r.boot.raised(f"A:\\EL{n}")]
        self.assertEqual(failed, [], "runs that ended with errorlevel 1 or more")

    def test_the_last_listing_whole(self):
        self.assertListing(self.r.file("A:\\LIST.TXT"), self.r.file("A:\\RAW.TXT"))
