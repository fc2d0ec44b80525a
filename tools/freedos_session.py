"""Boots the FreeDOS floppy in headless QEMU and runs a batch file on it.

Shared by the FreeDOS tests and the package test. The image is FreeDOS 2042
with FreeCOM, set up for code page 866 (see ../shared/freedos/README.md);
it is test data and stays outside the project: its path comes from
TRANSLIT_FREEDOS_IMAGE, else ../shared/freedos/freedos.img from the root.

Files reach the floppies with mtools. Host names are UTF-8 and land on the
disk as code page 866 bytes, which takes an mtools configuration of its
own; upper-case names only, since lower case makes mtools write long names.
"""
import os
import pathlib
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[1]
DEFAULT_IMAGE = ROOT.parent / "shared" / "freedos" / "freedos.img"

# mov dx,0F4h; mov al,0; out dx,al; int 20h: a byte to the isa-debug-exit
# port powers QEMU off at once, so a session ends when its batch file does.
POWER_OFF_PROGRAM = bytes.fromhex("BAF400B000EECD20")
POWER_OFF_NAME = "POWEROFF.COM"

# A fixed modification time for every file put on a disk, so that listings
# do not depend on the moment the disk was made: 2000-01-01 12:00 local.
FIXED_MTIME = time.mktime((2000, 1, 1, 12, 0, 0, 0, 0, -1))

MTOOLS_CONFIG = "DEFAULT_CODEPAGE=866\nMTOOLS_NO_VFAT=1\n"


def image_path():
    """The FreeDOS floppy image, or None where it is absent."""
    named = os.environ.get("TRANSLIT_FREEDOS_IMAGE")
    path = pathlib.Path(named) if named else DEFAULT_IMAGE
    return path if path.is_file() else None


def dos_lines(lines):
    """A batch file's bytes: code page 866, CR LF line ends."""
    return "".join(line + "\r\n" for line in lines).encode("cp866")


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


def _mtools():
    global _MTOOLS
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


def make_disk(path, entries, label="RUSSIAN", mtime=FIXED_MTIME):
    """A fresh 1.44 MB FAT12 floppy at path holding entries: UTF-8 names
    such as "WORK/" (a folder: trailing slash) or "WORK/ОТЧЕТ.ТХТ" (an empty
    file), or (name, bytes) pairs. Every file and folder gets mtime, and the
    disk a fixed serial number, so that a listing is the same on every run.
    Each folder holds its subfolders first, then its files, both in the
    order of their names. One mcopy call per folder keeps a folder of
    thousands of files quick."""
    path = pathlib.Path(path)
    tools = _mtools()
    path.unlink(missing_ok=True)
    tools.run("mformat", "-C", "-f", "1440", "-v", label, "-N", "0866A000",
              "-i", str(path), "::")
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
            tools.run("mcopy", "-s", "-m", "-i", str(path), *tops, "::")
        by_folder = {}
        for number, (name, data) in enumerate(files):
            folder, _, base = name.rpartition("/")
            host = staging / "files" / str(number) / base
            host.parent.mkdir(parents=True)
            host.write_bytes(data)
            os.utime(host, (mtime, mtime))
            by_folder.setdefault(folder, []).append(str(host))
        for folder, hosts in by_folder.items():
            tools.run("mcopy", "-m", "-o", "-D", "o", "-i", str(path), *hosts,
                      "::" + folder + "/")
    return path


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
    """QEMU outlived its time limit; the message names the screen picture."""


