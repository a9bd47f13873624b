/*
 * Linker script for CMM2 CSUBs.
 *
 * A CSUB is copied by MMBasic to wherever it finds room, so the code must be
 * position independent and is linked at address 0. Every function's input section
 * is placed on a 4-byte boundary: the CSUB is written in whole 32-bit words, and a
 * function whose size is rounded up to a word must never take in the first bytes of
 * the next one. Data sections are kept apart so that tarnwick can report them:
 * globals, statics and string literals do not travel with a CSUB.
 */
__csub_origin = 0;
ENTRY(__csub_origin)

SECTIONS
{
  .text 0 : SUBALIGN(4)
  {
    *(.text .text.* .gnu.linkonce.t.*)
    *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
    /* Whole words to the end, so that the last function's last word is padding,
       not the first bytes of whatever follows in the file. */
    . = ALIGN(4);
  }
  .rodata : { *(.rodata .rodata.* .gnu.linkonce.r.*) }
  .data : { *(.data .data.* .gnu.linkonce.d.*) }
  .got : { *(.got.plt) *(.got) }
  .bss : { *(.bss .bss.* .gnu.linkonce.b.* COMMON) }

  /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) }
}
