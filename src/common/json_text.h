#pragma once
#include <string>
#include <string_view>

namespace tarnwick {

// `text` as a JSON string, quotes included. Bytes that are not UTF-8 (a board's file
// names are 8-bit text) are taken as Latin-1, so that the document is always valid.
std::string JsonString(std::string_view text);

// JsonString, or null for empty text (a field the system or the board did not tell).
std::string JsonStringOrNull(std::string_view text);

}  // namespace tarnwick
