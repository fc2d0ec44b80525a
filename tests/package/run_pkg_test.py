#!/usr/bin/env python3
"""The package as a SvarDOS user meets it: SvarDOS's package manager PKG
installs TRANSDIR.ZIP, renamed TRANSDIR.SVP (a SvarDOS package is the same
zip), the installed TRANSDIR.COM, found by PATH, lists a Russian folder on
a second floppy, and PKG removes the package again. The disks are sound
afterwards (fsck.fat -n).

The listing is checked as in run_fdinst_test.py: against the tests' own
model applied to what SvarCOM's DIR printed for the same folder on the same
boot.

Usage: python3 -m tests.package.run_pkg_test BUILD/TRANSDIR.ZIP
Exits 77 where the SvarDOS image or PKG (PKG.EXE and PKG.LNG, beside the
image, or in the folder TRANSLIT_SVARDOS_PKG names) is absent: the test is
then skipped. PKG is test data as the image is: it goes onto the boot's
copy of A: only.
"""
import os
import pathlib
import sys

from tests.package.run_fdinst_test import FOLDER, SKIPPED, cannot_boot, run_package_test
from tools import qemu_session

# PKG reads its configuration from %DOSDIR%\PKG.CFG, and installs a
# package's BIN, DOC, APPINFO, SOURCE folders under DOSDIR: an empty
# configuration will do.
DOSDIR = "A:\\SVARDOS"
INSTALLED_PROGRAM = f"{DOSDIR}\\BIN\\TRANSDIR.COM"
INSTALLED_MANUAL = f"{DOSDIR}\\DOC\\TRANSDIR\\TRANSDIR.TXT"
INSTALLED_INFO = f"{DOSDIR}\\APPINFO\\TRANSDIR.LSM"
PKG_FILES = ("PKG.EXE", "PKG.LNG")
LEVEL_FLAG = "A:\\LEVEL"  # a folder, as SvarCOM raises a flag


def pkg_folder(system):
    """Where PKG.EXE and PKG.LNG are: TRANSLIT_SVARDOS_PKG, else beside the
    image; None where either is missing."""
    named = os.environ.get("TRANSLIT_SVARDOS_PKG")
    folder = pathlib.Path(named) if named else system.image_path().parent
    return folder if all((folder / name).is_file() for name in PKG_FILES) else None


def batch_lines(system):
    """Install, keep copies of what was installed and of PKG's own list of
    its files, list the folder with DIR and with TRANSDIR by PATH, then
    remove. PKG's command for removing is RM."""
    return [
        f"SET DOSDIR={DOSDIR}",
        "A:\\PKG INSTALL A:\\TRANSDIR.SVP > A:\\INSTALL.LOG",
        "A:\\PKG FILES TRANSDIR > A:\\FILES.LOG",
        f"COPY {INSTALLED_PROGRAM} A:\\INST.COM > NUL",
        f"COPY {INSTALLED_MANUAL} A:\\INST.TXT > NUL",
        f"COPY {INSTALLED_INFO} A:\\INST.LSM > NUL",
        f"DIR B:\\{FOLDER} > A:\\DIR.TXT",
        f"SET PATH={DOSDIR}\\BIN",
        f"TRANSDIR B:\\{FOLDER} > A:\\TRANS.TXT",
        system.flag_line("ERRORLEVEL 1", LEVEL_FLAG),
        "A:\\PKG RM TRANSDIR > A:\\REMOVE.LOG",
    ]


def said(boot, log):
    return (boot.file(log) or b"").decode("cp866", errors="replace")


def installed_files(boot):
    """The files PKG FILES named after the install, upper-cased."""
    return [line.strip().upper() for line in said(boot, "A:\\FILES.LOG").splitlines()
            if line.strip()]


def check_installed(boot, package, checks):
    files = installed_files(boot)
    if not checks.expect(files, "PKG FILES named nothing after PKG INSTALL; the install said:\n"
                         + said(boot, "A:\\INSTALL.LOG")):
        return
    for wanted in ("BIN\\TRANSDIR.COM", "DOC\\TRANSDIR\\TRANSDIR.TXT",
                   "DOC\\TRANSDIR\\LICENSE.TXT"):
        checks.expect(f"{DOSDIR}\\{wanted}" in files, f"PKG FILES does not name {wanted}: {files}")
    for copy, member, what in (("A:\\INST.COM", "BIN/TRANSDIR.COM", INSTALLED_PROGRAM),
                               ("A:\\INST.TXT", "DOC/TRANSDIR/TRANSDIR.TXT", INSTALLED_MANUAL)):
        checks.expect(boot.file(copy) == package.read(member),
                      f"{what} is not the package's {member}")
    # PKG keeps the package's LSM with a line "PATH?CRC32" appended for each
    # other file it installed: the CRCs must be the package's own.
    info = boot.file("A:\\INST.LSM") or b""
    lsm = package.read("APPINFO/TRANSDIR.LSM")
    if not checks.expect(info.startswith(lsm), f"{INSTALLED_INFO} does not start with the "
                         f"package's LSM: {info[:200]!r}"):
        return
    crcs = {member.filename.replace("/", "\\").upper(): member.CRC
            for member in package.infolist()
            if not member.is_dir() and not member.filename.startswith("APPINFO/")}
    recorded = [line.rpartition("?") for line in info[len(lsm):].decode("cp866").split()]
    checks.expect(len(recorded) == len(crcs), f"{INSTALLED_INFO} records {recorded}")
    for path, _, crc in recorded:
        member = path.upper().removeprefix(DOSDIR + "\\")
        checks.expect(crcs.get(member) == int(crc, 16),
                      f"{INSTALLED_INFO} records {path} with CRC {crc}, not the package's")


def check_removed(boot, checks):
    """Every file PKG installed, and its record of the package, gone."""
    log = said(boot, "A:\\REMOVE.LOG")
    for gone in [*installed_files(boot), INSTALLED_INFO]:
        checks.expect(boot.file(gone) is None, f"PKG RM TRANSDIR left {gone}; it said:\n{log}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    system = qemu_session.SVARDOS
    refused = cannot_boot(system)
    if refused is not None:
        return refused
    pkg = pkg_folder(system)
    if pkg is None:
        print("skipped: no PKG.EXE and PKG.LNG beside the SvarDOS image (or in the folder "
              "TRANSLIT_SVARDOS_PKG names)")
        return SKIPPED

    def prepare(boot, package_path):
        boot.put(package_path, "TRANSDIR.SVP")
        for name in PKG_FILES:
            boot.put(pkg / name, name)
        boot.make_folder("SVARDOS")
        boot.put(b"", "SVARDOS\\PKG.CFG")

    return run_package_test(system, pathlib.Path(sys.argv[1]), prepare, batch_lines(system), 60,
                            check_installed, check_removed, level_flag=LEVEL_FLAG)


if __name__ == "__main__":
    sys.exit(main())
