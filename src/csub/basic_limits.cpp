#include "csub/basic_limits.h"

#include "common/text.h"

namespace tarnwick {
namespace {

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsBasicName(std::string_view name) {
    if (name.empty() || name.size() > kMaxBasicNameLength) return false;
    const auto first = static_cast<unsigned char>(name[0]);
    if (!IsLetter(first) && first != '_') return false;
    for (unsigned char c : name.substr(1))
        if (!IsLetter(c) && !IsDigit(c) && c != '_' && c != '.') return false;
    return true;
}

std::string BasicNameProblem(std::string_view name) {
    if (IsBasicName(name)) return {};
    // Built from a named string: "\"" + Printable(name) makes GCC 12 warn about a
    // memcpy that cannot happen (-Wrestrict, GCC bug 105651).
    std::string quoted = Printable(name);
    return "\"" + quoted + "\" cannot be a CSUB name: MMBasic takes 1 to " + std::to_string(kMaxBasicNameLength) +
           " characters, a letter or \"_\" first, then letters, digits, \"_\" or \".\"";
}

}  // namespace tarnwick
