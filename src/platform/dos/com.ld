/* Layout of a .COM program: one segment, the PSP below 100h, then code,
   constant data, data, BSS and the stack. Only code and data are in the
   file; the start-up code clears the BSS and keeps no memory past the stack. */

OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = DEFINED(STACK_SIZE) ? STACK_SIZE : 3072;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.crt0))
    *(.text.startup .text.startup.*)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* Constructors would need running at start-up; the program has none. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run on DOS")

  . = ALIGN(4);
  __bss_start = .;
  .bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
  . = ALIGN(4);
  __bss_end = .;
  . += STACK_SIZE;
  __stack_top = .;
  __image_end = .;
  __image_paragraphs = (__image_end + 15) / 16;
  ASSERT(__image_end <= 0xFFF0, "the program does not fit its segment")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}

/* Fields of the PSP that the runtime reads. */
dos_psp_environment = 0x2C;
dos_psp_tail_length = 0x80;
dos_psp_tail_text = 0x81;
