// Calls into the machine with the stack aligned to 4 bytes only (32-bit Windows).
#include "misaligned_call.h"

#if defined(_WIN32) && defined(__i386__)

// ebp keeps the caller's frame; the stack is aligned down to 16 bytes, then lowered by a
// pad that leaves esp at the asked offset once the arguments are pushed.
asm(R"(
    .text
    .globl _zu_call_misaligned
_zu_call_misaligned:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 12(%ebp), %ecx
    movl 16(%ebp), %esi
    movl 20(%ebp), %edx
    andl $-16, %esp
    movl 24(%ebp), %edi
    leal (%edi,%edx,4), %edi
    negl %edi
    andl $15, %edi
    subl %edi, %esp
1:  testl %edx, %edx
    jz 2f
    decl %edx
    pushl (%esi,%edx,4)
    jmp 1b
2:  movl 8(%ebp), %eax
    call *%eax
    leal -12(%ebp), %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
)");

asm(R"(
    .text
    .globl _zu_entry_offset
_zu_entry_offset:
    movl %esp, %eax
    andl $15, %eax
    ret
)");

#endif
