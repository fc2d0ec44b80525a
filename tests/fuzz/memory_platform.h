// See memory_platform.cpp.
#ifndef TRANSLIT_DIR_TESTS_FUZZ_MEMORY_PLATFORM_H
#define TRANSLIT_DIR_TESTS_FUZZ_MEMORY_PLATFORM_H

#include <string>

namespace memory_platform {

// The next reads give file from its start; nothing is written yet.
void start(const std::string& file);
// What has been written since start().
const std::string& written();

}  // namespace memory_platform

#endif
