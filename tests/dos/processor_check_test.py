#!/usr/bin/env python3
"""TRANSDIR.COM's processor check, on an 8086, an 80286 and a 386.

Usage: python3 -m tests.dos.processor_check_test BUILD_DIR

No emulator at hand runs an 8086 or a 286, so the start-up code is
checked in two ways. First, every instruction from _start up to the
symbol _start_386 (where crt0.S starts to count on a 386) must be an
8086 instruction, read with objdump. Then that code runs on a small 8086
of this test's own, whose FLAGS register behaves like an 8086's, a 286's
in real mode or a 386's: the two older ones must print the "needs an
80386" line to standard error and end with errorlevel 1 through 8086
instructions alone, the 386 must get to _start_386.
"""
import pathlib
import re
import subprocess
import sys
import unittest

from tests import texts
from tests.dos.image_symbols import read_symbols

BUILD = None

LOAD_OFFSET = 0x100          # a .COM image starts at CS:0100h
PROGRAM_SEGMENT = 0x1000     # the segment DOS gave the program
MEMORY_TOP_SEGMENT = 0xA000  # PSP:02h, the segment past its memory
START_SYMBOL = "_start"
SYMBOL_386 = "_start_386"    # the first instruction after the check

STANDARD_ERROR = 2


# --- What an 8086 instruction is -------------------------------------------

# The mnemonics that the 8086 start-up code may use, as objdump spells
# them. Each of them is also an 8086 instruction in forms that an 8086
# does not have (an operand-size prefix, an immediate push); the byte
# check below refuses those.
MNEMONICS_8086 = {
    "cld", "std", "cli", "sti", "pushf", "popf", "push", "pop",
    "mov", "xchg", "and", "or", "xor", "not", "neg", "test", "cmp",
    "add", "adc", "sub", "sbb", "inc", "dec",
    "jmp", "je", "jne", "jb", "jae", "jbe", "ja", "jl", "jge", "jle", "jg",
    "js", "jns", "jcxz", "loop", "call", "ret",
    "lods", "stos", "scas", "cmps", "movs", "rep", "repz", "repnz", "int",
}
# Prefixes an 8086 knows: segment overrides for ES, CS, SS, DS; LOCK; REP.
PREFIXES_8086 = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
# First opcode bytes that an 8086 does not decode as the 186, 286 or 386
# does: the 0Fh escape, 60h-6Fh (PUSHA, BOUND, FS:, GS:, the 66h and 67h
# size prefixes, PUSH immediate, IMUL immediate, INS, OUTS), shifts by an
# immediate count, ENTER and LEAVE.
OPCODES_NOT_8086 = {0x0F, *range(0x60, 0x70), 0xC0, 0xC1, 0xC8, 0xC9}
REGISTERS_NOT_8086 = re.compile(r"%(e[a-z]{2}|fs|gs|cr\d|dr\d|tr\d)\b")


def why_not_8086(raw, mnemonic, operands):
    """None for an 8086 instruction, else the reason it is not one."""
    at = 0
    while at < len(raw) and raw[at] in PREFIXES_8086:
        at += 1
    if at == len(raw):
        return "only prefixes"
    if raw[at] in OPCODES_NOT_8086:
        return "opcode byte %02Xh is not an 8086 opcode" % raw[at]
    if mnemonic not in MNEMONICS_8086:
        return "%s is not an 8086 mnemonic of the start-up code" % mnemonic
    if REGISTERS_NOT_8086.search(operands):
        return "operand %s is not an 8086 register" % REGISTERS_NOT_8086.search(operands)[0]
    return None


# --- The program under test -------------------------------------------------

class Image:
    """TRANSDIR.COM and the addresses of its start-up code."""

    def __init__(self, build):
        self.com = (build / "TRANSDIR.COM").read_bytes()
        self.symbols = read_symbols(build / "TRANSDIR.elf")

    def address(self, name, why):
        if name not in self.symbols:
            raise AssertionError("TRANSDIR.elf has no symbol %s: crt0.S must put it %s"
                                 % (name, why))
        return self.symbols[name]

    def instructions(self, start, stop):
        """{address: (raw bytes, mnemonic, operands, text)} from objdump."""
        listing = subprocess.run(
            ["objdump", "-D", "-b", "binary", "-m", "i8086", "-w",
             "--adjust-vma=0x%x" % LOAD_OFFSET,
             "--start-address=0x%x" % start, "--stop-address=0x%x" % stop,
             str(BUILD / "TRANSDIR.COM")],
            capture_output=True, text=True, check=True, timeout=60).stdout
        found = {}
        for line in listing.splitlines():
            match = re.match(r"\s*([0-9a-f]+):\t([0-9a-f ]+)\t(\S+)\s*(.*)", line)
            if match:
                address = int(match[1], 16)
                raw = bytes.fromhex(match[2])
                found[address] = (raw, match[3], match[4], line.strip())
        return found


