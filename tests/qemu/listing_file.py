"""The listing file's checks before anything runs: a CATALOG.TMP that DIR's
redirection cannot replace, a device of that name, a full root directory,
standard output that is CATALOG.TMP itself.

Groups of the real-DOS suite (run_qemu_tests.py, which runs them).
"""
from tests import texts
from tests.dos import failed_calls
from tests.qemu import run_qemu_tests as base
from tests.qemu.run_qemu_tests import (ENDWAY, ERRTO, FOUR_DOS, NO_4DOS, OLD_LISTING,
                                      QEMU_FOR_4DOS, RealDosGroup, STANDIN, TEST_PROGRAMS,
                                      WORK, WORK_FOLDER, dos_attributes,
                                      folder_entries, non_blank_lines)
from tools import dos_batch


class CatalogCheck(RealDosGroup):
    """The checks of a CATALOG.TMP that DIR's redirection cannot replace:
    TRANSDIR must refuse before it runs anything."""

    def assertCatalogRefused(self, n):
        self.assertRefused(n)
        line = non_blank_lines(self.r.console_of(n))[0]
        self.assertTrue(line.startswith(
            texts.line(texts.message("cannot_prepare_listing_file")).rstrip()), line)
        self.assertTrue(line.endswith(texts.piece("writable_directory").encode()), line)

    def assertNothingRan(self, folder):
        self.assertIsNone(self.r.file(folder + "TAIL.TXT"),
                          f"the interpreter ran in {folder}")


# case: (folder on A:, the CATALOG.TMP there: a folder, or a file with these
# attributes, set with mtools: MS-DOS 4.00's ATTRIB cannot hide a file).
UNREPLACEABLE = {
    "read_only": ("RO", "+r"),
    "hidden": ("HID", "+h"),
    "folder": ("FOLD", None),
    "read_only_system_interpreter": ("SYS", "+r"),
}


# A root directory of a 1.44 MB floppy holds 224 entries: the volume label,
# the folder listed, CATALOG.TMP and these fill it.
FULL_ROOT_FILLERS = [f"F{number:03}.TXT" for number in range(224 - 3)]


class FullRoot(RealDosGroup):
    """The current folder a full root directory. With a CATALOG.TMP from
    before, which DIR's redirection replaces in its own entry, the system's
    interpreter lists whole; interpreters that make no listing (ENDWAY's
    NONE1, exit code 1, and OPENONLY, which opens the old file and writes
    nothing into it) are a failure, and the old file stays as it was.
    Without one TRANSDIR refuses before anything runs."""

    disk_entries = WORK_FOLDER + [("CATALOG.TMP", OLD_LISTING)] + FULL_ROOT_FILLERS
    a_files = {"OLD.TMP": OLD_LISTING}
    built_files = TEST_PROGRAMS
    timeout = 40

    @classmethod
    def build(cls, s):
        # The reference as DIR writes it into that same entry, so that the
        # free space it shows is the same.
        s.add("B:", "CD \\")
        s.reference(s.steps + 1, f"DIR {WORK} > CATALOG.TMP")
        s.add(f"COPY CATALOG.TMP A:\\RAW{s.steps + 1}.TXT > NUL",
              "COPY A:\\OLD.TMP B:\\CATALOG.TMP > NUL")
        cls.replaced = s.transdir(WORK)
        cls.no_listing = {}
        for way in ("NONE1", "OPENONLY"):
            s.add("COPY A:\\OLD.TMP B:\\CATALOG.TMP > NUL")
            cls.no_listing[way] = s.transdir(way, comspec=ENDWAY)
            s.add(f"COPY B:\\CATALOG.TMP A:\\KEPT{way[0]}.TMP > NUL")
        # The root full without CATALOG.TMP.
        s.add("DEL B:\\CATALOG.TMP", "COPY A:\\OLD.TMP B:\\FILL.TXT > NUL")
        cls.refused = s.transdir(WORK, comspec=STANDIN)
        s.add("A:")

    def test_old_catalog_replaced_in_its_entry_lists_whole(self):
        self.assertEqual(non_blank_lines(self.r.console_of(self.replaced)), [])
        self.assertSucceeded(self.replaced)
        self.assertListing(self.r.out(self.replaced), self.r.raw(self.replaced))

    def test_no_listing_made_is_a_failure_and_the_old_catalog_stays(self):
        for way, n in self.no_listing.items():
            with self.subTest(way):
                self.assertRefused(n)
                line = non_blank_lines(self.r.console_of(n))[0]
                code = 1 if way == "NONE1" else 0
                self.assertEqual(line, texts.line(
                    texts.with_exit_code(texts.message("made_no_listing"), code)).rstrip())
                self.assertEqual(self.r.file(f"A:\\KEPT{way[0]}.TMP"), OLD_LISTING)

    def test_full_root_without_catalog_is_refused_as_a_full_directory(self):
        # Whatever code the system gives (FreeDOS 4, MS-DOS 4.00 5).
        self.assertRefused(self.refused)
        self.assertEqual(non_blank_lines(self.r.console_of(self.refused)), [texts.line(
            texts.with_cause(texts.message("cannot_prepare_listing_file"),
                             failed_calls.CANNOT_MAKE_ENTRY)).rstrip()])
        self.assertIsNone(self.r.file("B:\\TAIL.TXT"), "the interpreter ran")


