// Constants of the POSIX host build.
#ifndef TRANSLIT_DIR_PLATFORM_CONFIG_H
#define TRANSLIT_DIR_PLATFORM_CONFIG_H

// A macro too, for messages put together at compile time.
#define TRANSLIT_PROGRAM_NAME "translit_dir"

namespace platform {

inline constexpr char kProgramName[] = TRANSLIT_PROGRAM_NAME;
// Memory is plentiful here; large blocks keep system calls rare.
inline constexpr unsigned kListingBufferSize = 64 * 1024;
inline constexpr unsigned kOutputBufferSize = 64 * 1024;

// The text streams are ordinary objects.
inline constexpr bool kStreamsAtFixedPlaces = false;

}  // namespace platform

// The host holds all its memory all the time.
#define TRANSLIT_GIVEN_BACK_DURING_RUN

#endif
