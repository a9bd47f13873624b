/*
 * Turns the run counts of each instruction address into cycles per function and per source line,
 * and writes them out as tables or as JSON. BuildProfile prices each address with the core model
 * and sums by function, then asks the line lookup once for all the addresses and sums again by
 * line. Both sums go through Hottest, so ProfileText and ProfileJson only format vectors that are
 * already in order. A run made without profiling has empty counts and gives a profile of zeros.
 */
#include "emu/call_profile.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "emu/board_clock.h"

namespace tarnwick::emu {
namespace {

// The map hands the entries over by name and the sort is stable, so entries equal in both cycles
// and instructions stay in name order and the output is the same from run to run.
std::vector<ProfileEntry> Hottest(const std::map<std::string, ProfileEntry>& byName) {
    std::vector<ProfileEntry> entries;
    for (const auto& [name, entry] : byName) entries.push_back(entry);
    std::stable_sort(entries.begin(), entries.end(), [](const ProfileEntry& a, const ProfileEntry& b) {
        return a.cycles != b.cycles ? a.cycles > b.cycles : a.instructions > b.instructions;
    });
    return entries;
}

// A whole of 0 gives 0.0% instead of a division by zero; 1 of 8 gives " 12.5%".
std::string Percent(std::uint64_t part, std::uint64_t whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f%%", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / whole);
    return text;
}

std::string Row(const ProfileEntry& e, const CallProfile& p) {
    char text[64];
    std::snprintf(text, sizeof text, "%14llu %14llu ", static_cast<unsigned long long>(e.instructions),
                  static_cast<unsigned long long>(e.cycles));
    // The name is appended outside the fixed buffer, so a long one is not cut off.
    return std::string(text) + Percent(e.cycles, p.cycles) + "  " + e.name + "\n";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonEntries(const std::vector<ProfileEntry>& entries, const char* key) {
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i)
        out += std::string(i ? ", " : "") + "{\"" + key + "\": " + JsonString(entries[i].name) +
               ", \"instructions\": " + std::to_string(entries[i].instructions) +
               ", \"cycles\": " + std::to_string(entries[i].cycles) + "}";
    return out + "]";
}

}  // namespace

CallProfile BuildProfile(const RunResult& run, const CsubBlock& block, BoardCore core, const SourceLinesOf& lines) {
    CallProfile profile;
    profile.clockHz = ClockHz(core);
    // The halfword at an address of the loaded CSUB, 0 outside it: the caller also asks for the
    // one after an instruction, which may lie past the last word. The lower half of a word comes
    // first in memory, so offset 6 is the upper half of word 1.
    const auto halfword = [&](std::uint32_t address) -> std::uint16_t {
        const std::uint32_t offset = address - run.loadAddress;
        const std::uint32_t word = offset / 4;
        if (address < run.loadAddress || word >= block.words.size()) return 0;
        return static_cast<std::uint16_t>(block.words[word] >> (offset % 4 == 0 ? 0 : 16));
    };
    // A map, so that an address missing from the list reads as 0 branches taken.
    std::map<std::uint32_t, std::uint64_t> taken(run.takenBranches.begin(), run.takenBranches.end());
    std::vector<std::uint32_t> addresses;
    std::vector<std::uint64_t> cycles;
    std::map<std::string, ProfileEntry> functions;
    for (const auto& [address, runs] : run.instructionRuns) {
        // A conditional branch taken costs one cycle more: the pipeline refills.
        const std::uint64_t spent =
            CostOf(core, halfword(address), halfword(address + 2)).cycles * runs + taken[address];
        // These two vectors stay in step with run.instructionRuns: the line loop below uses one
        // index for all three, so no address may be skipped here.
        addresses.push_back(address);
        cycles.push_back(spent);
        profile.instructions += runs;
        profile.cycles += spent;
        // FunctionAt takes a word index, so both halfwords of a word get the same name.
        std::string name = block.FunctionAt((address - run.loadAddress) / 4);
        if (name.empty()) name = "CSUB " + block.name;
        ProfileEntry& f = functions[name];
        f.name = name;
        f.instructions += runs;
        f.cycles += spent;
    }
    profile.functions = Hottest(functions);
    if (lines && !addresses.empty()) {
        const std::vector<std::string> found = lines(addresses);
        std::map<std::string, ProfileEntry> byLine;
        // An answer shorter than the question leaves the remaining addresses without a line.
        for (std::size_t i = 0; i < addresses.size() && i < found.size(); ++i) {
            // Instructions without a known line are left out, so the shares of the lines may add
            // up to less than 100%.
            if (found[i].empty()) continue;
            ProfileEntry& l = byLine[found[i]];
            l.name = found[i];
            l.instructions += run.instructionRuns[i].second;
            l.cycles += cycles[i];
        }
        profile.lines = Hottest(byLine);
    }
    profile.firmwareCalls = run.firmwareCalls;
    // Routines called equally often keep the order in which the run first called them.
    std::stable_sort(profile.firmwareCalls.begin(), profile.firmwareCalls.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return profile;
}

std::string ProfileText(const CallProfile& p, std::size_t maxLines) {
    // 13300 cycles at 133 MHz are 0.0001 s, shown as "100.00 us".
    const double seconds = p.clockHz ? static_cast<double>(p.cycles) / p.clockHz : 0.0;
    char time[32];
    if (seconds < 0.001)
        std::snprintf(time, sizeof time, "%.2f us", seconds * 1e6);
    else if (seconds < 1)
        std::snprintf(time, sizeof time, "%.3f ms", seconds * 1e3);
    else
        std::snprintf(time, sizeof time, "%.3f s", seconds);
    char head[200];
    std::snprintf(head, sizeof head,
                  "profile: %llu instructions, about %llu cycles (%s at %u MHz on the board; the cycles are the "
                  "core model's estimate)\n",
                  static_cast<unsigned long long>(p.instructions), static_cast<unsigned long long>(p.cycles), time,
                  p.clockHz / 1000000);
    std::string out = head;
    const std::string columns = "  instructions         cycles   share\n";
    out += "\nfunctions, the most cycles first:\n" + columns;
    for (const ProfileEntry& f : p.functions) out += Row(f, p);
    if (!p.lines.empty()) {
        // The note appears only when the table is cut: 30 lines with maxLines 20 give "(the first
        // 20 of 30)".
        out += "\nsource lines, the most cycles first" +
               (p.lines.size() > maxLines
                    ? " (the first " + std::to_string(maxLines) + " of " + std::to_string(p.lines.size()) + ")"
                    : std::string()) +
               ":\n" + columns;
        for (std::size_t i = 0; i < p.lines.size() && i < maxLines; ++i) out += Row(p.lines[i], p);
    }
    out += "\nfirmware routines called:";
    if (p.firmwareCalls.empty()) out += " none";
    out += "\n";
    for (const auto& [name, count] : p.firmwareCalls) {
        char row[32];
        std::snprintf(row, sizeof row, "%14llu  ", static_cast<unsigned long long>(count));
        out += row + name + "\n";
    }
    return out;
}

// Unlike the text, this gives all the lines; without line information "lines" is an empty array.
std::string ProfileJson(const CallProfile& p) {
    std::string out = "{\"instructions\": " + std::to_string(p.instructions) +
                      ", \"cycles\": " + std::to_string(p.cycles) + ", \"clock_hz\": " + std::to_string(p.clockHz) +
                      ", \"functions\": " + JsonEntries(p.functions, "function") +
                      ", \"lines\": " + JsonEntries(p.lines, "line") + ", \"firmware_calls\": [";
    for (std::size_t i = 0; i < p.firmwareCalls.size(); ++i)
        out += std::string(i ? ", " : "") + "{\"routine\": " + JsonString(p.firmwareCalls[i].first) +
               ", \"calls\": " + std::to_string(p.firmwareCalls[i].second) + "}";
    return out + "]}\n";
}

}  // namespace tarnwick::emu
