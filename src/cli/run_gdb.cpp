#include "cli/run_gdb.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "common/paths.h"
#include "csub/csub_address.h"

namespace tarnwick::cli {

std::unique_ptr<emu::GdbServer> WaitForGdb(const emu::GdbAddress& address, const CsubBlock& block, std::uint32_t load,
                                           std::uint32_t entry, const std::string& basPath) {
    auto server = std::make_unique<emu::GdbServer>(address.host, address.port);
    emu::GdbAddress listening = address;
    listening.port = server->Port();
    std::string elf = ElfBesideCsub(basPath);
    std::optional<std::uint32_t> offset;
    if (!elf.empty()) {
        // The ELF file links the code elsewhere: its symbols move by as much as the entry does.
        const CsubAddress at = LocateInCsub(block, load, entry, elf);
        if (at.linked) offset = entry - *at.linked;
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(elf), ec);
        if (!ec) elf = Utf8FromPath(absolute);
    }
    std::cout << "gdb: waiting on " << address.host << ":" << listening.port << "; in another terminal:\n  "
              << emu::GdbClientLine(elf, offset, listening) << "\n";
    // A JOIN block carries what its function calls, linked on its own: the ELF file of the
    // whole source has those functions at other distances, and gdb would place them wrongly.
    std::string misplaced;
    for (const CsubFunctionMark& mark : block.functions) {
        const std::uint32_t loaded = load + 4 * mark.wordIndex;
        const CsubAddress at = offset ? LocateInCsub(block, load, loaded, elf) : CsubAddress{};
        if (at.linked && loaded - *at.linked != *offset) misplaced += (misplaced.empty() ? "" : ", ") + mark.name;
    }
    if (!misplaced.empty())
        std::cout << "  (the CSUB holds " << misplaced << " elsewhere than " << FilePart(elf)
                  << " does: gdb's lines and breakpoints there are wrong; those of CSUB " << block.name
                  << "'s own function are right)\n";
    if (!offset)
        std::cout << "  (no ELF file the CSUB was made from beside " << basPath
                  << ": gdb sees the instructions without their source)\n";
    std::cout << std::flush;
    server->Accept();
    std::cout << "gdb: connected\n" << std::flush;
    return server;
}

}  // namespace tarnwick::cli
