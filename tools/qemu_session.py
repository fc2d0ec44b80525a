"""Boots a real DOS from its floppy in headless QEMU and runs a batch file on it.

Shared by the real-DOS suite and the package test. The systems, each a boot
floppy kept outside the project as test data (see ../shared/*/README.md):

- FreeDOS 2042 with FreeCOM, set up for code page 866: its path comes from
  TRANSLIT_FREEDOS_IMAGE, else ../shared/freedos/freedos.img from the root;
- MS-DOS 4.00 with its own COMMAND.COM: TRANSLIT_MSDOS_IMAGE, else
  ../shared/msdos4/msdos4.img;
- the same MS-DOS 4.00 built with a Russian message file, whose DIR writes
  <ПАПКА> and its header and trailer in Russian: TRANSLIT_MSDOSRU_IMAGE,
  else ../shared/msdos4/msdos4ru.img. A variant of the one above;
- SvarDOS 20250427, the Enhanced DR-DOS kernel (DOS 7.10) with SvarCOM:
  TRANSLIT_SVARDOS_IMAGE, else ../shared/svardos/svardos.img.

What differs between them and a batch file must allow for is a field of
DosSystem: whether CTTY COM1 gives the console to the serial port (SvarCOM
has no CTTY: there, what a program writes on handle 2 is seen only where
the batch redirects it into a file, e.g. by ERRTO), and how a line raises
a flag that the test reads afterwards (flag_line, and Boot.raised).

Files reach the floppies with mtools. Host names are UTF-8 and land on the
disk as code page 866 bytes, which takes an mtools configuration of its
own; upper-case names only, since lower case makes mtools write long names.

Keys are pressed over QEMU's machine protocol (QMP) when the text screen,
read from the guest's memory while it runs, shows what they wait for: an
event, not a moment, so that they land at the same point of the run on a
slow machine and on a fast one.
"""
import dataclasses
import json
import os
import pathlib
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import zlib

from tools.dos_batch import dos_lines

ROOT = pathlib.Path(__file__).resolve().parents[1]
SHARED = ROOT.parent / "shared"


@dataclasses.dataclass(frozen=True)
class DosSystem:
    """A DOS on a boot floppy: where its image is found, its interpreter,
    the folder of its own tools, the lines its batch files start with, and
    what its interpreter can do for a test."""

    key: str  # as the suite is asked for it: "freedos", "msdos", ...
    title: str
    image_variable: str  # the environment variable (or CMake cache entry)
    default_image: pathlib.Path
    interpreter: str
    tools_folder: str  # e.g. "A:\\DOS\\", where FIND and MORE are
    first_lines: tuple = ()
    has_tools: bool = True  # False: the folder of tools is empty
    # The system whose kernel and interpreter this floppy holds, built
    # otherwise (another message file): what holds there holds here, but
    # for DIR's texts.
    variant_of: object = None
    # CTTY COM1 works: the console, and so handle 2, reaches the serial
    # file (Boot.serial). Without it handle 2 reaches only the screen,
    # unless the program's own output is redirected to a file.
    ctty: bool = True
    # A flag is a folder made by MD (its existence is the flag), rather
    # than a file ECHO appends to (its content is the flag): for an
    # interpreter whose "IF ... ECHO 1>> FILE" leaves FILE empty even
    # where the condition holds.
    flags_by_folder: bool = False

    @property
    def dos(self):
        """The system whose facts are this one's: itself, or the one it is
        a variant of."""
        return self.variant_of or self

    def image_path(self):
        """The floppy image, or None where it is absent."""
        named = os.environ.get(self.image_variable)
        path = pathlib.Path(named) if named else self.default_image
        return path if path.is_file() else None

    def flag_line(self, condition, dos_path):
        """The batch line that raises the flag dos_path (e.g. "A:\\EL3") where
        condition (e.g. "ERRORLEVEL 1", "EXIST CATALOG.TMP") holds; read it
        back with Boot.raised(dos_path). The interpreter opens a line's
        redirection before it judges its IF, so a flag file may be there,
        empty, where the condition failed: it is judged by content."""
        if self.flags_by_folder:
            return f"IF {condition} MD {dos_path}"
        return f"IF {condition} ECHO 1>> {dos_path}"


