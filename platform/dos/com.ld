/* A .COM program: one segment for code, data and stack, loaded at offset 0x100 behind the
   program segment prefix, entered at its first byte. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

/* The stack the program needs below the top of its memory block: its own deepest call path
   with room to spare for what DOS, the BIOS and interrupt handlers put on it (a test checks
   the path against it). */
zed_stack_bytes = DEFINED(zed_stack_bytes) ? zed_stack_bytes : 0x600;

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

/* The whole block the program needs, prefix included, in paragraphs, and in KiB as the
   start-up's message writes it: two digits, from the second when the first is 0. */
zed_need_paragraphs = (zed_bss_end + zed_stack_bytes + 15) / 16;
zed_need_kib = (zed_need_paragraphs + 63) / 64;
zed_need_kib_tens = zed_need_kib / 10 + 48;
zed_need_kib_ones = zed_need_kib % 10 + 48;
zed_need_kib_text = zed_memory_digits + (zed_need_kib < 10);
zed_need_kib_length = 2 - (zed_need_kib < 10);

ASSERT(zed_need_paragraphs <= 0x1000, "program, data and stack do not fit in one segment")
