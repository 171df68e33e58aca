// Start-up of a .COM program: DOS enters at 0x100 with CS = DS = ES = SS = the program segment
// prefix and SP near the top of the segment. Clears .bss, runs the static initialisers, then
// calls zed_dos_start, which never returns.
//
// g++ -m16 code is 32-bit code with size prefixes: every call pushes a 32-bit return address,
// so the calls below are calll, and the upper half of ESP must be zero. None of the routines
// called here takes arguments, so the register-argument convention (-mregparm) plays no part.
asm(R"(
    .pushsection .text.start, "ax", @progbits
    .code16
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    movw $zed_bss_start, %di
    movw $zed_bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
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