FREEDOS = DosSystem(
    key="freedos", title="FreeDOS", image_variable="TRANSLIT_FREEDOS_IMAGE",
    default_image=SHARED / "freedos" / "freedos.img",
    interpreter="A:\\COMMAND.COM", tools_folder="A:\\")
MSDOS4 = DosSystem(
    key="msdos", title="MS-DOS 4.00", image_variable="TRANSLIT_MSDOS_IMAGE",
    default_image=SHARED / "msdos4" / "msdos4.img",
    interpreter="A:\\COMMAND.COM", tools_folder="A:\\DOS\\",
    # QEMU's BIOS leaves the A20 gate on, and EXEPACKed programs (FIND.EXE,
    # SORT.EXE) then stop with "Packed file is corrupt".
    first_lines=("A:\\A20OFF",))
MSDOS4RU = dataclasses.replace(
    MSDOS4, key="msdosru", title="MS-DOS 4.00 (Russian)", image_variable="TRANSLIT_MSDOSRU_IMAGE",
    default_image=SHARED / "msdos4" / "msdos4ru.img", has_tools=False, variant_of=MSDOS4)
SVARDOS = DosSystem(
    key="svardos", title="SvarDOS", image_variable="TRANSLIT_SVARDOS_IMAGE",
    default_image=SHARED / "svardos" / "svardos.img",
    interpreter="A:\\COMMAND.COM", tools_folder="A:\\", has_tools=False,
    # SvarCOM has no CTTY, and its "IF ... ECHO 1>> FILE" makes FILE,
    # empty, whatever the condition (see ../shared/svardos/README.md;
    # measured with a condition that holds and one that does not).
    ctty=False, flags_by_folder=True)
SYSTEMS = {system.key: system for system in (FREEDOS, MSDOS4, MSDOS4RU, SVARDOS)}

# mov dx,0F4h; mov al,0; out dx,al; int 20h: a byte to the isa-debug-exit
# port powers QEMU off at once, so a session ends when its batch file does.
POWER_OFF_PROGRAM = bytes.fromhex("BAF400B000EECD20")
POWER_OFF_NAME = "POWEROFF.COM"

# A fixed modification time for every file put on a disk, so that listings
# do not depend on the moment the disk was made: 2000-01-01 12:00 local.
FIXED_MTIME = time.mktime((2000, 1, 1, 12, 0, 0, 0, 0, -1))

MTOOLS_CONFIG = "DEFAULT_CODEPAGE=866\nMTOOLS_NO_VFAT=1\n"


class _Mtools:
    """mtools with a configuration that writes names in code page 866."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="mtools-")
        config = pathlib.Path(self._dir.name) / "mtoolsrc"
        config.write_text(MTOOLS_CONFIG)
        self.env = dict(os.environ, MTOOLSRC=str(config), MTOOLS_NO_VFAT="1",
                        LC_ALL="C.UTF-8")

    def run(self, *arguments, check=True):
        result = subprocess.run(list(arguments), env=self.env, capture_output=True,
                                timeout=120)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(map(str, arguments))} failed: "
                               f"{result.stderr.decode(errors='replace')}")
        return result


_MTOOLS = None
_MTOOLS_LOCK = threading.Lock()  # sessions may be made on several threads


def _mtools():
    global _MTOOLS
    with _MTOOLS_LOCK:
        if _MTOOLS is None:
            _MTOOLS = _Mtools()
    return _MTOOLS


def _dos_path(dos_name):
    """An mtools path (::PATH) from a DOS one without its drive."""
    return "::" + dos_name.replace("\\", "/").lstrip("/")


def _split_drive(dos_path):
    """("A", "DIR/NAME.TXT") from "A:\\DIR\\NAME.TXT"; A: where none is given."""
    if len(dos_path) >= 2 and dos_path[1] == ":":
        return dos_path[0].upper(), dos_path[2:]
    return "A", dos_path


# The serial number of every floppy made here, unless one is asked for.
FIXED_SERIAL = "0866A000"


def disk_is_sound(disk):
    """fsck.fat's verdict on a disk image, read only: (sound, what it said)."""
    checked = subprocess.run(["fsck.fat", "-n", str(disk)], capture_output=True, text=True,
                             timeout=60)
    return checked.returncode == 0, checked.stdout + checked.stderr


