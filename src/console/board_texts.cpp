/*
 * Puts a board's own name into texts written for the CMM2, copying the stretches between matches
 * unchanged.
 */
#include "console/board_texts.h"

#include <cctype>

namespace tarnwick {

std::string BoardShortName(const Board& board) {
    std::string_view title = board.title;
    // "the PicoMite" gives "PicoMite"; a title without this exact lower-case prefix stays whole.
    if (title.starts_with("the ")) title.remove_prefix(4);
    return std::string(title);
}

std::string SaidOfBoard(std::string_view text, const Board& board) {
    constexpr std::string_view kCmm2 = "CMM2";
    const std::string name = BoardShortName(board);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(kCmm2); at != std::string_view::npos; at = text.find(kCmm2, at + 1)) {
        const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
        const bool starts = at == 0 || !wordChar(text[at - 1]);
        const bool ends = at + kCmm2.size() == text.size() || !wordChar(text[at + kCmm2.size()]);
        // "CMM2s" or "MY_CMM2" is skipped; `from` stays put, so the next append copies the skipped
        // text too.
        if (!starts || !ends) continue;
        out.append(text.substr(from, at - from)).append(name);
        from = at + kCmm2.size();
    }
    return out.append(text.substr(from));
}

}  // namespace tarnwick
