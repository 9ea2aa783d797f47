/* The application module's FFmpeg functions (deferred_functions.h), x86-64 System V.
   Each stub jumps through its own pointer; while the pointer is still empty it
   passes the pointer's address to velunar_deferred_bind, which loads FFmpeg's
   libraries once (every pointer is set then) and returns the function, which the
   stub enters with the caller's arguments as they came: the argument registers
   (with %al, the vector-register count of variadic calls) are kept across the
   loading, and the arguments on the stack are not touched. */

#define DEFERRED_LIBRARY(library, file)
#define DEFERRED_FUNCTION(library, name) velunar_deferred_stub name

    .macro velunar_deferred_stub name
    .section .bss.velunar_deferred_pointers,"aw",@nobits
    .p2align 3
    .globl velunar_deferred_pointer_\name
    .hidden velunar_deferred_pointer_\name
velunar_deferred_pointer_\name:
    .zero 8
    .text
    .p2align 4
    .globl \name
    .hidden \name
    .type \name, @function
\name:
    movq velunar_deferred_pointer_\name(%rip), %r11
    testq %r11, %r11
    jz 1f
    jmp *%r11
1:  leaq velunar_deferred_pointer_\name(%rip), %r11
    jmp velunar_deferred_first_call
    .size \name, .-\name
    .endm

    .text
    .p2align 4
    .type velunar_deferred_first_call, @function
velunar_deferred_first_call:
    /* On entry %rsp is 8 past a multiple of 16 (the caller's return address): seven
       pushes and 128 bytes leave it aligned for the call. */
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    subq $128, %rsp
    movdqa %xmm0, 0(%rsp)
    movdqa %xmm1, 16(%rsp)
    movdqa %xmm2, 32(%rsp)
    movdqa %xmm3, 48(%rsp)
    movdqa %xmm4, 64(%rsp)
    movdqa %xmm5, 80(%rsp)
    movdqa %xmm6, 96(%rsp)
    movdqa %xmm7, 112(%rsp)
    movq %r11, %rdi
    call velunar_deferred_bind
    movq %rax, %r11
    movdqa 0(%rsp), %xmm0
    movdqa 16(%rsp), %xmm1
    movdqa 32(%rsp), %xmm2
    movdqa 48(%rsp), %xmm3
    movdqa 64(%rsp), %xmm4
    movdqa 80(%rsp), %xmm5
    movdqa 96(%rsp), %xmm6
    movdqa 112(%rsp), %xmm7
    addq $128, %rsp
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    jmp *%r11
    .size velunar_deferred_first_call, .-velunar_deferred_first_call

#include "app/startup/deferred_functions.h"

    .section .note.GNU-stack,"",@progbits
