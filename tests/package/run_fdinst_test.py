#!/usr/bin/env python3
"""The FreeDOS package as a user meets it: FDINST installs TRANSDIR.ZIP on
FreeDOS, the installed TRANSDIR.COM lists a Russian folder on a second
floppy, and FDINST removes the package again. The disks are sound
afterwards (fsck.fat -n). tests/package/run_pkg_test.py is the same with
SvarDOS's PKG.

The listing is checked against the tests' own model of the mapping applied
to what DIR printed for the same folder on the same boot, line by line
without the blank lines (FreeCOM places those by where its output goes).

Usage: python3 -m tests.package.run_fdinst_test BUILD/TRANSDIR.ZIP
Exits 77 where the FreeDOS image is absent (the test is then skipped).
"""
import pathlib
import shutil
import sys
import tempfile
import zipfile

from tests import listing_model
from tools import qemu_session

SKIPPED = 77

# Every capital letter of code page 866 and Yo appear in a name, the label
# is Russian too, and a folder inside gives DIR's folder marker. Lower case
# stays out: mtools would write long names for it.
LABEL = "ДИСК"
FOLDER = "РАБОТА"
ENTRIES = [
    f"{FOLDER}/АБВГДЕЖЗ.ИЙК",
    f"{FOLDER}/ЛМНОПРСТ.УФХ",
    f"{FOLDER}/ЦЧШЩЪЫЬЭ.ЮЯЁ",
    (f"{FOLDER}/ОТЧЕТ.ТХТ", "Отчет за год\r\n".encode("cp866")),
    f"{FOLDER}/ПИСЬМА/",
]
# Names as DIR prints them in 8.3 columns: base name, then the extension.
LISTED_NAMES = ["АБВГДЕЖЗ", "ЛМНОПРСТ", "ЦЧШЩЪЫЬЭ", "ОТЧЕТ", "ПИСЬМА"]

INSTALLED_PROGRAM = "A:\\FDOS\\BIN\\TRANSDIR.COM"
INSTALLED_LIST = "A:\\FDOS\\PACKAGES\\TRANSDIR.LST"
# Raised where the installed TRANSDIR ends with errorlevel 1 (read by
# Boot.raised).
LEVEL_FLAG = "A:\\LEVEL.TXT"


def batch_lines(system):
    """Install as the FreeDOS documentation says, keep copies of what was
    installed, list the folder with DIR and with TRANSDIR, then remove."""
    return [
        "SET DOSDIR=A:\\FDOS",
        "SET TEMP=A:\\TEMP",
        "SET FDNPKG.CFG=A:\\FDNPKG.CFG",
        "MD A:\\TEMP",
        "MD A:\\FDOS",
        "A:\\FDINST INSTALL A:\\TRANSDIR.ZIP > A:\\INSTALL.LOG",
        f"COPY {INSTALLED_LIST} A:\\LST.TXT > NUL",
        f"COPY {INSTALLED_PROGRAM} A:\\INST.COM > NUL",
        "COPY A:\\FDOS\\DOC\\TRANSDIR\\TRANSDIR.TXT A:\\INST.TXT > NUL",
        f"DIR B:\\{FOLDER} > A:\\DIR.TXT",
        f"{INSTALLED_PROGRAM} B:\\{FOLDER} > A:\\TRANS.TXT",
        system.flag_line("ERRORLEVEL 1", LEVEL_FLAG),
        "A:\\FDINST REMOVE TRANSDIR > A:\\REMOVE.LOG",
    ]


def text_lines(data):
    """A listing's lines without their CR LF, blank lines left out."""
    lines = data.split(b"\x1a")[0].replace(b"\r", b"").split(b"\n")
    return [line for line in lines if line.strip()]


def shown(line):
    return line.decode("cp866", errors="replace")


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(message)
        return condition


def check_installed(boot, package, checks):
    log = boot.file("A:\\INSTALL.LOG") or b""
    listed = boot.file("A:\\LST.TXT")
    if not checks.expect(listed is not None,
                         f"FDINST INSTALL made no {INSTALLED_LIST}; it said:\n"
                         + log.decode("cp866", errors="replace")):
        return
    names = {line.strip().replace(b"/", b"\\").upper() for line in listed.splitlines()}
    for wanted in (b"BIN\\TRANSDIR.COM", b"DOC\\TRANSDIR\\TRANSDIR.TXT",
                   b"DOC\\TRANSDIR\\LICENSE.TXT", b"APPINFO\\TRANSDIR.LSM"):
        checks.expect(any(name.endswith(wanted) for name in names),
                      f"{INSTALLED_LIST} does not list {wanted.decode()}: {sorted(names)}")
    checks.expect(boot.file("A:\\INST.COM") == package.read("BIN/TRANSDIR.COM"),
                  f"{INSTALLED_PROGRAM} is not the package's TRANSDIR.COM")
    checks.expect(boot.file("A:\\INST.TXT") == package.read("DOC/TRANSDIR/TRANSDIR.TXT"),
                  "the installed manual differs from the package's")


