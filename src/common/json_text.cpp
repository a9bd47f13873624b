/*
 * Builds JSON string literals in one pass over the bytes, copying well-formed UTF-8 whole and
 * re-encoding or escaping what cannot stand as it is.
 */
#include "common/json_text.h"

#include <cstdio>

#include "common/text.h"

namespace tarnwick {

std::string JsonStringOrNull(std::string_view text) { return text.empty() ? "null" : JsonString(text); }

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (const std::size_t n = Utf8CharLength(text.substr(i)); n > 0) {
                out.append(text.substr(i, n));
                i += n;
            } else {
                // A lone byte E9 becomes the two bytes C3 A9; just one byte is consumed, so the
                // next is judged afresh.
                AppendUtf8(out, c);
                ++i;
            }
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

}  // namespace tarnwick
