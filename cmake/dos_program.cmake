# Real-mode DOS .COM programs, built with the machine's own g++: -m16 code
# runs in real mode on a 386 or later, -march=i386 keeps out SSE and CMOV.

set(DOS_RUNTIME_DIR ${CMAKE_SOURCE_DIR}/src/platform/dos)
set(DOS_LINKER_SCRIPT ${DOS_RUNTIME_DIR}/com.ld)

# Start-up, INT 21h, arguments, environment and the memory functions: what
# every DOS program of the project needs.
set(DOS_RUNTIME_CORE_SOURCES
  ${DOS_RUNTIME_DIR}/crt0.S
  ${DOS_RUNTIME_DIR}/dos_call.S
  ${DOS_RUNTIME_DIR}/start.cpp
  ${DOS_RUNTIME_DIR}/command_tail.cpp
  ${DOS_RUNTIME_DIR}/environment.cpp
  ${DOS_RUNTIME_DIR}/memory.cpp)
# The platform interface of the driver on top of it.
set(DOS_PLATFORM_SOURCES
  ${DOS_RUNTIME_DIR}/files.cpp
  ${DOS_RUNTIME_DIR}/run_command.cpp)

set(DOS_CXX_FLAGS
  -m16 -march=i386 -Os
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-pic -fno-asynchronous-unwind-tables -fno-stack-protector
  # memcpy and its kin are written as loops; keep them loops.
  -fno-tree-loop-distribute-patterns
  # Register arguments and a 4-byte stack alignment: smaller code.
  -mregparm=3 -mpreferred-stack-boundary=2
  -ffunction-sections -fdata-sections)

# add_dos_program(NAME SOURCES ... [OUTPUT_DIRECTORY dir] [STACK_SIZE bytes])
# builds NAME.COM from the sources, the DOS runtime and its platform layer.
function(add_dos_program name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY;STACK_SIZE" "SOURCES" ${ARGN})
  add_executable(${name} ${DOS_RUNTIME_CORE_SOURCES} ${DOS_PLATFORM_SOURCES} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    SUFFIX ".COM"
    LINK_DEPENDS ${DOS_LINKER_SCRIPT})
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${DOS_RUNTIME_DIR})
  target_compile_options(${name} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${DOS_CXX_FLAGS} ${TRANSLIT_WARNINGS}>
    $<$<COMPILE_LANGUAGE:ASM>:-m16>)
  target_link_options(${name} PRIVATE
    -m16 -nostdlib -static -no-pie
    -Wl,-T,${DOS_LINKER_SCRIPT} -Wl,--gc-sections -Wl,-Map,${name}.map)
  if(ARG_STACK_SIZE)
    target_link_options(${name} PRIVATE -Wl,--defsym=STACK_SIZE=${ARG_STACK_SIZE})
  endif()
endfunction()
