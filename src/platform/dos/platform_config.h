// Constants of the real-mode DOS build.
#ifndef TRANSLIT_DIR_PLATFORM_CONFIG_H
#define TRANSLIT_DIR_PLATFORM_CONFIG_H

namespace platform {

inline constexpr char kProgramName[] = "TRANSDIR";
// The buffers lie in memory that the program gives back while the
// interpreter runs, so they can be large: every DOS call saved counts.
inline constexpr unsigned kListingBufferSize = 8192;
inline constexpr unsigned kOutputBufferSize = 8192;

}  // namespace platform

#endif
