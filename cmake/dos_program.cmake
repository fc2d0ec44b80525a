# Real-mode DOS .COM programs, built with the machine's own g++: -m16 code
# runs in real mode on a 386 or later, -march=i386 keeps out SSE and CMOV.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(DOS_RUNTIME_DIR ${CMAKE_SOURCE_DIR}/src/dos_runtime)
set(DOS_PLATFORM_DIR ${CMAKE_SOURCE_DIR}/src/platform/dos)
set(DOS_LINKER_SCRIPT ${DOS_RUNTIME_DIR}/com.ld)

# The freestanding runtime that every DOS program of the project needs:
# start-up, the one INT 21h routine, memory, arguments, and the program's
# own Ctrl-Break and critical-error handlers.
set(DOS_RUNTIME_SOURCES
  ${DOS_RUNTIME_DIR}/crt0.S
  ${DOS_RUNTIME_DIR}/int21.S
  ${DOS_RUNTIME_DIR}/start.cpp
  ${DOS_RUNTIME_DIR}/memory_policy.cpp
  ${DOS_RUNTIME_DIR}/command_tail.cpp
  ${DOS_RUNTIME_DIR}/environment.cpp
  ${DOS_RUNTIME_DIR}/interrupt_handlers.S
  ${DOS_RUNTIME_DIR}/interrupt_handlers.cpp)
# The platform layer that the driver sees, on top of it.
set(DOS_PLATFORM_SOURCES
  ${DOS_PLATFORM_DIR}/dos_failure.cpp
  ${DOS_PLATFORM_DIR}/files.cpp
  ${DOS_PLATFORM_DIR}/file_identity.cpp
  ${DOS_PLATFORM_DIR}/fingerprint.S
  ${DOS_PLATFORM_DIR}/disk_space.cpp
  ${DOS_PLATFORM_DIR}/child_handles.cpp
  ${DOS_PLATFORM_DIR}/run_command.cpp)

set(DOS_CXX_FLAGS
  # -Oz: size before speed even where -Os would not trade it (constants
  # by push and pop, for one); the filter's inner loop stays well inside
  # its speed budget (bench/dos_bench.py). GCC's size estimate of a 16-bit
  # call site still leaves out the operand-size prefixes that make each
  # inlined copy cost more, so a small function called from more than one
  # place is marked [[gnu::noinline]] where one copy measured shorter.
  -m16 -march=i386 -Oz
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-pic -fno-asynchronous-unwind-tables -fno-stack-protector
  # memcpy and its kin are written as loops; keep them loops.
  -fno-tree-loop-distribute-patterns
  # Register arguments and a 4-byte stack alignment: smaller code.
  -mregparm=3 -mpreferred-stack-boundary=2 -fomit-frame-pointer
  # A function pops its own stack arguments, so that no call site of a
  # four-argument call does (the assembly routine with a stack argument,
  # int21_ax_to_dx, says cdecl instead, and int21.h why).
  -mrtd
  # Small structs, such as a DOS call's result, come back in registers.
  -freg-struct-return
  # Arrays aligned as the ABI asks, not to 32 bytes: no padding between
  # the texts and tables.
  -malign-data=abi
  # Global common-subexpression elimination keeps values in registers
  # across blocks, which in 16-bit code costs more prefixed moves and
  # spills than it saves: measured smaller without it.
  -fno-gcse
  # A switch stays compares and jumps rather than becoming a lookup
  # table: with the lookup's range checks and 32-bit loads the table form
  # of TRANSDIR's short switches is the longer one (measured).
  -fno-tree-switch-conversion
  # Shorter live ranges before register allocation mean fewer spills, and
  # no merging of like tails of blocks, whose jumps cost more than the
  # copies in 16-bit code: each measured smaller.
  -flive-range-shrinkage -fno-tree-tail-merge
  # Full redundancy elimination and code hoisting keep values alive across
  # blocks as -fgcse does, for the same cost: smaller without them
  # (bench/README.md).
  -fno-tree-fre -fno-code-hoisting
  # A value live across a call stays in a register that the callee keeps
  # rather than one saved and restored around the call: the one flag of
  # many tried that makes the program smaller yet (bench/README.md).
  -fno-caller-saves)
# No -ffunction-sections -fdata-sections for the program itself: link-time
# optimisation drops what is unused anyway, and one section of each kind
# came out smaller (measured).

# memcpy and its kin, from a library so that a program gets them only when
# the compiler asked for them, each in a section of its own so that it gets
# only those.
add_library(dos_memory STATIC ${DOS_RUNTIME_DIR}/compiler_support.cpp)
target_compile_options(dos_memory PRIVATE ${DOS_CXX_FLAGS} -ffunction-sections
                       ${TRANSLIT_WARNINGS})

