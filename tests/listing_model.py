"""The tests' own statement of what TRANSDIR prints for a listing file.

Written apart from the program's sources, one character at a time as a
reader of the rules would apply them, so that the end-to-end tests compare
the program against an expectation that shares none of its code.
"""
import pathlib
import re

# Code page 866 bytes 80h..FFh: Cyrillic letters become Latin ones, every
# other symbol of the upper half becomes '_'. One byte in, one byte out.
# The chart is the C++ model's too: the quoted rows of model_chart.inc.
UPPER_HALF = "".join(re.findall(r'^"([^"]*)"', (pathlib.Path(__file__).parent / "model_chart.inc")
                                .read_text(encoding="utf-8"), re.M)).encode("ascii")
assert len(UPPER_HALF) == 128

CTRL_Z = 0x1A
FOLDER_MARKER = "ПАПКА".encode("cp866")  # 8F 80 8F 8A 80
ENGLISH_MARKER_TAIL = b"DIR>  "
MARKER_FIELD = 6  # characters read after a '<'


def transliterated(text):
    """Each byte of the upper half through the table; the rest unchanged."""
    return bytes(UPPER_HALF[b - 0x80] if b >= 0x80 else b for b in text)


def read_as_dos_text(file_bytes):
    """What a program reading the file in DOS text mode sees: the file up
    to its first Ctrl-Z, without any CR."""
    end = file_bytes.find(bytes([CTRL_Z]))
    if end >= 0:
        file_bytes = file_bytes[:end]
    return file_bytes.replace(b"\r", b"")


def written_as_dos_text(text):
    """What a file gets from a program writing text: LF becomes CR LF."""
    return text.replace(b"\n", b"\r\n")


def filtered(text):
    """The listing with its letters transliterated and each "<ПАПКА" turned
    into "<DIR>  ". After a '<' the next six characters are taken at once
    (fewer before a line feed or at the end); a '<' among them starts no
    marker of its own."""
    out = bytearray()
    at = 0
    while at < len(text):
        byte = text[at]
        at += 1
        if byte != ord("<"):
            out += transliterated(bytes([byte]))
            continue
        out.append(byte)
        field = bytearray()
        while len(field) < MARKER_FIELD and at < len(text) and text[at] != ord("\n"):
            field.append(text[at])
            at += 1
        if field[:len(FOLDER_MARKER)] == FOLDER_MARKER:
            out += ENGLISH_MARKER_TAIL
        else:
            out += transliterated(bytes(field))
    return bytes(out)


def printed(listing_file_bytes):
    """The program's whole standard output for a listing file (text mode)."""
    return written_as_dos_text(filtered(read_as_dos_text(listing_file_bytes)))
