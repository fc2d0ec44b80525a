// The command that has the interpreter write a listing into CATALOG.TMP.
#ifndef TRANSLIT_DIR_LISTING_COMMAND_H
#define TRANSLIT_DIR_LISTING_COMMAND_H

#include "platform/platform.h"

namespace driver {

inline constexpr char kListCommand[] = "DIR ";
inline constexpr char kRedirectSuffix[] = " > CATALOG.TMP";
// The name that the redirection ends with, so that the program holds it
// once.
inline constexpr const char* kListingFile = kRedirectSuffix + sizeof " > " - 1;

// The argument's two limits, which meet here:
// - the command text holds kCommandCapacity bytes, its zero included, which
//   leaves kArgumentLimit = 181 characters for the argument beside the 18
//   of "DIR " and " > CATALOG.TMP"; build_listing_command() refuses a longer
//   one;
// - but the interpreter gets the text in DOS's command tail, which carries
//   at most platform::kCommandTextLimit = 123 characters of it, and so an
//   argument of at most kLongestRunnableArgument = 105. The runner refuses
//   a longer text as run_result::command_too_long before anything runs,
//   and the program reports that as message::argument_too_long, whose text
//   says 105. An argument of 106 to 181 characters is thus refused by the
//   runner, one over 181 already here, with the same message.
inline constexpr unsigned kCommandCapacity = 200;
inline constexpr unsigned kFixedCharacters = (sizeof kListCommand - 1) + (sizeof kRedirectSuffix - 1);
inline constexpr unsigned kArgumentLimit = kCommandCapacity - 1 - kFixedCharacters;
inline constexpr unsigned kLongestRunnableArgument = platform::kCommandTextLimit - kFixedCharacters;

// Makes "DIR " + argument + " > CATALOG.TMP", the argument copied byte for
// byte. False, with the command text left as it was, when the argument is
// longer than kArgumentLimit.
bool build_listing_command(const char* argument, char (&command_text)[kCommandCapacity]);

// False when the argument holds a control character or one of | < > % ^
// and the backquote: some interpreter would pipe, redirect, expand or split
// the command at it, and DIR would not get the argument as it stands.
bool argument_is_safe(const char* argument);

// The drives that the argument (the one that DIR gets, without the quotes
// that made it one) names, as bits: bit 0 for A:, bit 25 for Z:. A word
// names a drive where it starts with a letter and a colon; words are
// parted by blanks, commas, semicolons and equal signs, as DOS's
// interpreters part a command's words. So "B:", "B:\WORK", "B:*.TXT",
// "B:\WORK /W", "/W B:\WORK" and each path of "A:\X B:\Y" name theirs;
// a switch ("/A:D") starts with its switch character, and names none.
// Every such drive is read before anything runs: a DIR that meets a
// critical error on it never ends under an interpreter that reads its
// Abort, Retry, Fail answer from standard input (NUL while the program
// runs it).
using drive_set = unsigned long;
drive_set drives_named(const char* argument);

}  // namespace driver

#endif
