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
import pathlib
import re
import struct
import subprocess
import tempfile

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


# --- Hard disks, for FAT32 -------------------------------------------------
# A FAT32 drive needs a hard disk: an image of one primary partition from
# sector HARD_DISK_START on, which QEMU gives DOS as an IDE disk (C: for the
# first, D: for the second). The file system is made by mkfs.fat, the
# entries put on it by mtools, and the disk then filled by writing its FAT
# directly: one file, FILL.BIN, chained over every free cluster but the
# few asked for, whose data is never written (the image stays sparse, and
# the build takes a fraction of a second for 1 GB).
HARD_DISK_START = 2048
FILL_NAME = "FILL.BIN"
# The partition types of a FAT32 and a FAT16 partition reached by LBA.
PARTITION_TYPE = {32: 0x0C, 16: 0x0E}
_SECTOR = 512


def hard_disk_image(path):
    """mtools' name for the partition of a hard disk image made here."""
    return f"{path}@@{HARD_DISK_START * _SECTOR}"


def make_hard_disk(path, megabytes, fat, cluster_sectors, label, entries, free_clusters,
                   serial="1A2B3C4D"):
    """A sparse hard disk image at path of megabytes, one partition of FAT
    fat (16 or 32) with clusters of cluster_sectors, holding entries (as
    qemu_session.make_disk takes them) and FILL.BIN over the rest of it but
    free_clusters."""
    path = pathlib.Path(path)
    path.unlink(missing_ok=True)
    sectors = megabytes * 2048
    count = sectors - HARD_DISK_START
    entry = struct.pack("<B3sB3sII", 0x80, b"\xfe\xff\xff", PARTITION_TYPE[fat], b"\xfe\xff\xff",
                        HARD_DISK_START, count)
    with open(path, "wb") as image:
        image.truncate(sectors * _SECTOR)
        image.seek(446)
        image.write(entry)
        image.seek(510)
        image.write(b"\x55\xaa")
    subprocess.run(["mkfs.fat", "-F", str(fat), "-s", str(cluster_sectors), "-n", label,
                    "-i", serial, "-h", str(HARD_DISK_START), f"--offset={HARD_DISK_START}",
                    str(path), str(count // 2)], check=True, capture_output=True, timeout=60)
    qemu_session.put_entries(hard_disk_image(path), [*entries, (FILL_NAME, b"f")])
    _grow_over_free_clusters(path, FILL_NAME, free_clusters)
    return path


def _grow_over_free_clusters(path, name, keep_free):
    """Chains the root file name (one cluster long) over every free
    cluster of the partition but the last keep_free, and sets its size and
    the free count that FAT32 keeps (FSInfo) to match, in every FAT."""
    with open(path, "r+b") as image:
        base = HARD_DISK_START * _SECTOR
        image.seek(base)
        boot = image.read(_SECTOR)
        sector, per_cluster, reserved, fats, root_entries, small_total = struct.unpack_from(
            "<HBHBHH", boot, 11)
        fat_sectors = struct.unpack_from("<H", boot, 22)[0] or struct.unpack_from("<I", boot, 36)[0]
        total = small_total or struct.unpack_from("<I", boot, 32)[0]
        fat32 = root_entries == 0
        fat_at = base + reserved * sector
        root_at = fat_at + fats * fat_sectors * sector
        data_at = root_at + root_entries * 32
        cluster = sector * per_cluster
        clusters = (total - reserved - fats * fat_sectors - root_entries * 32 // sector) \
            // per_cluster
        image.seek(fat_at)
        table = bytearray(image.read(fat_sectors * sector))
        end_of_chain = 0x0FFFFFFF if fat32 else 0xFFFF
        entries = memoryview(table).cast("I" if fat32 else "H")
        if fat32:  # the root directory's first cluster: enough for a few entries
            root_at = data_at + (struct.unpack_from("<I", boot, 44)[0] - 2) * cluster
        image.seek(root_at)
        root = bytearray(image.read(cluster))
        stem, _, extension = name.partition(".")
        wanted = f"{stem:8s}{extension:3s}".encode()
        at = next(at for at in range(0, len(root), 32) if root[at:at + 11] == wanted)
        first = struct.unpack_from("<H", root, at + 26)[0] | (
            struct.unpack_from("<H", root, at + 20)[0] << 16 if fat32 else 0)
        free = [c for c in range(2, clusters + 2) if entries[c] & 0x0FFFFFFF == 0]
        chain = [first] + free[:len(free) - keep_free]
        for here, there in zip(chain, chain[1:]):
            entries[here] = there
        entries[chain[-1]] = end_of_chain
        struct.pack_into("<I", root, at + 28, len(chain) * cluster)
        image.seek(root_at)
        image.write(root)
        for number in range(fats):
            image.seek(fat_at + number * fat_sectors * sector)
            image.write(table)
        if fat32:
            left = free[len(free) - keep_free:]
            image.seek(base + struct.unpack_from("<H", boot, 48)[0] * sector + 488)
            image.write(struct.pack("<II", keep_free, left[0] if left else 0xFFFFFFFF))
        entries.release()


def partition_is_sound(path):
    """fsck.fat's verdict on the partition of a hard disk image made here,
    read only: (sound, what it said). fsck.fat takes a file system from its
    first sector: a sparse copy of the partition."""
    with tempfile.TemporaryDirectory(prefix="partition-") as scratch:
        copy = pathlib.Path(scratch) / "PART.IMG"
        subprocess.run(["dd", f"if={path}", f"of={copy}", "bs=1M",
                        f"skip={HARD_DISK_START * _SECTOR}", "iflag=skip_bytes", "conv=sparse",
                        "status=none"], check=True, timeout=60)
        return qemu_session.disk_is_sound(copy)
