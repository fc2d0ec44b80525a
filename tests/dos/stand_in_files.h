// What the DOS test programs share: looks at DOS's memory, files made from
// scratch, and the listing that a stand-in interpreter writes where DIR's
// redirection would.
#ifndef TRANSLIT_DIR_TESTS_DOS_STAND_IN_FILES_H
#define TRANSLIT_DIR_TESTS_DOS_STAND_IN_FILES_H

#include "dos_runtime/int21.h"

namespace stand_in {

// The PSP segment of the program's parent, the one that started it.
dos::word parent_psp_segment();

// The size of the largest free block of memory, in paragraphs.
dos::word largest_free_paragraphs();

// Creates or empties a file; its handle, or platform::kNoHandle.
int create_file(const char* name);

// A file of the given bytes, created or emptied first.
void write_file(const char* name, const unsigned char* data, unsigned size);

// A file holding the number in decimal and CR LF.
void write_number(const char* name, unsigned value);

// The name after the command tail's '>', or an empty name when there is
// none.
void redirect_target(const char* tail, unsigned length, char (&name)[80]);

// Copies LISTING.TXT of the current directory into the file `to`, as DIR's
// redirection would fill it; without LISTING.TXT it creates nothing, like
// a redirection that failed.
void copy_listing(const char* to);

}  // namespace stand_in

#endif
