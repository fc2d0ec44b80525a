#!/usr/bin/env python3
"""Makes the program's message tables from its texts (src/texts/messages.txt).

    make_texts.py TEXTS OUT_DIR

writes into OUT_DIR:
- message_ids.h: driver::message, and the start-up texts as macros;
- message_tables.inc: the packed texts and what messages.cpp needs to find
  and size them, with checks that tie them to the program's enums and
  error codes (included by src/messages.cpp);
- message_catalogue.h: the texts as they are printed, for the C++ tests;
- texts.json: the same for the Python suites.

The packed texts: every text, then every piece, one after the other, each
ending with its last byte marked by the top bit. A piece is a run of bytes
that recurs in the texts, kept once: a byte below kFirstCharacter in a text,
but the blank, is the number of the piece that stands there (pieces may hold
pieces). kFirstCharacter is the lowest character but the blank that the
texts hold, so that the control codes and the printable characters below it
that no text holds are all codes; the place of the blank among the pieces
is an empty one. The pieces are found here, greedily: each round takes the
run whose one copy saves the most bytes, until no run saves any or the
codes run out. An empty text is the one marked byte kEmptyText, so that the
texts after it keep their places.
"""
import json
import pathlib
import re
import sys

BLANK = 0x20             # a character, below which the codes begin
FIRST_CHARACTER = None   # the texts' lowest character but the blank (first_character())
LAST_MARK = 0x80         # the top bit marks a text's last byte
EMPTY_TEXT = LAST_MARK | 0x7F
KINDS = ("start", "message", "result", "cause", "piece")
# The pieces around causes and numbers, after the causes: each gets
# k<Name>Place and k<Name>TextLength.
LINE = re.compile(r'^(\w+)\s+(\S+)\s+"(.*)"\s*$')


