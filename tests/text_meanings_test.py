#!/usr/bin/env python3
"""What the program's texts mean, held against the catalogue that the
build makes of src/texts/messages.txt (BUILD/texts/texts.json).

Every suite takes its expected lines from that same catalogue, so a text
put under the wrong code or result (the words of "path not found" given
to cause 2, say) would move every expectation with it and pass. This
table is the tests' own: for each cause and result whose meaning a user
acts on, the words that it must hold and those of its neighbours that it
must not. Keywords, not copies: the texts may be reworded freely as long
as each keeps its meaning.

Usage: python3 -m tests.text_meanings_test BUILD_DIR
"""
import json
import pathlib
import re
import sys
import unittest

BUILD = None

# DOS's code: (words the text must hold, words it must not).
CAUSES = {
    2: (["file", "not found"], ["path"]),
    3: (["path", "not found"], ["file"]),
    4: (["too many", "open files"], []),
    5: (["denied"], []),
    8: (["memory"], []),
    15: (["invalid", "drive"], ["ready"]),
    19: (["write-protect"], ["ready", "full"]),
    21: (["not ready"], ["protect"]),
    26: (["unknown", "media"], []),
    31: (["general failure"], ["ready"]),
    32: (["sharing"], []),
    39: (["disk", "full"], ["director"]),
    82: (["director", "full"], ["disk"]),
    255: (["device"], []),
}
# How the interpreter's run ended (platform::run_result), and the driver's
# own messages that name a way of ending.
RESULTS = {
    "stopped_by_break": (["Ctrl-C"], ["critical"]),
    "stopped_at_critical_error": (["critical error"], ["Ctrl-C", "Ctrl-Break"]),
    "stayed_resident": (["resident"], ["Ctrl-C", "critical"]),
    "not_started": (["cannot start", "COMSPEC"], []),
    "no_interpreter": (["COMSPEC", "not set"], []),
    "no_memory_after": (["memory", "after"], []),
}
MESSAGES = {
    "stopped_by_break": (["Ctrl-C"], ["critical"]),
    "disk_filled": (["disk", "incomplete"], []),
    "made_no_listing": (["no listing"], []),
    "standard_output_is_listing_file": (["standard output", "CATALOG.TMP"], []),
    "cannot_read_drive": (["cannot read", "drive"], ["CATALOG.TMP"]),
}
STARTS = {
    "needs_386": (["80386"], []),
    "old_dos": (["DOS 3.1"], []),
    "no_memory": (["memory"], []),
}


def holds(text, words):
    """Whether text holds the words, in any case, as words or their start."""
    return re.search(r"\b" + re.escape(words.lower()), text.lower()) is not None


class TextMeanings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.catalogue = json.loads((BUILD / "texts" / "texts.json").read_text())

    def check(self, kind, table, key=str):
        texts = self.catalogue[kind]
        for name, (wanted, unwanted) in table.items():
            with self.subTest(f"{kind} {name}"):
                self.assertIn(key(name), texts, "not in the catalogue")
                text = texts[key(name)]
                for words in wanted:
                    self.assertTrue(holds(text, words), f"{text!r} does not say {words!r}")
                for words in unwanted:
                    self.assertFalse(holds(text, words), f"{text!r} says {words!r}")

    def test_each_cause_says_what_dos_meant_by_its_code(self):
        self.check("cause", CAUSES)

    def test_each_way_of_ending_is_named_as_it_is(self):
        self.check("result", RESULTS)
        self.check("message", MESSAGES)

    def test_start_up_refusals_name_their_need(self):
        self.check("start", STARTS)

    def test_a_code_without_words_is_given_as_a_dos_error_number(self):
        self.assertTrue(holds(self.catalogue["piece"]["dos_error"], "DOS error"))


if __name__ == "__main__":
    BUILD = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main(verbosity=2)
