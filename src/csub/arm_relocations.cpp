/*
 * Maps an ELF relocation type number to its ABI name and its Reach, the way the patched value
 * depends on where things lie. Branch marks Thumb calls and jumps, Relative a value measured from
 * the place itself or from the GOT, Absolute a value taken from an address as such, Got an access
 * through a GOT entry, and ThreadLocal the TLS types. KindOf is the way into the table.
 */
#include "csub/arm_relocations.h"

namespace tarnwick {
namespace {

// The ARM ELF ABI's types that code for an M-profile core can carry. Relative ones
// (branches, PC-relative literals, GOT-relative offsets) move with the code; the rest
// hold or build an address fixed at link time.
constexpr RelocationKind kKinds[] = {
    {2, Reach::Absolute, "R_ARM_ABS32"},
    {3, Reach::Relative, "R_ARM_REL32"},
    {5, Reach::Absolute, "R_ARM_ABS16"},
    {6, Reach::Absolute, "R_ARM_ABS12"},
    {7, Reach::Absolute, "R_ARM_THM_ABS5"},
    {8, Reach::Absolute, "R_ARM_ABS8"},
    {10, Reach::Branch, "R_ARM_THM_CALL"},
    {11, Reach::Relative, "R_ARM_THM_PC8"},
    {17, Reach::ThreadLocal, "R_ARM_TLS_DTPMOD32"},
    {18, Reach::ThreadLocal, "R_ARM_TLS_DTPOFF32"},
    {19, Reach::ThreadLocal, "R_ARM_TLS_TPOFF32"},
    {24, Reach::Relative, "R_ARM_GOTOFF32"},
    {25, Reach::Relative, "R_ARM_BASE_PREL"},
    {26, Reach::Got, "R_ARM_GOT32"},
    {30, Reach::Branch, "R_ARM_THM_JUMP24"},
    {38, Reach::Absolute, "R_ARM_TARGET1"},
    {42, Reach::Relative, "R_ARM_PREL31"},
    {43, Reach::Absolute, "R_ARM_MOVW_ABS_NC"},
    {44, Reach::Absolute, "R_ARM_MOVT_ABS"},
    {47, Reach::Absolute, "R_ARM_THM_MOVW_ABS_NC"},
    {48, Reach::Absolute, "R_ARM_THM_MOVT_ABS"},
    {49, Reach::Relative, "R_ARM_THM_MOVW_PREL_NC"},
    {50, Reach::Relative, "R_ARM_THM_MOVT_PREL"},
    {51, Reach::Branch, "R_ARM_THM_JUMP19"},
    {53, Reach::Relative, "R_ARM_THM_ALU_PREL_11_0"},
    {54, Reach::Relative, "R_ARM_THM_PC12"},
    {55, Reach::Absolute, "R_ARM_ABS32_NOI"},
    {56, Reach::Relative, "R_ARM_REL32_NOI"},
    {95, Reach::Got, "R_ARM_GOT_ABS"},
    {96, Reach::Got, "R_ARM_GOT_PREL"},
    {97, Reach::Got, "R_ARM_GOT_BREL12"},
    {102, Reach::Branch, "R_ARM_THM_JUMP11"},
    {103, Reach::Branch, "R_ARM_THM_JUMP8"},
    {104, Reach::ThreadLocal, "R_ARM_TLS_GD32"},
    {105, Reach::ThreadLocal, "R_ARM_TLS_LDM32"},
    {106, Reach::ThreadLocal, "R_ARM_TLS_LDO32"},
    {107, Reach::ThreadLocal, "R_ARM_TLS_IE32"},
    {108, Reach::ThreadLocal, "R_ARM_TLS_LE32"},
    {131, Reach::Got, "R_ARM_THM_GOT_BREL12"},
    {132, Reach::Absolute, "R_ARM_THM_ALU_ABS_G0_NC"},
    {133, Reach::Absolute, "R_ARM_THM_ALU_ABS_G1_NC"},
    {134, Reach::Absolute, "R_ARM_THM_ALU_ABS_G2_NC"},
    {135, Reach::Absolute, "R_ARM_THM_ALU_ABS_G3_NC"},
};

}  // namespace

// Type 10 gives the R_ARM_THM_CALL row with Reach::Branch; a number the table lacks, such as 4,
// gives nullptr, which the caller must check for before reading the row. Each number stands in the
// table once, so the first hit is the only one. The pointer leads to constant static data and
// stays valid.
const RelocationKind* KindOf(unsigned type) {
    for (const RelocationKind& k : kKinds)
        if (k.type == type) return &k;
    return nullptr;
}

}  // namespace tarnwick
