/*
 * Converts between pin levels and the text of a Value Change Dump, in both directions. VcdText
 * declares one wire for each line, then writes the changes in the order given, always in units of
 * 1 ns. ParseVcdInputs goes through a dump once, word by word: declarations fill a map from
 * identifier to pin, times set the current moment, and each 0 or 1 of a known wire becomes an
 * input at that moment. A wire or time scale therefore counts only for what follows it in the
 * text.
 */
#include "emu/vcd_file.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <sstream>
#include <stdexcept>

namespace tarnwick::emu {
namespace {

// Short identifiers from the printable characters, as VCD writers make them.
std::string Identifier(std::size_t n) {
    // The number in base 94 from '!' to '~', lowest digit first, so no two numbers share an
    // identifier: 0 gives "!", 93 gives "~", and 94 gives '!' followed by '"'.
    std::string id;
    do {
        id += static_cast<char>('!' + n % 94);
        n /= 94;
    } while (n > 0);
    return id;
}

// Nanoseconds per unit of a "$timescale" such as "1ns", "10 us" or "1 ps" (0 when it is
// finer than a nanosecond: then units are divided).
struct Scale {
    // A time in the file becomes nanoseconds as time * multiply / divide; for units finer than a
    // nanosecond, divide is above 1.
    std::uint64_t multiply = 1;
    std::uint64_t divide = 1;
};

// Digits and unit are gathered apart, so blanks between them do not matter, and a missing number
// counts as 1. "10 us" gives {10'000, 1} and "100 ps" gives {100, 1'000}.
Scale ParseScale(const std::string& text) {
    std::string digits, unit;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            unit += c;
    }
    const std::uint64_t n = digits.empty() ? 1 : std::stoull(digits);
    const std::map<std::string, Scale> units = {{"s", {1'000'000'000, 1}}, {"ms", {1'000'000, 1}},
                                                {"us", {1'000, 1}},        {"ns", {1, 1}},
                                                {"ps", {1, 1'000}},        {"fs", {1, 1'000'000}}};
    const auto it = units.find(unit);
    if (it == units.end()) throw std::invalid_argument("\"" + text + "\" is no time scale");
    return {it->second.multiply * n, it->second.divide};
}

}  // namespace

// The changes must be in order of time, and each one's gpio must be among gpios: only those have
// an identifier.
std::string VcdText(BoardId board, const std::vector<int>& gpios, const std::vector<PinChange>& changes,
                    std::uint64_t end) {
    std::map<int, std::string> ids;
    std::ostringstream out;
    out << "$version tarnwick run $end\n$timescale 1ns $end\n$scope module " << BoardById(board).name << " $end\n";
    for (const int gpio : gpios) {
        // The right side is evaluated first, so ids.size() does not count the new entry yet: the
        // first line gets number 0, "!".
        ids[gpio] = Identifier(ids.size());
        out << "$var wire 1 " << ids[gpio] << " " << LineName(board, gpio) << " $end\n";
    }
    out << "$upscope $end\n$enddefinitions $end\n";
    // The values at time 0 in a $dumpvars section, then each change after its time.
    out << "#0\n$dumpvars\n";
    std::size_t i = 0;
    for (; i < changes.size() && changes[i].time == 0; ++i) out << changes[i].value << ids[changes[i].gpio] << "\n";
    out << "$end\n";
    std::uint64_t at = 0;
    for (; i < changes.size(); ++i) {
        // Changes at the same moment share one time mark: two at 500 write "#500" once.
        if (changes[i].time != at) out << "#" << changes[i].time << "\n";
        at = changes[i].time;
        out << changes[i].value << ids[changes[i].gpio] << "\n";
    }
    // Skipped when the last change came at the end itself, so that its mark is not repeated.
    if (end > at) out << "#" << end << "\n";
    return out.str();
}

std::vector<PinInput> ParseVcdInputs(BoardId board, const std::string& text, const std::string& file) {
    std::istringstream in(text);
    std::map<std::string, int> gpioOf;  // by identifier
    Scale scale;
    std::uint64_t time = 0;
    std::vector<PinInput> inputs;
    std::string word;
    int line = 1;
    const auto fail = [&](const std::string& why) {
        throw std::invalid_argument(file + ":" + std::to_string(line) + ": " + why);
    };
    // The words of a "$keyword ... $end" section, the keyword already read.
    const auto section = [&]() {
        std::string body, w;
        while (in >> w && w != "$end") body += (body.empty() ? "" : " ") + w;
        // At the end of the text a failed read leaves w as the last word, or empty, so anything
        // but "$end" here means the section was cut off.
        if (w != "$end") fail("a section that never ends ($end missing)");
        return body;
    };
    char c = 0;
    while (in.get(c)) {
        if (c == '\n') {
            ++line;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') continue;
        // The character belongs to the next word, so it goes back before the whole word is read.
        in.unget();
        in >> word;
        if (word == "$var") {
            std::istringstream var(section());
            std::string type, size, id, name;
            // For "$var wire 1 ! GP5 $end" the id is "!" and the name "GP5"; words after the name,
            // such as a bit index, are ignored.
            var >> type >> size >> id >> name;
            if (size != "1") continue;  // a bus is no pin
            try {
                gpioOf[id] = GpioByName(board, name);
            } catch (const std::invalid_argument&) {}  // a wire that is no pin of the board
        } else if (word == "$timescale") {
            try {
                scale = ParseScale(section());
            } catch (const std::invalid_argument& e) {
                fail(e.what());
            }
        } else if (word == "$dumpvars" || word == "$dumpon" || word == "$dumpoff" || word == "$dumpall" ||
                   word == "$end") {
            // These blocks are not taken by section(), so their closing $end arrives here as a
            // word of its own.
            continue;  // the changes inside are read as any others
        } else if (word[0] == '$') {
            section();
        } else if (word[0] == '#') {
            std::uint64_t t = 0;
            const auto [end, error] = std::from_chars(word.data() + 1, word.data() + word.size(), t);
            // The number must fill the whole word: "#" alone, "#12a" and a number too large for 64
            // bits are refused.
            if (word.size() < 2 || error != std::errc() || end != word.data() + word.size())
                fail("\"" + word + "\" is no time");
            // Multiplying before dividing keeps the precision: "#2500" at 100 ps is 250 ns, while
            // "#25" is 2 ns, the rest dropped.
            time = t * scale.multiply / scale.divide;
        } else if (word[0] == '0' || word[0] == '1' || word[0] == 'x' || word[0] == 'X' || word[0] == 'z' ||
                   word[0] == 'Z') {
            // In "1!" the first character is the level and the rest the identifier. Unknown
            // identifiers are passed over, and x and z add no input, as they are no level to give
            // a pin.
            const auto it = gpioOf.find(word.substr(1));
            if (it != gpioOf.end() && (word[0] == '0' || word[0] == '1'))
                inputs.push_back({time, it->second, word[0] == '1'});
        } else if (word[0] == 'b' || word[0] == 'B' || word[0] == 'r' || word[0] == 'R') {
            // The identifier of such a value is a separate word; left in the stream, it would be
            // taken for a change or a time.
            std::string id;
            in >> id;  // a bus or a real value: no pin
        } else if (std::any_of(word.begin(), word.end(), [](char ch) { return ch < 0x20 || ch == 0x7F; })) {
            fail("not a Value Change Dump: it holds binary data");
        } else {
            fail("\"" + word + "\" is no value change");
        }
    }
    // Only a dump without any pin's wire is refused; one that declares pins but never changes them
    // gives an empty list.
    if (gpioOf.empty())
        throw std::invalid_argument(file + ": no wire named after a pin of " + std::string(BoardById(board).title) +
                                    " (" + (board == BoardId::Cmm2 ? "pin5" : "GP5") + ", ...)");
    return inputs;
}

}  // namespace tarnwick::emu
