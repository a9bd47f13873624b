#include "csub/csub_check.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "common/paths.h"
#include "csub/branch_check.h"
#include "csub/elf_text.h"

namespace tarnwick {
namespace {

void CheckDataSections(const CElfToCsub& c, std::vector<std::string>& warnings) {
    if (c.m_Ehdr.e_shstrndx >= c.m_Shdrs.size()) return;
    std::ifstream file(PathFromUtf8(c.m_ElfPath), std::ios::in | std::ios::binary);
    if (!file) return;
    const std::uint32_t names = c.m_Shdrs[c.m_Ehdr.e_shstrndx].sh_offset;
    static const char* const kDataSections[] = {".data", ".bss", ".got", ".rodata"};
    for (const Elf32_Shdr& s : c.m_Shdrs) {
        if (s.sh_size == 0 || !(s.sh_flags & SHF_ALLOC)) continue;
        const std::string name = ReadZeroTerminated(file, std::uint64_t{names} + s.sh_name);
        for (const char* data : kDataSections) {
            const std::string prefix = data;
            if (name == prefix || name.rfind(prefix + ".", 0) == 0) {
                warnings.push_back("warning: section " + name + " holds " + std::to_string(s.sh_size) +
                                   " bytes: globals, statics and string literals are not part of a "
                                   "CSUB, which the CMM2 copies to an unknown address");
                break;
            }
        }
    }
}

void CheckGaps(const CElfToCsub& c, std::vector<std::string>& warnings) {
    if (c.m_Mode != kModeMerge) return;
    std::vector<WrittenFunction> funcs = c.m_Written;
    std::stable_sort(funcs.begin(), funcs.end(),
                     [](const WrittenFunction& a, const WrittenFunction& b) { return a.address < b.address; });
    std::uint32_t coveredTo = 0;
    for (std::size_t i = 0; i < funcs.size(); ++i) {
        const WrittenFunction& f = funcs[i];
        if (i > 0 && f.address > coveredTo) {
            warnings.push_back("warning: " + std::to_string(f.address - coveredTo) + " bytes of the code section at " +
                               HexAddress(coveredTo) + " (between " + funcs[i - 1].name + " and " + f.name +
                               ") are in no written function: the CSUB does not hold them, and " +
                               f.name + " does not sit at its linked offset");
        }
        coveredTo = std::max(coveredTo, f.address + f.byteCount);
    }
}

}  // namespace

std::vector<std::string> CheckCsub(const CElfToCsub& conversion) {
    std::vector<std::string> warnings;
    CheckDataSections(conversion, warnings);
    CheckGaps(conversion, warnings);
    CheckBranches(conversion, warnings);
    return warnings;
}

}  // namespace tarnwick
