// Constants of the real-mode DOS build.
#ifndef TRANSLIT_DIR_PLATFORM_CONFIG_H
#define TRANSLIT_DIR_PLATFORM_CONFIG_H

namespace platform {

inline constexpr char kProgramName[] = "TRANSDIR";
// The buffers stay in memory while the interpreter runs, so they are kept
// small: DOS reads whole sectors anyway, and a call per kilobyte costs
// little beside the work on each byte.
inline constexpr unsigned kListingBufferSize = 1024;
inline constexpr unsigned kOutputBufferSize = 1024;

}  // namespace platform

#endif