def make_disk(path, entries, label="RUSSIAN", mtime=FIXED_MTIME, kilobytes=1440,
              serial=FIXED_SERIAL):
    """A fresh FAT12 floppy (1.44 MB, or the format of kilobytes: 360, 720,
    1200, 2880) at path holding entries: UTF-8 names
    such as "WORK/" (a folder: trailing slash) or "WORK/ОТЧЕТ.ТХТ" (an empty
    file), or (name, bytes) pairs. Every file and folder gets mtime, and the
    disk a fixed serial number (8 hexadecimal digits), so that a listing is
    the same on every run."""
    path = pathlib.Path(path)
    path.unlink(missing_ok=True)
    _mtools().run("mformat", "-C", "-f", str(kilobytes), "-v", label, "-N", serial,
                  "-i", str(path), "::")
    put_entries(str(path), entries, mtime)
    return path


def put_entries(image, entries, mtime=FIXED_MTIME):
    """Puts entries (as make_disk takes them) on the formatted FAT image
    that mtools names so (a file, or "FILE@@OFFSET" for a partition), every
    file and folder dated mtime. Each folder holds its subfolders first,
    then its files, both in the order of their names. One mcopy call per
    folder keeps a folder of thousands of files quick."""
    tools = _mtools()
    folders, files = _sorted_entries(entries)
    with tempfile.TemporaryDirectory(prefix="disk-") as staging:
        staging = pathlib.Path(staging)
        # The folders first, as a dated tree of empty host folders: mmd
        # would date them now.
        skeleton = staging / "folders"
        for folder in folders:
            (skeleton / folder).mkdir(parents=True, exist_ok=True)
        _date_tree(skeleton, mtime)
        tops = sorted(str(p) for p in skeleton.iterdir()) if folders else []
        if tops:
            tools.run("mcopy", "-s", "-m", "-i", image, *tops, "::")
        by_folder = {}
        for number, (name, data) in enumerate(files):
            folder, _, base = name.rpartition("/")
            host = staging / "files" / str(number) / base
            host.parent.mkdir(parents=True)
            host.write_bytes(data)
            os.utime(host, (mtime, mtime))
            by_folder.setdefault(folder, []).append(str(host))
        for folder, hosts in by_folder.items():
            tools.run("mcopy", "-m", "-o", "-D", "o", "-i", image, *hosts,
                      "::" + folder + "/")


def _sorted_entries(entries):
    """(folders, files), each in the order of their names: folders with the
    parents of every file added; files as (name, bytes)."""
    folders = set()
    files = []
    for entry in entries:
        name, data = (entry, b"") if isinstance(entry, str) else entry
        if name.endswith("/"):
            name = name.rstrip("/")
            folders.add(name)
        else:
            files.append((name, bytes(data)))
        parent = name.rpartition("/")[0]
        while parent:
            folders.add(parent)
            parent = parent.rpartition("/")[0]
    return sorted(folders), sorted(files)


def _date_tree(top, mtime):
    """Dates every folder under top, deepest first: dating a folder's
    contents would otherwise re-date it."""
    for host in sorted(top.rglob("*"), key=lambda p: -len(p.parts)):
        os.utime(host, (mtime, mtime))