# --- A small 8086 ---------------------------------------------------------

CF, ZF, SF, DF, OF = 0x0001, 0x0040, 0x0080, 0x0400, 0x0800
AX, CX, DX, BX, SP, BP, SI, DI = range(8)
SEGMENT_REGISTERS = ("es", "cs", "ss", "ds")


class FlagsModel:
    """How POPF stores a word into FLAGS: bits in always_one read back as
    1 whatever was written, bits outside writable read back as 0."""

    def __init__(self, name, always_one, writable):
        self.name, self.always_one, self.writable = name, always_one, writable

    def store(self, value):
        return (value & self.writable) | self.always_one


# OF DF IF TF SF ZF AF PF CF, bit 1 always 1; then bits 12 to 15.
ARITHMETIC_AND_CONTROL = 0x0FD5
I8086 = FlagsModel("8086", always_one=0xF002, writable=ARITHMETIC_AND_CONTROL)
I80286_REAL = FlagsModel("80286", always_one=0x0002, writable=ARITHMETIC_AND_CONTROL)
I80386_REAL = FlagsModel("80386", always_one=0x0002, writable=ARITHMETIC_AND_CONTROL | 0x7000)


class Stopped(Exception):
    """The emulated program ended (INT 21h AH=4Ch) or got to a stop address."""


