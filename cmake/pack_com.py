#!/usr/bin/env python3
"""Packs a DOS program's image (NAME.IMG, the .COM file as linked) into
NAME.COM: the start-up code at its head as it stands, then the unpacker
(src/dos_runtime/unpack.S) and the rest of the image packed. crt0.S moves
the unpacker and the packed bytes up past the image's file end, over the
BSS, the stack, the run-once part's and the lent memory's place, which the
start-up code sets up later, and calls the unpacker, which
writes the image back behind the head; from there the program starts as
the image would. What the program holds, and when, is the image's: the
unpacker and its bytes are written over.

Usage: pack_com.py [--delete-on-failure] ELF IMAGE UNPACKER_OBJECT OUT

The format is the unpacker's (its comment says it): flag bits and whole
bytes in one stream, a byte as it stands or a copy of bytes already
written, numbers with no leading zeros. The packing is an optimal parse
for that format: the fewest bits for the whole image.

What the packing rests on, each a check here that refuses the program:
- the texts that crt0.S prints before it unpacks (a processor that is not a
  386, too little memory) lie in the head (runtime.h's IN_UNPACKED_HEAD);
- the head's three words for the move (dos_unpack_length, _from, _to) are
  where the ELF image says, and zero as linked;
- the unpacker and the packed bytes, moved, lie past the image's file end
  and 1 KB below the end of the image, whose memory the start-up code has
  made sure of (DOS's interrupts push their frames below the stack
  pointer, at the top of that memory, while the move runs);
- the packed bytes unpack to the image (by this file's own unpacking);
- the file fits the program's size budget (SIZE_BUDGET in the ELF image).

With --delete-on-failure a refused program's ELF image goes, so that the
next build links and packs again, and is refused again.
"""
import pathlib
import subprocess
import sys
import tempfile

LOAD_OFFSET = 0x100
# The texts that crt0.S prints before the unpacker has run.
HEAD_TEXTS = ("dos_program_line_start", "dos_program_needs_386_text",
              "dos_program_no_memory_text")
# Below the end of the image the moved bytes keep clear of the stack that
# DOS started the program with, at the top of its memory.
STACK_ROOM = 1024
# unpack.S's CMP DI, imm16 with the placeholder that the end goes over.
END_PLACEHOLDER = 0x1234
SIZE_BUDGET_MESSAGE = ("the program has grown past its size budget "
                       "(SIZE_BUDGET in CMakeLists.txt)")


class Refused(Exception):
    pass


# --- The format ------------------------------------------------------------

def number_bits(n):
    """The bits of the number n >= 1, as the unpacker reads them."""
    bits = []
    for bit in bin(n)[3:]:
        bits += [0, int(bit)]
    return bits + [1]


def number_cost(n):
    return 2 * (n.bit_length() - 1) + 1


class Stream:
    """Flag bits and bytes in the order the unpacker takes them: a byte of
    flag bits is taken when the first of its bits is needed."""

    def __init__(self):
        self.out = bytearray()
        self.flag_byte = None
        self.flag_bits_left = 0

    def bit(self, bit):
        if self.flag_bits_left == 0:
            self.flag_byte = len(self.out)
            self.out.append(0)
            self.flag_bits_left = 8
        self.flag_bits_left -= 1
        self.out[self.flag_byte] |= bit << self.flag_bits_left

    def bits(self, bits):
        for bit in bits:
            self.bit(bit)

    def byte(self, value):
        self.out.append(value)


def offset_256s(offset):
    """The number that a copy's offset begins with: its 256s, plus one."""
    return ((offset - 1) >> 8) + 1


def copy_cost(offset, length):
    return 1 + number_cost(offset_256s(offset)) + 8 + number_cost(length - 1)


def copies_at(data, at, chains):
    """[(longest, offset)], nearest first: a copy from offset back of any
    length up to longest, each longest past the one before (so offset is
    the nearest for those lengths, and no farther one is cheaper)."""
    found, longest_yet = [], 1
    for earlier in reversed(chains.get(data[at:at + 2], ())):
        length = 0
        while at + length < len(data) and data[earlier + length] == data[at + length]:
            length += 1
        if length > longest_yet:
            found.append((length, at - earlier))
            longest_yet = length
            if at + length == len(data):
                break
    return found


def pack(data):
    """The fewest bits for data: each position's cheapest way to the end,
    from the end back, then the stream along those ways."""
    chains, copies = {}, []
    for at in range(len(data)):
        copies.append(copies_at(data, at, chains))
        chains.setdefault(data[at:at + 2], []).append(at)
    cost = [0] * (len(data) + 1)
    step = [None] * len(data)
    for at in range(len(data) - 1, -1, -1):
        cost[at], step[at] = 9 + cost[at + 1], (1, 0)
        shortest = 2
        for longest, offset in copies[at]:
            for length in range(shortest, longest + 1):
                bits = copy_cost(offset, length) + cost[at + length]
                if bits < cost[at]:
                    cost[at], step[at] = bits, (length, offset)
            shortest = longest + 1
    stream, at = Stream(), 0
    while at < len(data):
        length, offset = step[at]
        if offset == 0:
            stream.bit(0)
            stream.byte(data[at])
        else:
            stream.bit(1)
            stream.bits(number_bits(offset_256s(offset)))
            stream.byte((offset - 1) & 0xFF)
            stream.bits(number_bits(length - 1))
        at += length
    return bytes(stream.out)


