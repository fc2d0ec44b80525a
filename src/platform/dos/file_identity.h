// What tells one open file from another, for the listing file: whether a
// CATALOG.TMP from before is in the way of the interpreter's redirection (a
// device, or the program's own standard output, which it would delete
// while the shell holds it), and whether the one there after the run is
// still that file from before, or any file written before the run
// (platform::open_listing_of_this_run()).
#ifndef TRANSLIT_DIR_PLATFORM_DOS_FILE_IDENTITY_H
#define TRANSLIT_DIR_PLATFORM_DOS_FILE_IDENTITY_H

#include "platform/platform.h"

namespace platform {

// handle: the name, opened for reading. kIsDevice, kIsStandardOutput (it
// is, or by the signs may be, standard output), DOS's code where the file's
// last byte, which the signs need, could not be read, or 0. Moves the
// handle's position, and keeps what identifies the file for
// open_listing_of_this_run().
error_code in_the_way_of_the_redirection(int handle);

// made: the file that the writability check made in the current directory.
// Where its time serves (not on a network drive), keeps its date and time,
// which a listing written afterwards does not precede, for
// open_listing_of_this_run(); closes it.
void close_noting_time_of_the_check(int made);

}  // namespace platform

#endif
