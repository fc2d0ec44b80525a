"""The full-disk cases, shared by the DOSBox and the real-DOS suites: a
1.44 MB floppy (512-byte clusters) that is the current drive, filled with
mtools to no free cluster at all, and emptied step by step by the batch
file itself, so that one boot sees every level:

  full        0 clusters free, an old CATALOG.TMP there: refused before
              anything runs, the old file kept (the batch then copies it
              away and deletes it, which frees its one cluster);
  one         1 cluster free: DIR's listing is cut after 512 bytes;
  few         FEW clusters free (FEW.BIN deleted): a few clusters short;
  room        ROOM more (ROOM.BIN deleted): the listing fits, whole.

The listed folder holds FILES files, a listing of about 2.3 KB whatever
the interpreter (over FEW + 1 clusters: a suite checks it against the
reference listing). No more: FreeDOS takes some 7 ms for each byte that
DIR writes in vain on a full disk, so that what is cut off costs seconds.
"""
import re

from tests import texts
from tools import qemu_session

CLUSTER = 512
FILES = 50
FEW = 3
ROOM = 32
FOLDER = "LIST"
OLD_LISTING = b"an old CATALOG.TMP of the user's\r\n"
LEVELS = ("full", "one", "few", "room")


def expected_text(level):
    """TRANSDIR's line on handle 2 at each level (None: none), from the
    catalogue of its texts."""
    return {"full": texts.with_cause(texts.message("cannot_prepare_listing_file"), 39),
            "one": texts.message("disk_filled"), "few": texts.message("disk_filled"),
            "room": None}[level]


def bytes_free(image):
    """What mtools says the image has free."""
    out = qemu_session._mtools().run("mdir", "-i", str(image), "::").stdout.decode()
    return int(re.search(r"([\d ]+) bytes free", out).group(1).replace(" ", ""))


def make(image, extra=()):
    """The disk at its first level: no free cluster. extra: more entries
    for make_disk, such as a stand-in interpreter's files."""
    entries = [*extra, f"{FOLDER}/", *(f"{FOLDER}/ОТЧЕТ{i:03d}.ТХТ" for i in range(FILES)),
               ("CATALOG.TMP", OLD_LISTING), ("FEW.BIN", b"f" * (FEW - 1) * CLUSTER),
               ("ROOM.BIN", b"r" * ROOM * CLUSTER)]
    qemu_session.make_disk(image, entries, label="FULL")
    rest = bytes_free(image)
    qemu_session.make_disk(image, entries + [("BIG.BIN", b"b" * rest)], label="FULL")
    if bytes_free(image) != 0:
        raise RuntimeError(f"{image}: {bytes_free(image)} bytes free, not 0")
    return image


def batch(run_step, keep, levels=LEVELS):
    """The batch lines of the four levels, in the current folder, which is
    the disk's root: run_step(level) gives a step's lines; keep(name) the
    lines that copy the disk's file name away (for the old CATALOG.TMP);
    levels: the levels that get a step."""
    lines = []
    for name in LEVELS:
        if name == "one":
            lines += [*keep("CATALOG.TMP"), "DEL CATALOG.TMP"]
        elif name == "few":
            lines += ["DEL FEW.BIN"]
        elif name == "room":
            lines += ["DEL ROOM.BIN"]
        if name in levels:
            lines += run_step(name)
    return lines