class Machine:
    """An 8086 running a .COM program in one 64 KiB segment, with just the
    instructions and DOS calls that the start-up code runs before its 386 code.
    Anything else raises, naming its address."""

    def __init__(self, com, flags_model, stop_at):
        self.memory = bytearray(0x10000)
        self.memory[LOAD_OFFSET:LOAD_OFFSET + len(com)] = com
        self.memory[0x02:0x04] = MEMORY_TOP_SEGMENT.to_bytes(2, "little")
        self.registers = [0] * 8
        self.registers[SP] = 0xFFFE  # DOS pushes a zero word for RET
        self.segments = dict.fromkeys(SEGMENT_REGISTERS, PROGRAM_SEGMENT)
        self.model = flags_model
        self.flags = flags_model.store(0x0202)  # IF set, as DOS leaves it
        self.ip = LOAD_OFFSET
        self.stop_at = stop_at
        self.executed = []       # the address of each instruction run
        self.written = {}        # handle -> bytes written with AH=40h
        self.exit_code = None    # AL of AH=4Ch
        self.stopped_at = None   # the stop address it got to, if any

    # Memory and registers, all within the one segment.
    def byte(self, address):
        return self.memory[address & 0xFFFF]

    def word(self, address):
        return self.byte(address) | self.byte(address + 1) << 8

    def set_word(self, address, value):
        self.memory[address & 0xFFFF] = value & 0xFF
        self.memory[(address + 1) & 0xFFFF] = value >> 8 & 0xFF

    def fetch(self):
        value = self.byte(self.ip)
        self.ip = (self.ip + 1) & 0xFFFF
        return value

    def fetch_word(self):
        return self.fetch() | self.fetch() << 8

    def reg8(self, number):
        value = self.registers[number & 3]
        return value >> 8 if number & 4 else value & 0xFF

    def set_reg8(self, number, value):
        old = self.registers[number & 3]
        self.registers[number & 3] = ((old & 0x00FF) | value << 8 if number & 4
                                      else (old & 0xFF00) | value)

    def push(self, value):
        self.registers[SP] = (self.registers[SP] - 2) & 0xFFFF
        self.set_word(self.registers[SP], value)

    def pop(self):
        value = self.word(self.registers[SP])
        self.registers[SP] = (self.registers[SP] + 2) & 0xFFFF
        return value

    def flag(self, bit):
        return bool(self.flags & bit)

    def set_flag(self, bit, on):
        self.flags = self.flags | bit if on else self.flags & ~bit

    # ModRM: registers only (mod 3); the start-up code has no memory operand
    # other than direct addresses, which have their own opcodes here.
    def register_modrm(self, at):
        modrm = self.fetch()
        if modrm >> 6 != 3:
            raise NotImplementedError("memory operand at %04Xh" % at)
        return modrm >> 3 & 7, modrm & 7

    # Arithmetic, setting CF ZF SF OF like an 8086 (AF and PF are not read).
    def logic(self, result, bits):
        mask = (1 << bits) - 1
        result &= mask
        self.set_flag(CF, False)
        self.set_flag(OF, False)
        self.set_result_flags(result, bits)
        return result

    def subtract(self, left, right, bits):
        mask = (1 << bits) - 1
        result = (left - right) & mask
        sign = 1 << (bits - 1)
        self.set_flag(CF, left < right)
        self.set_flag(OF, bool((left ^ right) & (left ^ result) & sign))
        self.set_result_flags(result, bits)
        return result

    def set_result_flags(self, result, bits):
        self.set_flag(ZF, result == 0)
        self.set_flag(SF, bool(result >> (bits - 1) & 1))

    def alu16(self, operation, left, right):
        """operation is the /digit of opcodes 81h and 83h."""
        if operation == 1:
            return self.logic(left | right, 16)
        if operation == 4:
            return self.logic(left & right, 16)
        if operation == 5:
            return self.subtract(left, right, 16)
        if operation == 6:
            return self.logic(left ^ right, 16)
        if operation == 7:
            self.subtract(left, right, 16)
            return left
        raise NotImplementedError("ALU operation /%d" % operation)

    def condition(self, opcode, at):
        conditions = {
            0x72: lambda: self.flag(CF), 0x73: lambda: not self.flag(CF),
            0x74: lambda: self.flag(ZF), 0x75: lambda: not self.flag(ZF),
            0x76: lambda: self.flag(CF) or self.flag(ZF),
            0x77: lambda: not (self.flag(CF) or self.flag(ZF)),
            0x78: lambda: self.flag(SF), 0x79: lambda: not self.flag(SF),
        }
        if opcode not in conditions:
            raise NotImplementedError("jump %02Xh at %04Xh" % (opcode, at))
        return conditions[opcode]()

    def dos(self, at):
        function = self.registers[AX] >> 8
        if function == 0x40:
            handle, count, start = self.registers[BX], self.registers[CX], self.registers[DX]
            data = bytes(self.byte(start + i) for i in range(count))
            self.written[handle] = self.written.get(handle, b"") + data
            self.registers[AX] = count
            self.set_flag(CF, False)
        elif function == 0x4C:
            self.exit_code = self.registers[AX] & 0xFF
            raise Stopped()
        else:
            raise NotImplementedError("INT 21h AH=%02Xh at %04Xh" % (function, at))

    def step(self):
        at = self.ip
        if at in self.stop_at:
            self.stopped_at = at
            raise Stopped()
        self.executed.append(at)
        opcode = self.fetch()
        if opcode == 0xFC:                                  # CLD
            self.set_flag(DF, False)
        elif opcode == 0x9C:                                # PUSHF
            self.push(self.flags)
        elif opcode == 0x9D:                                # POPF
            self.flags = self.model.store(self.pop())
        elif 0x50 <= opcode <= 0x57 and opcode != 0x54:     # PUSH r16
            # (PUSH SP differs between the 8086 and later; not modelled.)
            self.push(self.registers[opcode - 0x50])
        elif 0x58 <= opcode <= 0x5F:                        # POP r16
            self.registers[opcode - 0x58] = self.pop()
        elif 0x48 <= opcode <= 0x4F:                        # DEC r16 (CF kept)
            carry = self.flag(CF)
            number = opcode - 0x48
            self.registers[number] = self.subtract(self.registers[number], 1, 16)
            self.set_flag(CF, carry)
        elif 0xB8 <= opcode <= 0xBF:                        # MOV r16, imm16
            self.registers[opcode - 0xB8] = self.fetch_word()
        elif 0xB0 <= opcode <= 0xB7:                        # MOV r8, imm8
            self.set_reg8(opcode - 0xB0, self.fetch())
        elif opcode == 0x89:                                # MOV r/m16, r16
            source, target = self.register_modrm(at)
            self.registers[target] = self.registers[source]
        elif opcode == 0x8B:                                # MOV r16, r/m16
            target, source = self.register_modrm(at)
            self.registers[target] = self.registers[source]
        elif opcode == 0x8C:                                # MOV r/m16, Sreg
            segment, target = self.register_modrm(at)
            if segment > 3:
                raise NotImplementedError("segment register %d at %04Xh" % (segment, at))
            self.registers[target] = self.segments[SEGMENT_REGISTERS[segment]]
        elif opcode == 0xA1:                                # MOV AX, [moffs16]
            self.registers[AX] = self.word(self.fetch_word())
        elif opcode in (0x25, 0x0D, 0x35, 0x3D, 0x2D):      # AND/OR/XOR/CMP/SUB AX, imm16
            operation = {0x25: 4, 0x0D: 1, 0x35: 6, 0x3D: 7, 0x2D: 5}[opcode]
            self.registers[AX] = self.alu16(operation, self.registers[AX], self.fetch_word())
        elif opcode in (0x81, 0x83):                        # ALU r16, imm16 / simm8
            operation, target = self.register_modrm(at)
            right = self.fetch_word() if opcode == 0x81 else self.sign_extended(self.fetch())
            self.registers[target] = self.alu16(operation, self.registers[target], right)
        elif opcode in (0x29, 0x2B):                        # SUB r16, r16
            first, second = self.register_modrm(at)
            target, source = (second, first) if opcode == 0x29 else (first, second)
            self.registers[target] = self.subtract(self.registers[target],
                                                   self.registers[source], 16)
        elif opcode in (0x30, 0x32):                        # XOR r8, r8
            first, second = self.register_modrm(at)
            target, source = (second, first) if opcode == 0x30 else (first, second)
            self.set_reg8(target, self.logic(self.reg8(target) ^ self.reg8(source), 8))
        elif opcode == 0xA9:                                # TEST AX, imm16
            self.logic(self.registers[AX] & self.fetch_word(), 16)
        elif opcode == 0xF7:                                # group 3, r16
            operation, target = self.register_modrm(at)
            if operation == 2:                              # NOT (flags kept)
                self.registers[target] ^= 0xFFFF
            elif operation == 0:                            # TEST r16, imm16
                self.logic(self.registers[target] & self.fetch_word(), 16)
            else:
                raise NotImplementedError("F7 /%d at %04Xh" % (operation, at))
        elif 0x70 <= opcode <= 0x7F:                        # Jcc rel8
            displacement = self.sign_extended(self.fetch())
            if self.condition(opcode, at):
                self.ip = (self.ip + displacement) & 0xFFFF
        elif opcode == 0xEB:                                # JMP rel8
            displacement = self.sign_extended(self.fetch())
            self.ip = (self.ip + displacement) & 0xFFFF
        elif opcode == 0xE9:                                # JMP rel16
            displacement = self.fetch_word()
            self.ip = (self.ip + displacement) & 0xFFFF
        elif opcode == 0xF2 and self.byte(self.ip) == 0xAE:  # REPNE SCASB
            self.fetch()
            self.repne_scasb()
        elif opcode == 0xCD:                                # INT imm8
            number = self.fetch()
            if number != 0x21:
                raise NotImplementedError("INT %02Xh at %04Xh" % (number, at))
            self.dos(at)
        else:
            raise NotImplementedError("opcode %02Xh at %04Xh is not in this 8086 model"
                                      % (opcode, at))

    @staticmethod
    def sign_extended(byte):
        return (byte - 0x100 if byte & 0x80 else byte) & 0xFFFF

    def repne_scasb(self):
        step = -1 if self.flag(DF) else 1
        while self.registers[CX]:
            self.registers[CX] = (self.registers[CX] - 1) & 0xFFFF
            self.subtract(self.registers[AX] & 0xFF, self.byte(self.registers[DI]), 8)
            self.registers[DI] = (self.registers[DI] + step) & 0xFFFF
            if self.flag(ZF):
                break

    def run(self, step_limit=100000):
        """Runs until the program ends or gets to a stop address."""
        for _ in range(step_limit):
            try:
                self.step()
            except Stopped:
                return
        raise AssertionError("still running after %d instructions, at %04Xh"
                             % (step_limit, self.ip))


