"""Runs a batch file in headless DOSBox, with a host folder as drive C:.

Shared by the DOS tests, the DOS benchmark and the demo. DOSBox is Debian's
0.74: its own COMMAND.COM and DIR are the DOS under test.
"""
import os
import pathlib
import subprocess
import tempfile
import time

from tools.dos_batch import dos_lines

CONFIG = """\
[sdl]
output=surface
[mixer]
nosound=true
[speaker]
pcspeaker=false
[cpu]
core=normal
cycles={cycles}
[dosbox]
{language}
"""


def run(drive, batch_lines, cycles="max", timeout=120, language=None, floppies=None):
    """Writes RUN.BAT into drive, runs it in DOSBox and returns the seconds
    the session took. Raises on a time-out. floppies: {letter: image}, FAT
    floppy images mounted as those drives (DOSBox's folder drives never run
    out of room; an image does)."""
    drive = pathlib.Path(drive)
    (drive / "RUN.BAT").write_bytes(dos_lines(batch_lines))
    with tempfile.TemporaryDirectory() as scratch:
        config = pathlib.Path(scratch) / "dosbox.conf"
        config.write_text(CONFIG.format(
            cycles=cycles,
            language=f"language={language}" if language else ""))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   HOME=scratch)
        # -exit hangs headless; the session ends with an exit command instead.
        command = ["dosbox", "-conf", str(config),
                   "-c", f'mount c "{drive}" -freesize 100',
                   *(word for letter, image in (floppies or {}).items()
                     for word in ("-c", f'imgmount {letter} "{image}" -t floppy')),
                   "-c", "c:",
                   "-c", "CALL RUN.BAT", "-c", "exit"]
        started = time.monotonic()
        try:
            # At the limit DOSBox is killed: one stuck in a program that hangs
            # may not end at SIGTERM.
            subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"DOSBox did not finish within {timeout} s") from None
        elapsed = time.monotonic() - started
    return elapsed