class Boot:
    """One copy of the FreeDOS floppy as A: (and a second floppy as B:),
    booted with a batch file as its AUTOEXEC.BAT. Files on both drives can
    be read back after the run."""

    def __init__(self, image, disk_b=None, qemu_options=()):
        self.qemu_options = list(qemu_options)  # e.g. ["-cpu", "486"]
        self._scratch = tempfile.mkdtemp(prefix="freedos-")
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
        self.monitor_socket = self.dir / "MONITOR.SOCK"
        self.keep = False
        self.put(POWER_OFF_PROGRAM, POWER_OFF_NAME)

    def put(self, source, dos_name):
        """Puts a host file (a path) or bytes on A: as dos_name (e.g.
        "TRANSDIR.COM" or "SUB\\X.TXT"), replacing what is there."""
        if isinstance(source, (bytes, bytearray)):
            host = self.dir / "put.tmp"
            host.write_bytes(source)
        else:
            host = pathlib.Path(source)
        _mtools().run("mcopy", "-o", "-D", "o", "-i", str(self.disk_a), str(host),
                      _dos_path(dos_name))

    def run(self, batch_lines, timeout=60, keys=None):
        """Runs batch_lines as AUTOEXEC.BAT, with @ECHO OFF first and the
        power-off program last. keys: (seconds after the start, QEMU key
        name) pairs pressed over the monitor. Returns the seconds taken."""
        lines = ["@ECHO OFF", *batch_lines, "A:\\" + POWER_OFF_NAME]
        self.put(dos_lines(lines), "AUTOEXEC.BAT")
        self.serial_file.unlink(missing_ok=True)
        self.monitor_socket.unlink(missing_ok=True)
        started = time.monotonic()
        with open(self.dir / "QEMU.LOG", "wb") as log:
            qemu = subprocess.Popen(self._qemu_command(), stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=log)
        try:
            self._press_keys(qemu, keys or [], started, timeout)
            qemu.wait(timeout=max(0.0, timeout - (time.monotonic() - started)))
        except subprocess.TimeoutExpired:
            picture = self._screendump()
            qemu.kill()
            qemu.wait()
            self.keep = True
            raise SessionTimeout(f"FreeDOS did not finish within {timeout} s; "
                                 f"the screen: {picture}")
        return time.monotonic() - started

    def _qemu_command(self):
        command = ["qemu-system-i386", "-display", "none",
                   "-drive", f"file={self.disk_a},format=raw,if=floppy,index=0"]
        if self.disk_b is not None:
            command += ["-drive", f"file={self.disk_b},format=raw,if=floppy,index=1"]
        command += ["-boot", "a", "-rtc", "base=2000-01-01T12:00:00,clock=vm",
                    "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                    "-serial", f"file:{self.serial_file}",
                    "-monitor", f"unix:{self.monitor_socket},server,nowait"]
        return command + self.qemu_options

    def _monitor(self, command, wait=0.5):
        """Sends one monitor command; quietly nothing when QEMU has gone.
        QEMU opens its socket a moment after it starts: a few tries."""
        for _ in range(20):
            try:
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as monitor:
                    monitor.settimeout(5)
                    monitor.connect(str(self.monitor_socket))
                    monitor.sendall(command.encode() + b"\n")
                    time.sleep(wait)
                    return
            except OSError:
                time.sleep(0.1)

    def _press_keys(self, qemu, keys, started, timeout):
        for delay, key in keys:
            while time.monotonic() < min(started + delay, started + timeout):
                if qemu.poll() is not None:
                    return
                time.sleep(0.05)
            self._monitor(f"sendkey {key}", wait=0.1)

    def _screendump(self):
        """A picture of the screen: QEMU's PPM, and a PNG made from it."""
        ppm = self.dir / "SCREEN.PPM"
        self._monitor(f"screendump {ppm}", wait=1.0)
        try:
            png = ppm.with_suffix(".PNG")
            png.write_bytes(_png_from_ppm(ppm.read_bytes()))
            return png
        except (OSError, ValueError):
            return ppm

    def file(self, dos_path):
        """The bytes of a file on A: or B: (e.g. "A:\\OUT1.TXT"), or None."""
        drive, name = _split_drive(dos_path)
        disk = self.disk_a if drive == "A" else self.disk_b
        if disk is None:
            return None
        host = self.dir / "file.tmp"
        host.unlink(missing_ok=True)
        result = _mtools().run("mcopy", "-n", "-i", str(disk), _dos_path(name), str(host),
                               check=False)
        if result.returncode != 0 or not host.exists():
            return None
        return host.read_bytes()

    def serial(self):
        """What the console printed under CTTY COM1, byte for byte."""
        return self.serial_file.read_bytes() if self.serial_file.exists() else b""

    def close(self):
        """Removes the copies, unless a time-out kept them for a look."""
        if not self.keep:
            shutil.rmtree(self._scratch, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