# --- The tests --------------------------------------------------------------

class ProcessorCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.image = Image(BUILD)

    def start_and_386_addresses(self):
        start = self.image.address(START_SYMBOL, "at the program's first instruction")
        self.assertEqual(start, LOAD_OFFSET, "_start must be the first byte of the .COM image")
        code_386 = self.image.address(
            SYMBOL_386, "at the first instruction after the processor check")
        self.assertGreater(code_386, start)
        return start, code_386

    def run_on(self, model):
        _, code_386 = self.start_and_386_addresses()
        machine = Machine(self.image.com, model, stop_at={code_386})
        machine.run()
        return machine, code_386

    def assert_all_8086(self, instructions, addresses):
        for address in addresses:
            self.assertIn(address, instructions,
                          "%04Xh is not where objdump sees an instruction" % address)
            raw, mnemonic, operands, text = instructions[address]
            reason = why_not_8086(raw, mnemonic, operands)
            self.assertIsNone(reason, "not an 8086 instruction: %s (%s)" % (text, reason))

    def test_code_before_the_check_ends_is_8086_code(self):
        start, code_386 = self.start_and_386_addresses()
        instructions = self.image.instructions(start, code_386)
        self.assertTrue(instructions)
        self.assertEqual(min(instructions), start)
        self.assert_all_8086(instructions, sorted(instructions))

    def test_8086_and_286_get_the_line_and_errorlevel_1(self):
        for model in (I8086, I80286_REAL):
            with self.subTest(processor=model.name):
                machine, code_386 = self.run_on(model)
                if machine.stopped_at is not None:
                    self.fail("the %s got to the 386 code at %04Xh" % (model.name, code_386))
                self.assertEqual(machine.written,
                                 {STANDARD_ERROR: texts.line(texts.start("needs_386"))})
                self.assertEqual(machine.exit_code, 1)

    def test_8086_and_286_run_only_8086_instructions(self):
        # The way out (writing the line, ending the program) may lie after
        # the 386 code; what counts is that each instruction they run is
        # an 8086 one, as objdump reads it too.
        instructions = self.image.instructions(LOAD_OFFSET, LOAD_OFFSET + len(self.image.com))
        for model in (I8086, I80286_REAL):
            with self.subTest(processor=model.name):
                machine, _ = self.run_on(model)
                self.assert_all_8086(instructions, sorted(set(machine.executed)))

    def test_386_gets_to_the_386_code_leaving_flags_as_they_were(self):
        machine, code_386 = self.run_on(I80386_REAL)
        self.assertEqual(machine.stopped_at, code_386,
                         "the 386 did not get to %s" % SYMBOL_386)
        self.assertEqual(machine.written, {})
        self.assertIsNone(machine.exit_code)
        # The check tries out IOPL and NT; DOS's flags must come back.
        self.assertEqual(machine.flags & 0x7000, 0)
        self.assertEqual(machine.registers[SP], 0xFFFE, "the check left words on the stack")