class UnreplaceableCatalog(CatalogCheck):
    """A read-only, a hidden and a folder CATALOG.TMP, and the current
    folder on a write-protected floppy with and without one: refused with
    the one message, nothing run, the old one left as it was. STANDIN as
    the interpreter: its TAIL.TXT would show that it ran; and the system's
    own interpreter for one case."""

    b_drive = "write_protected"
    disk_entries = WORK_FOLDER + [("CATALOG.TMP", OLD_LISTING)]
    built_files = TEST_PROGRAMS
    timeout = 30

    @classmethod
    def prepare(cls, boot):
        for folder, attributes in UNREPLACEABLE.values():
            boot.make_folder(folder)
            catalog = f"{folder}\\CATALOG.TMP"
            if attributes is None:
                boot.make_folder(catalog)
            else:
                boot.put(OLD_LISTING, catalog)
                boot.set_attributes(catalog, attributes)

    @classmethod
    def build(cls, s):
        cls.case_steps = {}
        for name, (folder, _) in UNREPLACEABLE.items():
            s.add(f"CD \\{folder}")
            comspec = base.SYSTEM.interpreter if name.endswith("interpreter") else STANDIN
            cls.case_steps[name] = s.transdir(WORK, comspec=comspec)
            s.add("CD \\")
        # On the write-protected B:, a folder without CATALOG.TMP, and the
        # root, which has one.
        s.add("B:", "CD \\ПАРТА")
        cls.protected_new = s.transdir("B:\\", comspec=STANDIN)
        s.add("CD \\")
        cls.protected_existing = s.transdir(WORK, comspec=STANDIN)
        s.add("A:")

    def test_refused_on_a(self):
        disk = self.r.boot.disk_a
        for name, n in self.case_steps.items():
            folder = UNREPLACEABLE[name][0]
            with self.subTest(name):
                self.assertCatalogRefused(n)
                self.assertNothingRan(f"A:\\{folder}\\")
                catalog = f"{folder}\\CATALOG.TMP"
                if name == "folder":
                    self.assertIn("CATALOG TMP <DIR>", folder_entries(disk, folder))
                    self.assertEqual(folder_entries(disk, catalog),
                                     [". <DIR>", ".. <DIR>"])
                    continue
                self.assertEqual(self.r.file("A:\\" + catalog), OLD_LISTING)
                expected = {"A", "R"} if name.startswith("read_only") else {"A", "H"}
                self.assertEqual(dos_attributes(disk, catalog), expected)

    def test_refused_on_a_write_protected_disk(self):
        for name, n in (("without CATALOG.TMP", self.protected_new),
                        ("with CATALOG.TMP", self.protected_existing)):
            with self.subTest(name):
                self.assertCatalogRefused(n)
        self.assertEqual(self.r.file("B:\\CATALOG.TMP"), OLD_LISTING)
        self.assertIsNone(self.r.file("B:\\TAIL.TXT"))
        self.assertIsNone(self.r.file("B:\\ПАРТА\\TAIL.TXT"))


