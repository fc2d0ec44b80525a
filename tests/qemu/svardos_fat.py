"""A nearly full diskette catalogued into a file on the other drive, again
and again in one boot: the sequence in which SvarDOS's kernel (Enhanced
DR-DOS) damaged the other drive's FAT, for every system of the harness.

The current directory is the root of a 360 KB diskette in B: with 27
clusters free, B:\\BIG holds 500 files (a listing of some 22 KB), and
`A:\\TRANSDIR B:\\BIG > A:\\LIST.TXT` runs 8 times. The kernel wrote a dirty
FAT sector of A: with B:'s FAT size when it came back to A: after B: and
rebuilt A:'s parameters (it writes out its least recently used buffer
first): A:'s first FAT sector went over its third, B:'s second FAT's
place on a 360 KB diskette. Four buffers (BUFFERS=4) make that buffer the
output's FAT sector each time; the floppy's own setting (no BUFFERS line:
5) showed it only on a slower machine. Both disks must be sound
afterwards (fsck.fat -n), every run must end with errorlevel 0, and the
last listing must name every file.

Built on tools/qemu_session.py alone, for the real-DOS suite to take in:
NearlyFullDisketteCatalogue(system, program).check() gives the problems
found (an empty list where there are none). By hand:

    python3 -m tests.qemu.svardos_fat SYSTEM BUILD_DIR

(SYSTEM freedos, msdos or svardos; the program BUILD_DIR/TRANSDIR.COM, or
the file TRANSDIR_COM names); exit code 0 sound, 1 faults, 77 skipped.
"""
import os
import pathlib
import re
import shutil
import sys
import tempfile

from tools import qemu_session

SKIP_EXIT_CODE = 77


class NearlyFullDisketteCatalogue:
    """One boot of the sequence on a system; check() runs it."""

    RUNS = 8
    FILES = 500
    FREE_CLUSTERS = 27
    CLUSTER = 1024  # a 360 KB diskette's: two sectors
    CONFIG_LINES = ("BUFFERS=4",)
    # A run takes 1.5 s here, the boot 1.5 s: room for a machine five
    # times slower, while a hang still fails fast.
    TIMEOUT = 75

    def __init__(self, system, program):
        self.system = system
        self.program = pathlib.Path(program)

    def names(self):
        return [f"F{i:04d}.TXT" for i in range(self.FILES)]

    def make_b(self, path):
        """The 360 KB diskette: B:\\BIG of FILES empty files, and FILL.BIN
        taking all but FREE_CLUSTERS clusters."""
        entries = [f"BIG/{name}" for name in self.names()]
        qemu_session.make_disk(path, entries, label="NEARFULL", kilobytes=360)
        rest = self._free_clusters(path) - self.FREE_CLUSTERS
        qemu_session.make_disk(path, entries + [("FILL.BIN", b"f" * rest * self.CLUSTER)],
                               label="NEARFULL", kilobytes=360)
        free = self._free_clusters(path)
        if free != self.FREE_CLUSTERS:
            raise RuntimeError(f"{path}: {free} clusters free, not {self.FREE_CLUSTERS}")
        return path

    def _free_clusters(self, image):
        listing = qemu_session._mtools().run("mdir", "-i", str(image), "::").stdout.decode()
        free = re.search(r"([\d ]+) bytes free", listing).group(1).replace(" ", "")
        return int(free) // self.CLUSTER

    def batch(self):
        lines = ["B:"]
        for n in range(1, self.RUNS + 1):
            lines += ["A:\\TRANSDIR B:\\BIG > A:\\LIST.TXT",
                      self.system.flag_line("ERRORLEVEL 1", f"A:\\EL{n}")]
        return lines + ["A:"]

    def check(self):
        """The problems the boot left: runs that failed, files missing from
        the last listing, and each disk fsck.fat finds unsound."""
        with tempfile.TemporaryDirectory(prefix="nearfull-") as scratch:
            disk_b = self.make_b(pathlib.Path(scratch) / "B.IMG")
            with qemu_session.Boot(self.system, disk_b=disk_b) as boot:
                boot.put(self.program, "TRANSDIR.COM")
                config = boot.file("A:\\CONFIG.SYS")
                boot.put(config + "".join(f"{line}\r\n" for line in self.CONFIG_LINES).encode(),
                         "CONFIG.SYS")
                boot.run(self.batch(), timeout=self.TIMEOUT)
                problems = [f"run {n} ended with errorlevel 1 or more"
                            for n in range(1, self.RUNS + 1) if boot.raised(f"A:\\EL{n}")]
                # The disks first: a damaged A: may not give LIST.TXT back.
                problems += [f"{drive}: unsound after the runs:\n{report}"
                             for drive, report in boot.disk_faults().items()]
                listing = boot.file("A:\\LIST.TXT")
                if listing is None:
                    problems.append("no A:\\LIST.TXT to read back")
                else:
                    missing = [name for name in self.names()
                               if name.replace(".", " ").split()[0].encode() not in listing]
                    if missing:
                        problems.append(f"the last listing misses {len(missing)} files, "
                                        f"{missing[0]} first")
        return problems


def main(argv):
    if len(argv) != 3 or argv[1] not in qemu_session.SYSTEMS:
        print(__doc__)
        return 2
    system = qemu_session.SYSTEMS[argv[1]]
    if system.image_path() is None:
        print(f"skipped: no {system.title} image (set {system.image_variable}, or put it "
              f"at {system.default_image})")
        return SKIP_EXIT_CODE
    missing = [tool for tool in ("qemu-system-i386", "mformat", "fsck.fat")
               if shutil.which(tool) is None]
    if missing:
        print(f"skipped: {', '.join(missing)} not installed")
        return SKIP_EXIT_CODE
    named = os.environ.get("TRANSDIR_COM")
    program = pathlib.Path(named) if named else pathlib.Path(argv[2]) / "TRANSDIR.COM"
    problems = NearlyFullDisketteCatalogue(system, program).check()
    for problem in problems:
        print(problem)
    print(f"{system.title}: {'sound' if not problems else 'FAULTS'} after "
          f"{NearlyFullDisketteCatalogue.RUNS} runs")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