def check_listing(boot, checks, level_flag=LEVEL_FLAG):
    listed_by_dir = boot.file("A:\\DIR.TXT") or b""
    printed = boot.file("A:\\TRANS.TXT")
    missing = [name for name in LISTED_NAMES if name.encode("cp866") not in listed_by_dir]
    checks.expect(not missing, f"DIR did not list {missing}; it printed:\n{shown(listed_by_dir)}")
    checks.expect(not boot.raised(level_flag), "the installed TRANSDIR ended with errorlevel 1")
    checks.expect(boot.file("A:\\CATALOG.TMP") is None, "TRANSDIR left CATALOG.TMP behind")
    if not checks.expect(printed is not None, "TRANSDIR's listing A:\\TRANS.TXT was not made"):
        return
    expected = text_lines(listing_model.printed(listed_by_dir))
    actual = text_lines(printed)
    checks.expect(actual, "TRANSDIR printed nothing")
    for number, (want, got) in enumerate(zip(expected, actual), 1):
        if not checks.expect(want == got, f"line {number}: expected {shown(want)!r}, "
                                          f"TRANSDIR printed {shown(got)!r}"):
            break
    checks.expect(len(expected) == len(actual),
                  f"expected {len(expected)} lines, TRANSDIR printed {len(actual)}")


def check_removed(boot, checks):
    """The program, the package's list and every file on that list are gone."""
    log = (boot.file("A:\\REMOVE.LOG") or b"").decode("cp866", errors="replace")
    listed = (boot.file("A:\\LST.TXT") or b"").decode("cp866").split()
    for gone in [INSTALLED_PROGRAM, INSTALLED_LIST, *listed]:
        checks.expect(boot.file(gone) is None,
                      f"FDINST REMOVE TRANSDIR left {gone}; it said:\n{log}")


def check_disks(boot, checks):
    """A: sound after the boot (fsck.fat -n). B: is only read; its
    Cyrillic label alone makes fsck.fat 4.2 call it "not valid"."""
    report = boot.disk_faults().get("A")
    checks.expect(report is None, f"fsck.fat -n finds A: damaged:\n{report}")


def cannot_boot(system):
    """Why the package cannot be tried on system here, printed, as the
    exit code to end with; None where it can."""
    if system.image_path() is None:
        print(f"skipped: no {system.title} image (set {system.image_variable}, or put it at "
              f"{system.default_image})")
        return SKIPPED
    for tool in ("qemu-system-i386", "mformat", "mcopy", "fsck.fat"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing: install qemu-system-x86, mtools and dosfstools "
                  "(tools/setup.sh)")
            return 1
    return None


def run_package_test(system, package_path, prepare, batch, timeout, check_installed,
                     check_removed, level_flag=LEVEL_FLAG):
    """One boot of system: prepare(boot, package_path) puts the package and
    its installer on A:, batch installs it, lists FOLDER on B: with the
    installed program and removes it; then every check. The exit code."""
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="package-") as scratch, \
            zipfile.ZipFile(package_path) as package:
        disk_b = qemu_session.make_disk(pathlib.Path(scratch) / "B.IMG", ENTRIES,
                                        label=LABEL)
        with qemu_session.Boot(system, disk_b=disk_b) as boot:
            prepare(boot, package_path)
            seconds = boot.run(batch, timeout=timeout)
            check_installed(boot, package, checks)
            check_listing(boot, checks, level_flag=level_flag)
            check_removed(boot, checks)
            check_disks(boot, checks)
    print(f"install, listing and removal on {system.title}: {seconds:.1f} s")
    for failure in checks.failures:
        print("FAILED:", failure)
    return 1 if checks.failures else 0


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    # FDINST is FreeDOS's own installer: on another DOS a user copies the
    # program onto the PATH, which the real-DOS suite does on MS-DOS 4.00.
    system = qemu_session.FREEDOS
    refused = cannot_boot(system)
    if refused is not None:
        return refused
    return run_package_test(
        system, pathlib.Path(sys.argv[1]),
        lambda boot, package_path: boot.put(package_path, "TRANSDIR.ZIP"),
        batch_lines(system), 120, check_installed, check_removed)


if __name__ == "__main__":
    sys.exit(main())
