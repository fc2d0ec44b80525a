#!/usr/bin/env python3
"""The packed TRANSDIR.COM and its unpacking, on the processor check's own
8086 (tests/dos/processor_check_test.py) with the unpacking's instructions
added: the start-up code of the product, run from its first instruction,
must leave the image as linked (TRANSDIR.IMG) in memory; the unpacker,
given streams of the packer's that TRANSDIR's image does not make (long
overlapping copies, bytes that do not pack, copies from far back), must
write each back and nothing past it; and the packer must refuse an image
whose start-up code could not unpack it.

Usage: python3 -m tests.dos.unpack_test BUILD_DIR UNPACKER_OBJECT
"""
import pathlib
import random
import sys
import unittest

from tests.dos import processor_check_test as cpu
from tests.dos.image_symbols import pack_com, read_symbols

BUILD = None
UNPACKER_OBJECT = None

UNPACKED_SYMBOL = "_start_unpacked"  # crt0.S, the first instruction after it
FILLER = 0xCC


class UnpackingMachine(cpu.Machine):
    """The 8086 of the processor check, with the instructions that the
    start-up code runs to unpack the program."""

    def __init__(self, com, stop_at):
        super().__init__(com, cpu.I80386_REAL, stop_at)
        self.extra = {
            0x00: self.add_r8, 0x10: self.adc_r8, 0x11: self.adc_r16,
            0x87: self.xchg_r16, 0x88: self.mov_to_r8, 0x8A: self.mov_r8,
            0xA4: self.movsb, 0xAC: self.lodsb, 0xF3: self.rep,
            0xE8: self.call, 0xC3: self.ret, 0xFF: self.call_r16,
            0xFD: lambda at: self.set_flag(cpu.DF, True), 0xE3: self.jcxz,
            0xFE: self.inc_dec_r8,
        }
        for opcode in range(0x40, 0x48):
            self.extra[opcode] = self.inc_r16
        for opcode in range(0x91, 0x98):
            self.extra[opcode] = self.xchg_ax

    def step(self):
        at = self.ip
        if at in self.stop_at:
            self.stopped_at = at
            raise cpu.Stopped()
        opcode = self.byte(at)
        if opcode == 0x81 and (self.byte(at + 1) >> 3 & 7) == 0:
            opcode = "add"
        if opcode not in self.extra and opcode != "add":
            return super().step()
        self.executed.append(at)
        self.fetch()
        if opcode == "add":                                 # ADD r16, imm16
            _, target = self.register_modrm(at)
            self.registers[target] = self.add(self.registers[target], self.fetch_word(), 0, 16)
        else:
            self.extra[opcode](at)

    def add(self, left, right, carry, bits):
        mask, sign = (1 << bits) - 1, 1 << (bits - 1)
        whole = left + right + carry
        result = whole & mask
        self.set_flag(cpu.CF, whole > mask)
        self.set_flag(cpu.OF, bool(~(left ^ right) & (left ^ result) & sign))
        self.set_result_flags(result, bits)
        return result

    def add_r8(self, at, carry=0):
        source, target = self.register_modrm(at)
        self.set_reg8(target, self.add(self.reg8(target), self.reg8(source), carry, 8))

    def adc_r8(self, at):
        self.add_r8(at, int(self.flag(cpu.CF)))

    def adc_r16(self, at):
        source, target = self.register_modrm(at)
        self.registers[target] = self.add(self.registers[target], self.registers[source],
                                          int(self.flag(cpu.CF)), 16)

    def xchg_r16(self, at):
        first, second = self.register_modrm(at)
        r = self.registers
        r[first], r[second] = r[second], r[first]

    def xchg_ax(self, at):
        number = self.byte(at) - 0x90
        r = self.registers
        r[cpu.AX], r[number] = r[number], r[cpu.AX]

    def mov_to_r8(self, at):
        source, target = self.register_modrm(at)
        self.set_reg8(target, self.reg8(source))

    def mov_r8(self, at):
        modrm = self.fetch()
        if modrm & 0xC7 != 0x04:                            # MOV r8, [SI] only
            raise NotImplementedError("MOV r8 form %02Xh at %04Xh" % (modrm, at))
        self.set_reg8(modrm >> 3 & 7, self.byte(self.registers[cpu.SI]))

    def inc_r16(self, at):
        carry = self.flag(cpu.CF)
        number = self.byte(at) - 0x40
        self.registers[number] = self.add(self.registers[number], 1, 0, 16)
        self.set_flag(cpu.CF, carry)

    def inc_dec_r8(self, at):
        operation, target = self.register_modrm(at)
        carry = self.flag(cpu.CF)
        if operation == 0:
            self.set_reg8(target, self.add(self.reg8(target), 1, 0, 8))
        elif operation == 1:
            self.set_reg8(target, self.subtract(self.reg8(target), 1, 8))
        else:
            raise NotImplementedError("FE /%d at %04Xh" % (operation, at))
        self.set_flag(cpu.CF, carry)

    def string_step(self):
        return 0xFFFF if self.flag(cpu.DF) else 1

    def movsb(self, at):
        r = self.registers
        self.memory[r[cpu.DI]] = self.byte(r[cpu.SI])
        r[cpu.SI] = (r[cpu.SI] + self.string_step()) & 0xFFFF
        r[cpu.DI] = (r[cpu.DI] + self.string_step()) & 0xFFFF

    def lodsb(self, at):
        r = self.registers
        self.set_reg8(cpu.AX, self.byte(r[cpu.SI]))
        r[cpu.SI] = (r[cpu.SI] + self.string_step()) & 0xFFFF

    def rep(self, at):
        if self.fetch() != 0xA4:
            raise NotImplementedError("REP form at %04Xh" % at)
        while self.registers[cpu.CX]:
            self.movsb(at)
            self.registers[cpu.CX] -= 1

    def call(self, at):
        displacement = self.fetch_word()
        self.push(self.ip)
        self.ip = (self.ip + displacement) & 0xFFFF

    def call_r16(self, at):
        operation, target = self.register_modrm(at)
        if operation != 2:
            raise NotImplementedError("FF /%d at %04Xh" % (operation, at))
        self.push(self.ip)
        self.ip = self.registers[target]

    def ret(self, at):
        self.ip = self.pop()

    def jcxz(self, at):
        displacement = self.sign_extended(self.fetch())
        if self.registers[cpu.CX] == 0:
            self.ip = (self.ip + displacement) & 0xFFFF


class PackedProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.com = (BUILD / "TRANSDIR.COM").read_bytes()
        cls.image = (BUILD / "TRANSDIR.IMG").read_bytes()
        cls.symbols = read_symbols(BUILD / "TRANSDIR.elf")

    def test_start_up_code_leaves_the_image_as_linked(self):
        self.assertLess(len(self.com), len(self.image), "the packed file is no smaller")
        self.assertIn(UNPACKED_SYMBOL, self.symbols, "crt0.S must put it after the unpacking")
        machine = UnpackingMachine(self.com, stop_at={self.symbols[UNPACKED_SYMBOL]})
        # DOS does not clear the memory past the file it loads: a byte of the
        # image that the unpacker leaves unwritten (a zero at its end) must
        # show.
        loaded_end, stack = cpu.LOAD_OFFSET + len(self.com), machine.registers[cpu.SP]
        machine.memory[loaded_end:stack] = bytes([FILLER]) * (stack - loaded_end)
        machine.run(step_limit=2_000_000)
        self.assertEqual(machine.stopped_at, self.symbols[UNPACKED_SYMBOL])
        head = self.symbols["__head_end"] - cpu.LOAD_OFFSET
        memory = machine.memory[cpu.LOAD_OFFSET:cpu.LOAD_OFFSET + len(self.image)]
        self.assertEqual(memory[:head], self.com[:head], "the head changed")
        self.assertTrue(memory[head:] == self.image[head:],
                        "the unpacked image differs from TRANSDIR.IMG")
        self.assertEqual(machine.registers[cpu.SP], 0xFFFE, "words left on the stack")
        self.assertFalse(machine.flag(cpu.DF), "the direction flag is left set")

    def test_a_program_as_linked_moves_nothing(self):
        start = self.symbols[UNPACKED_SYMBOL]
        machine = UnpackingMachine(self.image, stop_at={start})
        machine.run()
        self.assertEqual(machine.stopped_at, start)
        self.assertTrue(machine.memory[cpu.LOAD_OFFSET:cpu.LOAD_OFFSET + len(self.image)]
                        == self.image)

    def test_packer_refuses_what_the_start_up_code_could_not_unpack(self):
        unpacker, unpacker_symbols = pack_com.read_unpacker(UNPACKER_OBJECT)
        last_text = max(self.symbols[name] for name in pack_com.HEAD_TEXTS)
        cases = [  # what is changed, the refusal
            ({"__head_end": last_text}, "lies past the head"),
            ({"dos_unpack_from": self.symbols["__head_end"]}, "no zero word"),
            ({"__image_end": self.symbols["__file_end"] + 2048}, "do not fit"),
            ({"__file_end": self.symbols["__file_end"] + 1}, "its symbols say"),
        ]
        for change, refusal in cases:
            with self.subTest(change=change):
                with self.assertRaisesRegex(pack_com.Refused, refusal):
                    pack_com.packed_program(dict(self.symbols, **change), self.image,
                                            unpacker, unpacker_symbols)
        self.assertEqual(pack_com.packed_program(self.symbols, self.image, unpacker,
                                                 unpacker_symbols), self.com)