def parse(path):
    """The entries of the texts file, kind by kind, in their order: each a
    (name, text) pair; a cause's name is (constant, code)."""
    entries = {kind: [] for kind in KINDS}
    by_name = {}
    for number, line in enumerate(pathlib.Path(path).read_text(encoding="ascii").splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        match = LINE.match(line)
        if match is None or match.group(1) not in KINDS:
            raise SystemExit(f"{path}:{number}: not KIND ID \"TEXT\": {line}")
        kind, name, text = match.groups()
        if text.startswith("@"):
            if text[1:] not in by_name:
                raise SystemExit(f"{path}:{number}: no text {text[1:]} before this line")
            text = by_name[text[1:]]
        if any(not 0x20 <= ord(c) < 0x7F for c in text):
            raise SystemExit(f"{path}:{number}: a text is printable ASCII")
        if kind == "cause":
            constant, _, code = name.partition("=")
            if not code.isdigit() or not 0 < int(code) <= 0xFF:
                raise SystemExit(f"{path}:{number}: a cause is NAME=CODE, CODE 1 to 255")
            name = (constant, int(code))
        else:
            if f"{kind}.{name}" in by_name:
                raise SystemExit(f"{path}:{number}: {kind} {name} given twice")
            by_name[f"{kind}.{name}"] = text
        entries[kind].append((name, text))
    if not entries["piece"]:
        raise SystemExit(f"{path}: no piece")
    return entries


def first_character(texts):
    """The lowest character but the blank in the texts: the bytes below it,
    but the blank, are the pieces' codes."""
    return min(ord(c) for text in texts for c in text if ord(c) != BLANK)


def is_code(token):
    return token < FIRST_CHARACTER and token != BLANK


def texts_in_place_order(entries):
    """The texts that the program packs, in the places it finds them by."""
    return [text for kind in ("message", "result", "cause", "piece") for _, text in entries[kind]]


def occurrences(sequences, length):
    """Every run of `length` tokens in the sequences, with the number of
    copies that do not overlap."""
    counts = {}
    last_end = {}
    for which, sequence in enumerate(sequences):
        for at in range(len(sequence) - length + 1):
            run = tuple(sequence[at:at + length])
            if last_end.get((run, which), -1) > at:
                continue
            last_end[(run, which)] = at + length
            counts[run] = counts.get(run, 0) + 1
    return counts


def replace(sequence, run, code):
    out = []
    at = 0
    while at < len(sequence):
        if tuple(sequence[at:at + len(run)]) == run:
            out.append(code)
            at += len(run)
        else:
            out.append(sequence[at])
            at += 1
    return out


def find_pieces_by(texts, copy_weight, longer_first, order):
    """The texts as tokens (characters, and codes of pieces) and the pieces
    found, each a list of tokens: each round takes the run that saves the
    most, weighed up by copy_weight for each copy (a run of many copies
    leaves more to pieces found later), ties going to the longer or the
    shorter run and then by the order of their bytes (order 1: the
    greatest, -1: the least)."""
    sequences = [[ord(c) for c in text] for text in texts]
    pieces = []
    while len(pieces) < FIRST_CHARACTER:
        if len(pieces) == BLANK:
            # The blank's place: no piece.
            pieces.append([])
            continue
        everything = sequences + pieces
        longest = max(len(s) for s in everything)
        best, best_key = None, None
        for length in range(2, longest + 1):
            for run, copies in occurrences(everything, length).items():
                # Each copy leaves one byte of its run; the piece's own
                # copy costs its bytes.
                saving = copies * (length - 1) - length
                if saving <= 0:
                    continue
                key = (saving + copy_weight * copies, length if longer_first else -length,
                       tuple(order * t for t in run))
                if best_key is None or key > best_key:
                    best, best_key = run, key
        if best is None:
            break
        code = len(pieces)
        sequences = [replace(s, best, code) for s in sequences]
        pieces = [replace(p, best, code) for p in pieces]
        pieces.append(list(best))
    return sequences, pieces


def packed_size(sequences, pieces):
    return sum(len(packed_bytes(s)) for s in sequences + pieces)


def find_pieces(texts):
    """The smallest packing of a few greedy searches (measured on the
    program's texts: each weight wins for some wordings)."""
    tries = [find_pieces_by(texts, weight, longer, order)
             for weight in (0, 0.25, 0.5) for longer in (True, False) for order in (1, -1)]
    return min(tries, key=lambda found: packed_size(*found))


def packed_bytes(sequence):
    if not sequence:
        return [EMPTY_TEXT]
    return sequence[:-1] + [sequence[-1] | LAST_MARK]


def expand(sequence, pieces):
    return "".join(expand(pieces[t], pieces) if is_code(t) else chr(t) for t in sequence)


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def macro_name(name):
    return "TRANSLIT_TEXT_" + name.upper()


HEADER = "// Made by cmake/make_texts.py from src/texts/messages.txt: edit that file.\n"


def write_ids(entries, out):
    names = [name for name, _ in entries["message"]]
    lines = [HEADER, "#ifndef TRANSLIT_DIR_MESSAGE_IDS_H", "#define TRANSLIT_DIR_MESSAGE_IDS_H", "",
             "// The start-up code's texts (src/dos_runtime/runtime.h's hooks)."]
    lines += [f"#define {macro_name(name)} {c_string(text)}" for name, text in entries["start"]]
    lines += ["", "namespace driver {", "", "enum class message : unsigned char {"]
    lines += [f"  {name}," for name in names]
    lines += ["  count  // not a message: how many there are", "};", "", "}  // namespace driver",
              "", "#endif", ""]
    (out / "message_ids.h").write_text("\n".join(lines))


def write_tables(entries, sequences, pieces, out):
    texts = texts_in_place_order(entries)
    messages, results, causes = (entries[k] for k in ("message", "result", "cause"))
    first_result = len(messages)
    first_cause = first_result + len(results)
    writable = first_cause + len(causes)
    longest_report = max(len(text) for _, text in messages + results)
    longest_cause = max(len(text) for _, text in causes)
    lines = [HEADER]
    lines += ["// Where the texts stand, in the order messages, run results, causes,",
              "// pieces around them; then the pieces of the packing.",
              f"constexpr unsigned char kFirstCharacter = 0x{FIRST_CHARACTER:02X};",
              f"constexpr unsigned char kLastMark = 0x{LAST_MARK:02X};",
              f"constexpr unsigned char kEmptyText = 0x{EMPTY_TEXT:02X};",
              f"constexpr unsigned kFirstRunResultPlace = {first_result};",
              f"constexpr unsigned kFirstCausePlace = {first_cause};",
              f"constexpr unsigned kCauseCount = {len(causes)};",
              f"constexpr unsigned kTextCount = {len(texts)};",
              f"constexpr unsigned kPieceCount = {len(pieces)};",
              "// The longest message or run result and the longest cause, for the",
              "// longest line.",
              f"constexpr unsigned kLongestReportText = {longest_report};",
              f"constexpr unsigned kLongestCauseText = {longest_cause};",
              ""]
    for place, (name, text) in enumerate(entries["piece"], writable):
        camel = "".join(part.capitalize() for part in name.split("_"))
        lines += [f"constexpr unsigned k{camel}Place = {place};",
                  f"constexpr unsigned k{camel}TextLength = {len(text)};"]
    lines.append("")
    lines.append("// The texts' order is the enums' order.")
    for place, (name, _) in enumerate(messages):
        lines.append(f"static_assert(static_cast<unsigned>(message::{name}) == {place}, "
                     f"\"message::{name} in its place\");")
    lines.append(f"static_assert(static_cast<unsigned>(message::count) == {len(messages)}, "
                 "\"a text for each message\");")
    for place, (name, _) in enumerate(results):
        lines.append(f"static_assert(static_cast<unsigned>(platform::run_result::{name}) == "
                     f"{place}, \"run_result::{name} in its place\");")
    lines.append(f"static_assert(static_cast<unsigned>(platform::run_result::count) == "
                 f"{len(results)}, \"a text for each run_result\");")
    for (constant, code), _ in causes:
        lines.append(f"static_assert(platform::{constant} == {code}, \"{constant}'s code\");")
    lines += ["", "// The codes of the causes, in the causes' order.",
              "constexpr unsigned char kCauseCodes[kCauseCount] = {"
              + ", ".join(str(code) for (_, code), _ in causes) + "};", ""]
    packed = [packed_bytes(s) for s in sequences + pieces]
    size = packed_size(sequences, pieces)
    lines.append(f"// {sum(len(t) for t in texts)} bytes of text packed into {size}.")
    lines.append(f"constexpr unsigned char kPackedTexts[{size}] = {{")
    shown = texts + [expand(p, pieces) for p in pieces]
    for place, (bytes_, text) in enumerate(zip(packed, shown)):
        what = "piece" if place >= len(texts) else "text"
        number = place - len(texts) if place >= len(texts) else place
        comment = text.replace("*/", "* /")
        lines.append(f"    /* {what} {number}: \"{comment}\" */")
        lines.append("    " + ", ".join(f"0x{b:02X}" for b in bytes_) + ",")
    lines += ["};", ""]
    (out / "message_tables.inc").write_text("\n".join(lines))


def catalogue(entries):
    return {
        "start": dict(entries["start"]),
        "message": dict(entries["message"]),
        "result": dict(entries["result"]),
        "cause": {str(code): text for (_, code), text in entries["cause"]},
        "piece": dict(entries["piece"]),
    }


def write_catalogue_header(entries, out):
    lines = [HEADER, "// The texts as the program prints them, for the tests: the one copy",
             "// they compare with.",
             "#ifndef TRANSLIT_DIR_MESSAGE_CATALOGUE_H", "#define TRANSLIT_DIR_MESSAGE_CATALOGUE_H",
             "", "namespace catalogue {", ""]
    for kind, array in (("message", "kMessages"), ("result", "kResults")):
        lines.append(f"// By {'driver::message' if kind == 'message' else 'platform::run_result'}.")
        lines.append(f"inline constexpr const char* {array}[] = {{")
        lines += [f"    {c_string(text)},  // {name}" for name, text in entries[kind]]
        lines += ["};"]
    lines += ["struct cause {", "  unsigned short code;", "  const char* text;", "};",
              "inline constexpr cause kCauses[] = {"]
    lines += [f"    {{{code}, {c_string(text)}}}," for (_, code), text in entries["cause"]]
    lines += ["};"]
    lines.append("// The pieces, in their order.")
    lines.append("inline constexpr const char* kPieces[] = {"
                 + ", ".join(c_string(text) for _, text in entries["piece"]) + "};")
    for name, text in entries["piece"] + entries["start"]:
        camel = "".join(part.capitalize() for part in name.split("_"))
        lines.append(f"inline constexpr const char k{camel}[] = {c_string(text)};")
    lines += ["", "}  // namespace catalogue", "", "#endif", ""]
    (out / "message_catalogue.h").write_text("\n".join(lines))


def main():
    source, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    entries = parse(source)
    texts = texts_in_place_order(entries)
    global FIRST_CHARACTER
    FIRST_CHARACTER = first_character(texts)
    sequences, pieces = find_pieces(texts)
    for text, sequence in zip(texts, sequences):
        assert expand(sequence, pieces) == text, text
    write_ids(entries, out)
    write_tables(entries, sequences, pieces, out)
    write_catalogue_header(entries, out)
    (out / "texts.json").write_text(json.dumps(catalogue(entries), indent=1) + "\n")


if __name__ == "__main__":
    main()