class CatalogDevice(CatalogCheck):
    """A character device named CATALOG (CATDEV.SYS, loaded by CONFIG.SYS):
    DOS opens it for CATALOG.TMP in every folder, so DIR's listing would
    vanish into it. Refused under STANDIN and under the system's own
    interpreter."""

    built_files = dict(TEST_PROGRAMS, **{"CATDEV.SYS": "tests/CATDEV.SYS"})
    config_lines = ["DEVICE=A:\\CATDEV.SYS"]
    timeout = 30

    @classmethod
    def build(cls, s):
        cls.standin = s.transdir(WORK, comspec=STANDIN)
        cls.interpreter = s.transdir(WORK, comspec=base.SYSTEM.interpreter)

    def test_refused(self):
        for name, n in (("standin", self.standin), ("interpreter", self.interpreter)):
            with self.subTest(name):
                self.assertCatalogRefused(n)
        self.assertNothingRan("A:\\")


class OutputIsTheCatalog(RealDosGroup):
    """Standard output that is CATALOG.TMP of the current folder A:\\CUR
    itself, by >, by >> and by a full path: refused with its one line,
    nothing run, the file as the shell left it, and the floppy sound
    (fsck.fat, as after every group) after the boot; each step ends by
    making NEXT.TXT, which a freed cluster of the old run would be shared
    with. And the near misses,
    which must list whole: CATALOG.TXT, the parent's CATALOG.TMP, B:'s; a
    copy of CATALOG.TMP on B: (COPY keeps its date and time, and the size
    is the same) appended to with >> from the original's folder, which
    only the drive tells apart; and, with
    a CATALOG.TMP in the folder, a standard output that the parent opened
    at the start of a longer file without emptying it (ERRTO's /P:), which
    takes the listing where its position was."""

    timeout = 30
    built_files = TEST_PROGRAMS
    # What the file handed as standard output held: more than the listing.
    HANDED = b"h" * 8192
    a_files = {"HANDED.TXT": HANDED}

    @classmethod
    def prepare(cls, boot):
        boot.make_folder("CUR")

    @classmethod
    def build(cls, s):
        s.add("CD \\CUR")
        cls.refused = {}
        for name, before, redirect in (
                ("new", None, "> CATALOG.TMP"),
                ("appended", "ECHO before> CATALOG.TMP", ">> CATALOG.TMP"),
                ("full path", None, "> A:\\CUR\\CATALOG.TMP"),
                ("full path appended", "ECHO before> CATALOG.TMP", ">> A:\\CUR\\CATALOG.TMP")):
            if before:
                s.add(before)
            n = s.transdir(WORK, redirect)
            cls.refused[name] = n
            # MS-DOS 4.00's COPY copies no empty file: the flag tells it is there.
            s.add(base.SYSTEM.flag_line("EXIST CATALOG.TMP", f"A:\\HAS{n}"),
                  f"COPY CATALOG.TMP A:\\CAT{n}.TXT > NUL", "DEL CATALOG.TMP",
                  f"ECHO the next file made after step {n}> NEXT{n}.TXT")
        # DIR's own listing, before B:'s near miss adds a file there.
        cls.reference = s.transdir(WORK)
        s.reference(cls.reference, f"DIR {WORK} > A:\\RAW{{n}}.TXT")
        s.add("ECHO before> CATALOG.TMP")
        cls.handed = s.transdir(WORK, "> NUL", errors_to_file=True,
                                errto_options=" /P:A:\\HANDED.TXT")
        cls.near = {}
        for name, redirect, result in (
                ("CATALOG.TXT", "> CATALOG.TXT", "A:\\CUR\\CATALOG.TXT"),
                ("the parent's", "> ..\\CATALOG.TMP", "A:\\CATALOG.TMP"),
                ("B:'s", "> B:CATALOG.TMP", "B:\\CATALOG.TMP")):
            cls.near[name] = (s.transdir(WORK, redirect), result)
        # The copy on B: (beside B:'s near miss, which is read afterwards),
        # there while DIR lists a folder of B: and counts its free space:
        # the reference is made with it there too.
        s.add("ECHO before> CATALOG.TMP", "MD B:\\TWIN",
              "COPY CATALOG.TMP B:\\TWIN\\CATALOG.TMP > NUL")
        s.reference(s.steps + 1, f"DIR {WORK} > A:\\RAW{{n}}.TXT")
        cls.twin = s.transdir(WORK, ">> B:\\TWIN\\CATALOG.TMP")
        s.add("CD \\")

    def test_refused_and_the_file_as_the_shell_left_it(self):
        for name, n in self.refused.items():
            with self.subTest(name):
                self.assertTrue(self.r.failed(n), f"step {n}: errorlevel 0")
                self.assertEqual(non_blank_lines(self.r.console_of(n)), [texts.line(
                    texts.message("standard_output_is_listing_file")).rstrip()])
                expected = b"before\r\n" if name.endswith("appended") else b""
                self.assertTrue(self.r.boot.raised(f"A:\\HAS{n}"), "no CATALOG.TMP")
                self.assertEqual(self.r.file(f"A:\\CAT{n}.TXT") or b"", expected)
                self.assertEqual(self.r.file(f"A:\\CUR\\NEXT{n}.TXT"),
                                 f"the next file made after step {n}\r\n".encode())

    def test_copy_on_another_drive_appended_to_lists_whole(self):
        n = self.twin
        self.assertFalse(self.r.failed(n), f"step {n}: errorlevel 1 or more")
        appended = self.r.file("B:\\TWIN\\CATALOG.TMP")
        self.assertTrue(appended.startswith(b"before\r\n"), appended[:40])
        self.assertListing(appended[len(b"before\r\n"):], self.r.raw(n))

    def test_handed_standard_output_takes_the_listing_where_it_stood(self):
        n = self.handed
        self.assertFalse(self.r.failed(n), f"step {n}: errorlevel 1 or more")
        handed = self.r.file("A:\\HANDED.TXT")
        listing = handed.rstrip(b"h")
        self.assertEqual(handed[len(listing):], self.HANDED[len(listing):],
                         "the file's bytes after the listing")
        self.assertListing(listing, self.r.raw(self.reference))

    def test_near_misses_list_whole(self):
        raw = self.r.raw(self.reference)
        for name, (n, result) in self.near.items():
            with self.subTest(name):
                self.assertFalse(self.r.failed(n), f"step {n}: errorlevel 1 or more")
                self.assertListing(self.r.file(result), raw)


