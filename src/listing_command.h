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

inline constexpr unsigned kCommandCapacity = 200;
// What is left of the command text for the argument: 181 characters.
inline constexpr unsigned kArgumentLimit =
    kCommandCapacity - 1 - (sizeof kListCommand - 1) - (sizeof kRedirectSuffix - 1);

// The longest argument that the interpreter's command tail can carry: 105
// characters.
inline constexpr unsigned kLongestRunnableArgument =
    platform::kCommandTextLimit - (sizeof kListCommand - 1) - (sizeof kRedirectSuffix - 1);

// Makes "DIR " + argument + " > CATALOG.TMP", the argument copied byte for
// byte. False, with the command text left as it was, when the argument is
// longer than kArgumentLimit.
bool build_listing_command(const char* argument, char (&command_text)[kCommandCapacity]);

// False when the argument holds a control character or one of | < > % ^
// and the backquote: some interpreter would pipe, redirect, expand or split
// the command at it, and DIR would not get the argument as it stands.
bool argument_is_safe(const char* argument);

}  // namespace driver

#endif
