/* Layout of a .COM program: one segment, the PSP below 100h, then code,
   constant data, data, BSS, the stack, and last the memory lent to DOS
   while the program runs another: first the run-once part (code and data
   used only before the child starts), then section .lent. In the file are
   the code and data, and behind them the run-once part, which the start-up
   code moves to its place past the stack; it clears the BSS. Which of it
   the program holds when, the whole image (__image_paragraphs) or up to
   the end of the stack (__held_paragraphs), is memory_policy.h's. */

OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack, measured by bench/stack_depth.py on FreeDOS, MS-DOS 4.00 and
   DOSBox (CTest's stack_depth_* hold the margin below): TRANSDIR's own
   calls, DOS's INT 21h entry, and what runs on this stack when the
   deepest run, a critical error at the program's end, has DOS put the
   parent's INT 24h handler back and the shell's prompt run here; the
   figures, per system and shell, are in bench/README.md. The stack keeps
   414 bytes beyond the deepest use measured for what no test measures:
   other shells' handlers, resident programs on INT 21h, and hardware
   interrupts, which DOS leaves on this stack under STACKS=0,0 (14 to 38
   bytes more from QEMU's BIOS). The DOSBox stand-in suite has a hook take
   those 414 bytes below SP at each of the program's INT 21h calls
   (ERRTO's /W:); a 256-byte stack fails it. */
STACK_SIZE = DEFINED(STACK_SIZE) ? STACK_SIZE : 672;

SECTIONS
{
  . = 0x100;
  .text : {
    /* The head: what the start-up code runs and prints before it unpacks
       a packed program (cmake/pack_com.py), which packs the rest. */
    KEEP(*(.text.crt0))
    KEEP(*(.rodata.crt0))
    __head_end = .;
    *(.text.startup .text.startup.*)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* Constructors would need running at start-up; the program has none. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run on DOS")
  /* The held part of the file ends here; the run-once part is loaded
     behind it. */
  __runonce_load = .;

  . = ALIGN(4);
  __bss_start = .;
  .bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
  . = ALIGN(4);
  __bss_end = .;
  . += STACK_SIZE;
  __stack_top = .;
  __held_paragraphs = (__stack_top + 15) / 16;
  . = ALIGN(16);
  /* The run-once part (RUN_ONCE_BEFORE_CHILD, memory_policy.h): linked
     where it runs, at the start of the lent memory, and loaded at the end
     of the file. Each marked function and object has a section of its own
     (.runonce.FILE.N), which no other section name can clash with. */
  .runonce : AT(__runonce_load) {
    __runonce_start = .;
    *(.runonce.*)
    __runonce_end = .;
  }
  __runonce_size = SIZEOF(.runonce);
  /* Past the stack and beyond the loaded bytes: the start-up code moves
     the part upwards, from its end down. */
  ASSERT(__runonce_start >= __runonce_load, "the run-once part is moved upwards")
  /* The file ends here. A program given a size budget (add_dos_program's
     SIZE_BUDGET, which defines the symbol) may not grow past it; the
     others may fill their segment. A packed program's file is the packed
     one, which the packer holds to the budget (PACKED, defined by
     add_dos_program). */
  __file_end = __runonce_load + __runonce_size;
  SIZE_BUDGET = DEFINED(SIZE_BUDGET) ? SIZE_BUDGET : 0xFF00;
  ASSERT(DEFINED(PACKED) || __file_end - 0x100 <= SIZE_BUDGET,
         "the program has grown past its size budget (SIZE_BUDGET in CMakeLists.txt)")

  .lent (NOLOAD) : { *(.lent) }
  __image_end = .;
  __image_paragraphs = (__image_end + 15) / 16;
  ASSERT(__image_end <= 0xFFF0, "the program does not fit its segment")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}

/* The PSP, whose fields runtime.h declares, at the start of the segment. */
dos_psp = 0;
