"""The symbols of a DOS program's ELF image (NAME.elf, the image that
NAME.COM is cut from): the addresses of its code and data, and the sizes
that the linker script sets, such as __held_paragraphs."""
import subprocess


def read_symbols(elf):
    """{name: value} for every symbol that nm lists in the image."""
    listing = subprocess.run(["nm", str(elf)], capture_output=True, text=True,
                             check=True, timeout=60).stdout
    symbols = {}
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3:
            symbols[parts[2]] = int(parts[0], 16)
    return symbols
