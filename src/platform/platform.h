// What the driver needs of the machine it runs on. Each platform folder
// (host/ for POSIX, dos/ for real-mode DOS) implements exactly this.
#ifndef TRANSLIT_DIR_PLATFORM_PLATFORM_H
#define TRANSLIT_DIR_PLATFORM_PLATFORM_H

#include "platform_config.h"  // per-platform constants, one in each folder

namespace platform {

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;
inline constexpr int kNoHandle = -1;

// The buffers of the listing stream and of standard output. On DOS they
// lie in memory that the program gives up while the interpreter runs, so
// they hold nothing across run_command().
using listing_buffer = unsigned char[kListingBufferSize];
using output_buffer = unsigned char[kOutputBufferSize];
listing_buffer& listing_stream_buffer();
output_buffer& output_stream_buffer();

// Opens a file by name for reading; kNoHandle when it cannot be opened.
int open_for_reading(const char* name);

// Reads up to size bytes: the count read, 0 at the end of the file, or a
// negative value on a read error.
int read_block(int handle, unsigned char* buffer, unsigned size);

// Writes all size bytes; false when they could not all be written (on DOS a
// short count means the disk is full).
bool write_block(int handle, const unsigned char* data, unsigned size);

void close_file(int handle);

// Deletes a file by name; the outcome is of no interest to the caller.
void delete_file(const char* name);

// The longest command text that the interpreter's command tail can carry:
// 128 bytes less the length byte, the switch character, "c " and the CR.
inline constexpr unsigned kCommandTextLimit = 123;

enum class run_result {
  ran,                    // the interpreter started and ran to its end
  no_interpreter,         // COMSPEC is not set, or empty
  command_too_long,       // the command text is over kCommandTextLimit
  interpreter_not_found,  // COMSPEC names no program
  no_memory,              // no memory for the interpreter or its environment,
                          // or none left for the program after it
  not_started,            // the interpreter could not be started otherwise
  interrupted,            // the interpreter was stopped before its end
};

// Runs the command text through the interpreter that COMSPEC names, as
// "COMSPEC /c command_text", in the current directory, and waits for it.
// The listing command's own success does not reach the result.
run_result run_command(const char* command_text);

}  // namespace platform

#endif