class EmulatorModel(unittest.TestCase):
    """The FLAGS models themselves, so that a mistake in them cannot make
    the processor check look right."""

    def test_flags_bits_12_to_15_per_processor(self):
        cases = [  # model, word written, bits 12-15 read back
            (I8086, 0x0000, 0xF000), (I8086, 0xFFFF, 0xF000),
            (I80286_REAL, 0xFFFF, 0x0000), (I80286_REAL, 0x0000, 0x0000),
            (I80386_REAL, 0xFFFF, 0x7000), (I80386_REAL, 0x7000, 0x7000),
            (I80386_REAL, 0x0000, 0x0000),
        ]
        for model, written, expected in cases:
            with self.subTest(processor=model.name, written=hex(written)):
                self.assertEqual(model.store(written) & 0xF000, expected)

    def test_non_8086_bytes_are_refused(self):
        cases = [  # raw, mnemonic, operands
            (bytes.fromhex("66bcc81f0000"), "mov", "$0x1fc8,%esp"),
            (bytes.fromhex("6a02"), "push", "$0x2"),
            (bytes.fromhex("c1e004"), "shl", "$0x4,%ax"),
            (bytes.fromhex("648b07"), "mov", "%fs:(%bx),%ax"),
            (bytes.fromhex("0fa0"), "push", "%fs"),
            (bytes.fromhex("60"), "pusha", ""),
        ]
        for raw, mnemonic, operands in cases:
            with self.subTest(raw=raw.hex()):
                self.assertIsNotNone(why_not_8086(raw, mnemonic, operands))
        self.assertIsNone(why_not_8086(bytes.fromhex("f2ae"), "repnz", "scas %es:(%di),%al"))

    def test_unknown_opcode_names_its_address(self):
        machine = Machine(bytes.fromhex("fc66bc0000"), I80386_REAL, stop_at=set())
        with self.assertRaisesRegex(NotImplementedError, "66h at 0101h"):
            machine.run()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: processor_check_test.py BUILD_DIR")
    BUILD = pathlib.Path(sys.argv.pop(1)).resolve()
    texts.use(BUILD)
    unittest.main()