# The unpacker that a packed program's file carries (cmake/pack_com.py).
add_library(dos_unpacker OBJECT ${DOS_RUNTIME_DIR}/unpack.S)
target_compile_options(dos_unpacker PRIVATE -m16)

# add_dos_program(NAME SOURCES ... [OUTPUT_DIRECTORY dir] [STACK_SIZE bytes]
#                 [SIZE_BUDGET bytes] [PACKED])
# builds NAME.COM from the sources, the DOS runtime and its platform layer;
# the link fails where the file would be larger than SIZE_BUDGET. PACKED:
# the image as linked is NAME.IMG, and NAME.COM its packed form, which the
# packer holds to SIZE_BUDGET; the start-up code unpacks it (crt0.S).
# A program provides the pieces of the lines that the start-up code prints
# (the dos_program_* hooks of src/dos_runtime/runtime.h): TRANSDIR with its
# messages, the test programs with tests/dos/program_lines.cpp.
# The link makes an ELF image (NAME.elf), so that unused sections can be
# dropped, and objcopy cuts the .COM file out of it.
function(add_dos_program name)
  cmake_parse_arguments(ARG "PACKED" "OUTPUT_DIRECTORY;STACK_SIZE;SIZE_BUDGET" "SOURCES" ${ARGN})
  add_executable(${name} ${DOS_RUNTIME_SOURCES} ${DOS_PLATFORM_SOURCES} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    SUFFIX ".elf"
    LINK_DEPENDS ${DOS_LINKER_SCRIPT})
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  # Before the .COM file is cut: every object that the sources mark
  # LENT_WHILE_CHILD_RUNS must lie in the lent memory and all that they mark
  # RUN_ONCE_BEFORE_CHILD in the run-once part, which g++ does not promise,
  # and no code that runs after EXEC may refer to the run-once part
  # (check_lent.py, which reads the relocations that the link keeps); the
  # runtime's folder and the program's own are read for the marks.
  set(source_dirs ${CMAKE_SOURCE_DIR}/src)
  foreach(source ${ARG_SOURCES})
    get_filename_component(source_dir ${source} DIRECTORY BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(source_dir ${source_dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND source_dirs ${source_dir})
  endforeach()
  list(REMOVE_DUPLICATES source_dirs)
  set(program_file $<TARGET_FILE_DIR:${name}>/${name}.COM)
  if(ARG_PACKED)
    set(image_file $<TARGET_FILE_DIR:${name}>/${name}.IMG)
    set(pack_command
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/pack_com.py --delete-on-failure
              $<TARGET_FILE:${name}> ${image_file} $<TARGET_OBJECTS:dos_unpacker> ${program_file}
              nm=${CMAKE_NM} objcopy=${CMAKE_OBJCOPY})
    add_dependencies(${name} dos_unpacker)
  else()
    set(image_file ${program_file})
    set(pack_command)
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_lent.py --delete-on-failure
            $<TARGET_FILE:${name}> ${source_dirs}
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${image_file}
    ${pack_command}
    VERBATIM)
  # platform.h finds the DOS layer's platform_config.h; every other
  # include names its folder under src.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${DOS_PLATFORM_DIR})
  # Link-time optimisation: the program's small functions live in many
  # files (a DOS call each), and only a whole-program view can inline or
  # drop them. The link compiles again, so it takes the same flags.
  target_compile_options(${name} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${DOS_CXX_FLAGS} -flto ${TRANSLIT_WARNINGS}>
    $<$<COMPILE_LANGUAGE:ASM>:-m16>)
  target_link_libraries(${name} PRIVATE dos_memory)
  # The stack's size and the size budget go before the linker script: ld
  # evaluates the script's DEFINED() where the script stands on the command
  # line, so a --defsym behind it would change the symbol but not the
  # layout or the check.
  set(layout_options)
  if(ARG_STACK_SIZE)
    set(layout_options -Wl,--defsym=STACK_SIZE=${ARG_STACK_SIZE})
  endif()
  if(ARG_SIZE_BUDGET)
    list(APPEND layout_options -Wl,--defsym=SIZE_BUDGET=${ARG_SIZE_BUDGET})
  endif()
  if(ARG_PACKED)
    list(APPEND layout_options -Wl,--defsym=PACKED=1)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS
                 ${CMAKE_SOURCE_DIR}/cmake/pack_com.py ${DOS_RUNTIME_DIR}/unpack.S)
  endif()
  # --emit-relocs keeps every reference between sections in the ELF image
  # for check_lent.py; the .COM file is the same without it.
  target_link_options(${name} PRIVATE
    ${DOS_CXX_FLAGS} -flto -nostdlib -static -no-pie ${layout_options}
    -Wl,-T,${DOS_LINKER_SCRIPT} -Wl,--gc-sections -Wl,-Map,${name}.map
    -Wl,--build-id=none -Wl,--no-warn-rwx-segments -Wl,--emit-relocs)
endfunction()