def _png_from_ppm(ppm):
    """A binary (P6, 8-bit) PPM as PNG bytes, so that a screen picture
    opens anywhere without an image library."""
    fields = ppm.split(maxsplit=4)
    if len(fields) < 5 or fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not an 8-bit P6 picture")
    width, height, pixels = int(fields[1]), int(fields[2]), fields[4]
    row = width * 3
    raw = b"".join(b"\0" + pixels[y * row:(y + 1) * row] for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class SessionTimeout(Exception):
    """QEMU outlived its time limit: picture is the screen at that moment,
    kept with the session's disks."""

    def __init__(self, seconds, picture):
        super().__init__(f"no end within {seconds} s; the screen: {picture}")
        self.seconds = seconds
        self.picture = picture


# The text screen of the colour adapter (80 x 25, a character and its
# colour for each place) and the BIOS's cursor of page 0 (column, row).
TEXT_SCREEN = 0xB8000
COLUMNS, ROWS = 80, 25
CURSOR = 0x450


class Screen:
    """What the guest's text screen holds at one moment."""

    def __init__(self, cells, cursor):
        characters = cells[::2]
        self.rows = [characters[row * COLUMNS:(row + 1) * COLUMNS] for row in range(ROWS)]
        self.column, self.row = cursor[0], min(cursor[1], ROWS - 1)

    def shows(self, text):
        return any(text in row for row in self.rows)

    def before_cursor(self):
        """The text of the cursor's row up to the cursor: a prompt waiting
        for its answer ends there."""
        return self.rows[self.row][:self.column].rstrip()


@dataclasses.dataclass(frozen=True)
class Span:
    """A delay measured on the run itself: fraction of the time from the
    screen first showing start to it first showing end. The slower the
    emulation, the longer it is, as is what the key is to land inside."""

    start: bytes
    end: bytes
    fraction: float


@dataclasses.dataclass(frozen=True)
class Key:
    """A key (a QEMU key name such as "ctrl-c" or "f") pressed when the
    screen shows the text `when`, `after` seconds (or a Span) later. With
    at_prompt, the text must end just before the cursor, that is a prompt
    that waits; then the key answers each such prompt, once for each. With
    diskette_b (a disk image's path, or NO_DISKETTE), drive B:'s diskette
    is changed for that one (or taken out) just before the key."""

    name: str
    when: bytes
    after: object = 0.0
    at_prompt: bool = False
    diskette_b: object = None


class _Qmp:
    """QEMU's machine protocol over its socket: one JSON command at a time."""

    def __init__(self, path, qemu, deadline):
        while True:
            try:
                self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self._socket.connect(str(path))
                break
            except OSError:
                self._socket.close()
                # QEMU makes its socket a moment after it starts.
                if qemu.poll() is not None or time.monotonic() > deadline:
                    raise
                time.sleep(0.01)
        self._socket.settimeout(10)
        self._replies = self._socket.makefile("rb")
        self._replies.readline()  # the greeting
        self.command("qmp_capabilities")

    def command(self, name, **arguments):
        self._socket.sendall(json.dumps({"execute": name, "arguments": arguments}).encode()
                             + b"\n")
        while True:
            line = self._replies.readline()
            if not line:
                raise OSError("QEMU closed its machine protocol")
            reply = json.loads(line)
            if "event" in reply:
                continue
            if "error" in reply:
                raise RuntimeError(f"QEMU refused {name}: {reply['error']}")
            return reply["return"]

    def close(self):
        self._replies.close()
        self._socket.close()


PROMPT_ANSWER_LOST_SECONDS = 1.0
# A Key's diskette_b that takes the diskette out.
NO_DISKETTE = ""
# How long a diskette change takes a user: DOS takes a diskette that it read
# less than two seconds ago for the same one without asking the drive.
DISKETTE_SWAP_SECONDS = 3.0


class _KeyPresser:
    """Watches the screen and presses each key when its time comes."""

    def __init__(self, keys, scratch):
        self._keys = list(keys)
        self._scratch = scratch
        self._first_seen = {}  # text: the moment the screen first showed it
        self._pressed = set()  # keys that wait for an event, pressed
        self._due = {}  # key: the moment it is to be pressed
        self._answered = {}  # key at a prompt: the screen it last answered, when

    def unpressed(self):
        """The keys that wait for an event that never came."""
        return [key.name for key in self._keys
                if not key.at_prompt and key not in self._pressed]

    def watching(self):
        return any(key.at_prompt or key not in self._pressed for key in self._keys)

    def poll(self, qmp, now):
        screen = self._read_screen(qmp)
        for text in self._texts():
            if text not in self._first_seen and screen.shows(text):
                self._first_seen[text] = now
        for key in self._keys:
            if key.at_prompt:
                self._answer_prompt(qmp, key, screen, now)
            elif key not in self._pressed and key.when in self._first_seen:
                if now >= self._first_seen[key.when] + self._delay(key):
                    if key.diskette_b is not None:
                        self._change_diskette_b(qmp, key.diskette_b)
                    self._press(qmp, key.name)
                    self._pressed.add(key)

    @staticmethod
    def _change_diskette_b(qmp, diskette):
        """Drive B:'s diskette taken out (NO_DISKETTE) or changed for the
        image at diskette, with the time a user takes for it."""
        if diskette == NO_DISKETTE:
            qmp.command("eject", device="floppy1", force=True)
        else:
            qmp.command("blockdev-change-medium", device="floppy1", filename=str(diskette),
                        format="raw")
        time.sleep(DISKETTE_SWAP_SECONDS)

    def _answer_prompt(self, qmp, key, screen, now):
        # A prompt is answered once: the screen changes with the answer's
        # echo, and a prompt that then waits again is the next one. One
        # that still waits on the same screen a while after its answer
        # lost it: a key that comes before the prompt reads is dropped
        # (FreeDOS and MS-DOS 4.00 alike), and the text shows first. It is
        # answered again.
        if not screen.before_cursor().endswith(key.when):
            self._due.pop(key, None)
            return
        answered = self._answered.get(key)
        if answered is not None and answered[0] == screen.rows \
                and now < answered[1] + PROMPT_ANSWER_LOST_SECONDS:
            return
        if now >= self._due.setdefault(key, now + self._delay(key)):
            self._press(qmp, key.name)
            self._answered[key] = (screen.rows, now)
            del self._due[key]

    def _texts(self):
        for key in self._keys:
            if not key.at_prompt:
                yield key.when
            if isinstance(key.after, Span):
                yield key.after.start
                yield key.after.end

    def _delay(self, key):
        if not isinstance(key.after, Span):
            return key.after
        span = key.after
        start, end = self._first_seen.get(span.start), self._first_seen.get(span.end)
        if start is None or end is None:
            raise RuntimeError(f"the screen showed {span.start!r} and {span.end!r} too late "
                               f"to measure the delay of {key.name}")
        return span.fraction * (end - start)

    def _read_screen(self, qmp):
        cells, cursor = self._scratch / "SCREEN.BIN", self._scratch / "CURSOR.BIN"
        qmp.command("pmemsave", val=TEXT_SCREEN, size=COLUMNS * ROWS * 2, filename=str(cells))
        qmp.command("pmemsave", val=CURSOR, size=2, filename=str(cursor))
        return Screen(cells.read_bytes(), cursor.read_bytes())

    @staticmethod
    def _press(qmp, name):
        keys = [{"type": "qcode", "data": part} for part in name.split("-")]
        qmp.command("send-key", keys=keys)


SCREEN_POLL_SECONDS = 0.02


class Boot:
    """One copy of a system's floppy as A: (and a second floppy as B:),
    booted with a batch file as its AUTOEXEC.BAT. Files on both drives can
    be read back after the run."""

    def __init__(self, system, disk_b=None, qemu_options=()):
        image = system.image_path()
        if image is None:
            raise FileNotFoundError(f"no {system.title} image: set {system.image_variable}")
        self.system = system
        self.qemu_options = list(qemu_options)  # e.g. ["-cpu", "486"]
        self._scratch = tempfile.mkdtemp(prefix=f"{system.key}-")
        self.dir = pathlib.Path(self._scratch)
        self.disk_a = self.dir / "A.IMG"
        shutil.copyfile(image, self.disk_a)
        self.disk_a.chmod(0o644)
        self.disk_b = None
        if disk_b is not None:
            self.disk_b = self.dir / "B.IMG"
            shutil.copyfile(disk_b, self.disk_b)
            self.disk_b.chmod(0o644)
        self.serial_file = self.dir / "SERIAL.TXT"
        self.printer_file = self.dir / "PRINTER.TXT"
        self.qmp_socket = self.dir / "QMP.SOCK"
        self.keep = False
        self.unpressed_keys = []
        self.put(POWER_OFF_PROGRAM, POWER_OFF_NAME)

    def put(self, source, dos_name):
        """Puts a host file (a path) or bytes on A: as dos_name (e.g.
        "TRANSDIR.COM" or "SUB\\X.TXT", whose folder must exist), replacing
        what is there."""
        if isinstance(source, (bytes, bytearray)):
            host = self.dir / "put.tmp"
            host.write_bytes(source)
        else:
            host = pathlib.Path(source)
        _mtools().run("mcopy", "-o", "-D", "o", "-i", str(self.disk_a), str(host),
                      _dos_path(dos_name))

    def make_folder(self, dos_name):
        """A folder on A:, dated as the disks' files are not: by mtools."""
        _mtools().run("mmd", "-D", "o", "-i", str(self.disk_a), _dos_path(dos_name))

    def set_attributes(self, dos_name, *changes):
        """Attributes of a file on A:, as mattrib takes them: "+r", "+h"."""
        _mtools().run("mattrib", "-i", str(self.disk_a), *changes, _dos_path(dos_name))

    def run(self, batch_lines, timeout=60, keys=()):
        """Runs batch_lines as AUTOEXEC.BAT, after @ECHO OFF and the system's
        first lines, with the power-off program last; keys: Key objects.
        Returns the seconds taken; raises SessionTimeout after timeout."""
        lines = ["@ECHO OFF", *self.system.first_lines, *batch_lines,
                 "A:\\" + POWER_OFF_NAME]
        self.put(dos_lines(lines), "AUTOEXEC.BAT")
        self.serial_file.unlink(missing_ok=True)
        self.printer_file.unlink(missing_ok=True)
        self.qmp_socket.unlink(missing_ok=True)
        started = time.monotonic()
        deadline = started + timeout
        with open(self.dir / "QEMU.LOG", "wb") as log:
            qemu = subprocess.Popen(self._qemu_command(), stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=log)
        qmp = None
        presser = _KeyPresser(keys, self.dir)
        try:
            qmp = _Qmp(self.qmp_socket, qemu, deadline)
            self._wait(qemu, qmp, presser, deadline)
        except OSError:
            # QEMU closes its socket as it powers off at the end of the
            # batch; anything else is a failure of the session.
            try:
                qemu.wait(timeout=5)
            except subprocess.TimeoutExpired:
                raise RuntimeError("lost QEMU's machine protocol while it ran") from None
        except subprocess.TimeoutExpired:
            picture = self._screendump(qmp)
            qemu.kill()
            qemu.wait()
            self.keep = True
            raise SessionTimeout(timeout, picture) from None
        finally:
            if qmp is not None:
                qmp.close()
            if qemu.poll() is None:
                qemu.kill()
                qemu.wait()
        self.unpressed_keys = presser.unpressed()
        self._check_qemu_ended_by_the_batch(qemu.returncode)
        return time.monotonic() - started

    def _check_qemu_ended_by_the_batch(self, status):
        # The power-off program's byte 0 makes QEMU end with status 1;
        # QEMU says why on its log where it could not run at all.
        log = (self.dir / "QEMU.LOG").read_text(errors="replace")
        errors = [line for line in log.splitlines() if "warning" not in line]
        if status != 1 or errors:
            self.keep = True
            raise RuntimeError(f"QEMU ended with status {status}: {log.strip()}")

    @staticmethod
    def _wait(qemu, qmp, keys, deadline):
        """Until QEMU ends, watching the screen for keys that wait for it."""
        while keys.watching():
            now = time.monotonic()
            if qemu.poll() is not None:
                return
            if now > deadline:
                raise subprocess.TimeoutExpired(qemu.args, 0)
            keys.poll(qmp, now)
            time.sleep(SCREEN_POLL_SECONDS)
        qemu.wait(timeout=max(0.0, deadline - time.monotonic()))

    def _qemu_command(self):
        command = ["qemu-system-i386", "-display", "none",
                   "-drive", f"file={self.disk_a},format=raw,if=floppy,index=0"]
        if self.disk_b is not None:
            command += ["-drive", f"file={self.disk_b},format=raw,if=floppy,index=1"]
        command += ["-boot", "a", "-rtc", "base=2000-01-01T12:00:00,clock=vm",
                    "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                    "-serial", f"file:{self.serial_file}",
                    "-parallel", f"file:{self.printer_file}",
                    "-qmp", f"unix:{self.qmp_socket},server=on,wait=off"]
        return command + self.qemu_options

    def _screendump(self, qmp):
        """A picture of the screen: QEMU's PPM, and a PNG made from it."""
        ppm = self.dir / "SCREEN.PPM"
        try:
            qmp.command("screendump", filename=str(ppm))
            png = ppm.with_suffix(".PNG")
            png.write_bytes(_png_from_ppm(ppm.read_bytes()))
            return png
        except (OSError, RuntimeError, ValueError):
            # QEMU gone or refusing the dump, or a picture that does not
            # convert: what there is.
            return ppm

    def file(self, dos_path):
        """The bytes of a file on A: or B: (e.g. "A:\\OUT1.TXT"), or None."""
        drive, name = _split_drive(dos_path)
        return self.file_on(self.disk_a if drive == "A" else self.disk_b, name)

    def file_on(self, disk, name):
        """The bytes of the file name (e.g. "\\CATALOG.TMP") on the disk
        image disk, or None."""
        if disk is None:
            return None
        host = self.dir / "file.tmp"
        host.unlink(missing_ok=True)
        result = _mtools().run("mcopy", "-n", "-i", str(disk), _dos_path(name), str(host),
                               check=False)
        if result.returncode != 0 or not host.exists():
            return None
        return host.read_bytes()

    def raised(self, dos_path):
        """Whether the flag dos_path (on A: or B:), raised by a line of the
        system's flag_line, is up."""
        if not self.system.flags_by_folder:
            return bool((self.file(dos_path) or b"").strip())
        drive, name = _split_drive(dos_path)
        disk = self.disk_a if drive == "A" else self.disk_b
        if disk is None:
            return False
        found = _mtools().run("mdir", "-b", "-i", str(disk), _dos_path(name), check=False)
        return found.returncode == 0

    def disk_faults(self):
        """What fsck.fat -n (read only) finds wrong with each disk of the
        boot: {"A": its report, ...} for each unsound one; empty where all
        are sound."""
        faults = {}
        for drive, disk in (("A", self.disk_a), ("B", self.disk_b)):
            if disk is None:
                continue
            sound, said = disk_is_sound(disk)
            if not sound:
                faults[drive] = said
        return faults

    def serial(self):
        """What the console printed under CTTY COM1, byte for byte."""
        return self.serial_file.read_bytes() if self.serial_file.exists() else b""

    def printed(self):
        """What went to the printer port (PRN, LPT1), byte for byte."""
        return self.printer_file.read_bytes() if self.printer_file.exists() else b""

    def close(self):
        """Removes the copies, unless a time-out kept them for a look."""
        if not self.keep:
            shutil.rmtree(self._scratch, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