# A text file as COPY CON, COPY /A, EDLIN and many editors leave one: its
# last byte a Ctrl-Z.
ENDS_WITH_CTRL_Z = b"a text that ends with a Ctrl-Z\r\n\x1a"
REFUSED_AS_THE_CATALOG = texts.line(texts.message("standard_output_is_listing_file"))


class OutputBesideTheCatalog(RealDosGroup):
    """Standard output that is another file while a CATALOG.TMP of the same
    two seconds is there, whose size standard output's position matches
    (every file of a boot has the same two seconds: the clock is QEMU's
    own): DOS's file table tells them apart, and each lists whole. >> to a
    CATALOG.TMP that ends with a Ctrl-Z, which COMMAND.COM 4.00 opens one
    byte short of its end: refused, the file as it was, and so where the
    table is not asked (ERRTO fails AH=52h), by the signs. Each step's
    handle 2 in a file of its own (ERRTO); the floppies sound after."""

    timeout = 15
    built_files = {"ERRTO.COM": "tests/ERRTO.COM"}
    a_files = {"ENDSZ.TXT": ENDS_WITH_CTRL_Z}

    @classmethod
    def prepare(cls, boot):
        boot.make_folder("CUR")

    @classmethod
    def build(cls, s):
        s.add("CD \\CUR")
        cls.reference = s.transdir(WORK, errors_to_file=True)
        s.reference(cls.reference, f"DIR {WORK} > A:\\RAW{{n}}.TXT")
        # Refused; the shell leaves an empty CATALOG.TMP, and the next run
        # starts at once with another name.
        cls.refused = s.transdir(WORK, "> CATALOG.TMP", errors_to_file=True)
        cls.lists = {"at once after a refusal": s.transdir(WORK, "> LIST.TXT",
                                                           errors_to_file=True)}
        s.add("TYPE NUL > CATALOG.TMP")
        cls.lists["beside an empty CATALOG.TMP"] = s.transdir(WORK, errors_to_file=True)
        # COPY keeps the date and time: the copy and CATALOG.TMP agree on
        # them, on the drive and on the size that >> starts at.
        s.add(f"DIR {WORK} /W > CATALOG.TMP", "COPY CATALOG.TMP SAVED.TXT > NUL",
              "COPY CATALOG.TMP A:\\WIDE.TXT > NUL")
        cls.appended = s.transdir(WORK, ">> SAVED.TXT", errors_to_file=True)
        cls.ctrl_z = {}
        for name, options in (("by the file table", ""), ("by the signs", " /A:52 /F:1")):
            s.add("COPY /B A:\\ENDSZ.TXT CATALOG.TMP > NUL")
            n = cls.ctrl_z[name] = s.transdir(WORK, ">> CATALOG.TMP", errors_to_file=True,
                                              errto_options=options)
            s.add(f"COPY /B CATALOG.TMP A:\\CAT{n}.TXT > NUL", "DEL CATALOG.TMP",
                  f"ECHO the next file made after step {n}> NEXT{n}.TXT")
        s.add("CD \\")

    def test_another_file_lists_whole(self):
        raw = self.r.raw(self.reference)
        self.assertEqual(REFUSED_AS_THE_CATALOG, self.r.errors(self.refused))
        for name, n in self.lists.items():
            with self.subTest(name):
                self.assertEqual(b"", self.r.errors(n))
                self.assertFalse(self.r.failed(n), f"step {n}: errorlevel 1 or more")
        self.assertListing(self.r.file("A:\\CUR\\LIST.TXT"), raw)
        self.assertListing(self.r.out(self.lists["beside an empty CATALOG.TMP"]), raw)

    def test_appended_to_a_copy_of_the_catalog(self):
        n = self.appended
        self.assertEqual(b"", self.r.errors(n))
        wide = self.r.file("A:\\WIDE.TXT")
        saved = self.r.file("A:\\CUR\\SAVED.TXT")
        self.assertTrue(wide and saved.startswith(wide), "SAVED.TXT lost what it held")
        self.assertListing(saved[len(wide):], self.r.raw(self.reference))

    def test_appended_over_a_ctrl_z_is_refused(self):
        for name, n in self.ctrl_z.items():
            with self.subTest(name):
                self.assertEqual(REFUSED_AS_THE_CATALOG, self.r.errors(n))
                self.assertTrue(self.r.failed(n), f"step {n}: errorlevel 0")
                self.assertEqual(ENDS_WITH_CTRL_Z, self.r.file(f"A:\\CAT{n}.TXT"))
                self.assertEqual(self.r.file(f"A:\\CUR\\NEXT{n}.TXT"),
                                 f"the next file made after step {n}\r\n".encode())