def unpack(packed, size):
    """What the unpacker makes of packed: size bytes."""
    out, at, bits, bits_left = bytearray(), 0, 0, 0

    def flag():
        nonlocal at, bits, bits_left
        if bits_left == 0:
            bits, bits_left, at = packed[at], 8, at + 1
        bits_left -= 1
        return (bits >> bits_left) & 1

    def number():
        n = 1
        while not flag():
            n = 2 * n + flag()
        return n

    while len(out) < size:
        if not flag():
            out.append(packed[at])
            at += 1
            continue
        high = (number() - 1) & 0xFF
        offset = (high << 8 | packed[at]) + 1
        at += 1
        length = number() + 1
        if offset > len(out):
            raise Refused("a copy from before the start")
        for _ in range(length):
            out.append(out[-offset])
    return bytes(out)


# --- The program -----------------------------------------------------------

def symbols_of(path, nm="nm"):
    listing = subprocess.run([nm, str(path)], capture_output=True, text=True,
                             check=True, timeout=60).stdout
    symbols = {}
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3:
            symbols[parts[2]] = int(parts[0], 16)
    return symbols


def needed(symbols, name, where):
    if name not in symbols:
        raise Refused(f"{where} has no symbol {name}")
    return symbols[name]


def word_at(image, address):
    return int.from_bytes(image[address - LOAD_OFFSET:address - LOAD_OFFSET + 2], "little")


def set_word(image, address, value):
    image[address - LOAD_OFFSET:address - LOAD_OFFSET + 2] = value.to_bytes(2, "little")


def read_unpacker(unpacker_object, nm="nm", objcopy="objcopy"):
    """The unpacker's bytes (its object's .text, which has no relocations)
    and its symbols."""
    with tempfile.TemporaryDirectory() as scratch:
        binary = pathlib.Path(scratch) / "unpacker.bin"
        subprocess.run([objcopy, "-O", "binary", "-j", ".text", str(unpacker_object),
                        str(binary)], check=True, timeout=60)
        return binary.read_bytes(), symbols_of(unpacker_object, nm)


def unpacker_ending_at(unpacker, unpacker_symbols, end):
    """The unpacker's bytes with the address where the image ends written
    over its placeholder."""
    unpacker = bytearray(unpacker)
    field = needed(unpacker_symbols, "unpack_end_field", "the unpacker")
    if unpacker[field:field + 2] != END_PLACEHOLDER.to_bytes(2, "little"):
        raise Refused("the unpacker has not its placeholder at unpack_end_field")
    unpacker[field:field + 2] = end.to_bytes(2, "little")
    return bytes(unpacker)


def packed_program(symbols, image, unpacker, unpacker_symbols):
    """The packed file for image (bytes from 100h), given the ELF image's
    symbols and the unpacker's bytes and symbols."""
    head_end = needed(symbols, "__head_end", "the image")
    file_end = needed(symbols, "__file_end", "the image")
    image_end = needed(symbols, "__image_end", "the image")
    if file_end - LOAD_OFFSET != len(image):
        raise Refused(f"the image is {len(image)} bytes, its symbols say "
                      f"{file_end - LOAD_OFFSET}")
    for name in HEAD_TEXTS:
        if not LOAD_OFFSET <= needed(symbols, name, "the image") < head_end:
            raise Refused(f"{name} lies past the head, where it is packed: crt0.S "
                          "prints it before it unpacks (IN_UNPACKED_HEAD, runtime.h)")
    fields = [needed(symbols, f"dos_unpack_{name}", "the image")
              for name in ("length", "from", "to")]
    for field in fields:
        if not LOAD_OFFSET <= field < head_end - 1 or word_at(image, field) != 0:
            raise Refused(f"the head has no zero word at {field:#x} for the move")

    unpacker = unpacker_ending_at(unpacker, unpacker_symbols, file_end)
    body = bytes(image[head_end - LOAD_OFFSET:])
    packed = pack(body)
    if unpack(packed, len(body)) != body:
        raise Refused("the packed bytes do not unpack to the image")
    moved = unpacker + packed
    moved_to = (file_end + 15) & ~15
    if moved_to + len(moved) + STACK_ROOM > image_end:
        raise Refused(f"the unpacker and its {len(packed)} bytes do not fit between "
                      f"the file's end and the image's ({moved_to:#x} to {image_end:#x})")

    head = bytearray(image[:head_end - LOAD_OFFSET])
    for field, value in zip(fields, (len(moved), head_end + len(moved) - 1,
                                     moved_to + len(moved) - 1)):
        set_word(head, field, value)
    return bytes(head) + moved


def main(arguments):
    delete = arguments[:1] == ["--delete-on-failure"]
    if delete:
        arguments = arguments[1:]
    elf, image_path, unpacker_object, out = map(pathlib.Path, arguments[:4])
    tools = dict(arg.split("=", 1) for arg in arguments[4:])
    nm, objcopy = tools.get("nm", "nm"), tools.get("objcopy", "objcopy")
    try:
        symbols = symbols_of(elf, nm)
        program = packed_program(symbols, image_path.read_bytes(),
                                 *read_unpacker(unpacker_object, nm, objcopy))
        budget = needed(symbols, "SIZE_BUDGET", "the image")
        if len(program) > budget:
            raise Refused(f"{SIZE_BUDGET_MESSAGE}: {len(program)} bytes, budget {budget}")
    except BaseException as failure:
        # A tool or this script failed, or the program is refused: no
        # packed file from before stays beside the new image, and the next
        # build tries again.
        out.unlink(missing_ok=True)
        if delete:
            elf.unlink(missing_ok=True)
        if not isinstance(failure, (Refused, OSError, subprocess.SubprocessError)):
            raise
        print(f"{out.name}: {failure}", file=sys.stderr)
        return 1
    out.write_bytes(program)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
