// Start-up of a .COM program: DOS enters at 0x100 with CS = DS = ES = SS = the program segment
// prefix and SP near the top of the segment, which may lie beyond the memory block DOS gave us.
//
// 1. The processor: code that an 8086 runs correctly, up to zed_start_8086_end. An 8086 or 80186
//    reads FLAGS bits 12 to 15 as set whatever was written, a 286 in real mode as clear; a 386
//    lets bits 12 to 14 be set. On an older processor: a message and exit code 1. Its only stack
//    use is one word at a time on the stack DOS gave.
// 2. The memory block: its top, from the prefix, against what the program needs (prefix, image,
//    .bss and zed_stack_bytes of stack, from the linker script). A block under 64 KiB puts SP at
//    its top; a block too small for the program gets a message and exit code 1, before anything
//    above the image is touched.
// 3. Clears .bss, notes the stack's top, runs the static initialisers, then calls
//    zed_dos_start, which never returns.
//
// g++ -m16 code is 32-bit code with size prefixes: every call pushes a 32-bit return address,
// so the calls below are calll, and the upper half of ESP must be zero. None of the routines
// called here takes arguments, so the register-argument convention (-mregparm) plays no part.

// A test build takes every processor for an older one, since DOSBox emulates only a 386 or later.
#ifdef ZED_DOS_FORCE_OLD_CPU
#define ZED_START_IF_386 "    # taken for an older processor\n"
#else
#define ZED_START_IF_386 "    jnz zed_start_386\n"
#endif

asm(R"(
    .pushsection .rodata.start, "a", @progbits
zed_cpu_message:
    .ascii "ZED needs a 386 or later.\r\n"
    .set zed_cpu_message_length, . - zed_cpu_message
# The memory message in three parts: the figure is one digit or two.
zed_memory_prefix:
    .ascii "ZED needs "
    .set zed_memory_prefix_length, . - zed_memory_prefix
    .globl zed_memory_digits
zed_memory_digits:
    .byte zed_need_kib_tens, zed_need_kib_ones
zed_memory_suffix:
    .ascii " KiB of free memory.\r\n"
    .set zed_memory_suffix_length, . - zed_memory_suffix
zed_memory_parts:
    .word zed_memory_prefix, zed_memory_prefix_length
    .word zed_need_kib_text, zed_need_kib_length
    .word zed_memory_suffix, zed_memory_suffix_length
zed_memory_parts_end:
    .popsection

# The top of the main line's stack, for code that starts afresh on it (way_out.cpp).
    .pushsection .bss
    .balign 2
    .globl zed_main_stack_top
zed_main_stack_top:
    .skip 2
    .popsection

    .pushsection .text.start, "ax", @progbits
    .code16
    .globl _start, zed_start_8086_end
_start:
    pushf                       # the flags DOS gave, kept in CX
    popw %cx
    movw %cx, %ax               # bits 12 to 15 cleared: an 8086 or 80186 sets them again
    andw $0x0FFF, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je zed_old_cpu
    movw %cx, %ax               # bits 12 to 15 set: a 286 clears them again
    orw $0xF000, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    pushw %cx                   # the flags as DOS gave them
    popf
    testw $0xF000, %ax
)" ZED_START_IF_386 R"(
zed_old_cpu:
    movw $0x4000, %ax           # write to standard output
    movw $1, %bx
    movw $zed_cpu_message_length, %cx
    movw $zed_cpu_message, %dx
    int $0x21
    movw $0x4C01, %ax           # end with exit code 1
    int $0x21
zed_start_8086_end:

zed_start_386:
    movw %cs, %ax               # BX: the paragraphs of our block, from the prefix's top segment
    movw zed_psp+2, %bx
    subw %ax, %bx
    cmpw $0x1000, %bx           # under 64 KiB: SP to the block's top
    jae 1f
    movw %bx, %ax
    shlw $4, %ax
    movw %ax, %sp
1:  cmpw $zed_need_paragraphs, %bx
    jae 2f
    cld                         # too small: the message, part by part, and exit code 1
    movw $zed_memory_parts, %si
3:  lodsw
    movw %ax, %dx
    lodsw
    movw %ax, %cx
    movw $0x4000, %ax
    movw $1, %bx
    int $0x21
    cmpw $zed_memory_parts_end, %si
    jb 3b
    movw $0x4C01, %ax
    int $0x21

2:  cld
    movzwl %sp, %esp
    movw $zed_bss_start, %di
    movw $zed_bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw %sp, zed_main_stack_top
    movw $zed_init_array_start, %si
1:  cmpw $zed_init_array_end, %si
    jae 2f
    calll *(%si)
    addw $4, %si
    jmp 1b
2:  calll zed_dos_start
3:  hlt
    jmp 3b
    .code16gcc
    .popsection
)");
