/* A .COM program: one segment for code, data and stack, loaded at offset 0x100 behind the
   program segment prefix, entered at its first byte. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

SECTIONS
{
  zed_psp = 0;
  . = 0x100;
  .text : { KEEP(*(.text.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    zed_init_array_start = .;
    KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array))
    zed_init_array_end = .;
    *(.data .data.*)
  }
  .bss (NOLOAD) : {
    zed_bss_start = .;
    *(.bss .bss.*) *(COMMON)
    zed_bss_end = .;
  }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) *(.ctors) *(.dtors) }
}

/* The stack grows down from the top of the segment. */
ASSERT(zed_bss_end <= 0xE000, "program and data leave too little room for the stack")