class OutputOver4DosCtrlZ(RealDosGroup):
    """4DOS doing the redirection (4DOS /C of a batch file holding the
    step): >> to a CATALOG.TMP that ends with a Ctrl-Z, which 4DOS opens
    one byte short of its end, as COMMAND.COM 4.00 does: refused, the file
    as it was, the floppy sound after."""

    timeout = 15
    qemu_options = QEMU_FOR_4DOS
    left_out = NO_4DOS
    built_files = {"ERRTO.COM": "tests/ERRTO.COM"}
    a_files = {"ENDSZ.TXT": ENDS_WITH_CTRL_Z,
               "STEP.BTM": dos_batch.dos_lines(
                   [f"{ERRTO} A:\\ERR4.TXT A:\\TRANSDIR.COM {WORK} >> CATALOG.TMP"])}

    @classmethod
    def prepare(cls, boot):
        boot.make_folder("CUR")

    @classmethod
    def build(cls, s):
        s.add("CD \\CUR", "COPY /B A:\\ENDSZ.TXT CATALOG.TMP > NUL",
              f"{FOUR_DOS} /C A:\\STEP.BTM",
              "COPY /B CATALOG.TMP A:\\CAT4.TXT > NUL", "DEL CATALOG.TMP",
              "ECHO the next file> NEXT.TXT", "CD \\")

    def test_refused_and_the_file_as_it_was(self):
        self.assertEqual(REFUSED_AS_THE_CATALOG, self.r.errors(4))
        self.assertEqual(ENDS_WITH_CTRL_Z, self.r.file("A:\\CAT4.TXT"))
        self.assertEqual(b"the next file\r\n", self.r.file("A:\\CUR\\NEXT.TXT"))
