// Constants of the POSIX host build.
#ifndef TRANSLIT_DIR_PLATFORM_CONFIG_H
#define TRANSLIT_DIR_PLATFORM_CONFIG_H

namespace platform {

inline constexpr char kProgramName[] = "translit_dir";
// Memory is plentiful here; large blocks keep system calls rare.
inline constexpr unsigned kListingBufferSize = 64 * 1024;
inline constexpr unsigned kOutputBufferSize = 64 * 1024;

}  // namespace platform

#endif