class Unpacker(unittest.TestCase):
    """unpack.S itself, on streams of bytes at fixed places: the unpacker
    and its stream at 8000h, the bytes written from 1000h on."""

    AT, TO, RETURN = 0x8000, 0x1000, 0xF000

    def unpacked(self, data):
        unpacker = pack_com.unpacker_ending_at(*pack_com.read_unpacker(UNPACKER_OBJECT),
                                               self.TO + len(data))
        machine = UnpackingMachine(b"", stop_at={self.RETURN})
        machine.memory[:] = bytes([FILLER]) * 0x10000
        # Behind the stream lie bytes other than the filler, so that a step
        # taken past the end writes something that shows.
        code = unpacker + pack_com.pack(data) + bytes(16)
        machine.memory[self.AT:self.AT + len(code)] = code
        machine.registers[cpu.DI], machine.registers[cpu.SI] = self.AT, self.TO
        machine.push(self.RETURN)
        machine.ip = self.AT
        machine.run(step_limit=5_000_000)
        self.assertEqual(machine.stopped_at, self.RETURN, "the unpacker did not return")
        return bytes(machine.memory[self.TO:self.TO + len(data) + 16])

    def test_streams_unpack_to_their_bytes_and_no_further(self):
        rng = random.Random(866)
        text = bytes(rng.choice(b"ABCDEFGH ") for _ in range(300))
        unpackable = bytes(rng.randrange(256) for _ in range(256))
        cases = {
            "one byte": b"\x41",
            "a run: one byte, then a copy one back over itself": bytes(3000),
            "bytes that do not pack": bytes(rng.randrange(256) for _ in range(1500)),
            "copies 256 and 257 back": unpackable + unpackable + b"x" + unpackable,
            "a copy 5,300 back": (text + bytes(rng.randrange(256) for _ in range(5000))
                                  + text),
            "a copy as the last step": b"0123456789" * 2,
        }
        for name, data in cases.items():
            with self.subTest(case=name):
                self.assertEqual(pack_com.unpack(pack_com.pack(data), len(data)), data)
                out = self.unpacked(data)
                self.assertTrue(out[:len(data)] == data, "unpacked bytes differ")
                self.assertEqual(out[len(data):], bytes([FILLER]) * 16, "wrote past the end")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: unpack_test.py BUILD_DIR UNPACKER_OBJECT")
    UNPACKER_OBJECT = pathlib.Path(sys.argv.pop(2)).resolve()
    BUILD = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main()
