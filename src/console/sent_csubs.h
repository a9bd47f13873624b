#pragma once
// What send remembers of each board: the CSUB files it sent there and, when it asked the
// board (send --run --monitor on a PicoMite), where the board put the CSUB. term then
// places a fault line of that board in the CSUB without --csub and --base, and where
// finds the place of a file sent before without --base. Kept in the user's state folder,
// one line a file sent, the newest first.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "console/same_board.h"

namespace tarnwick {

inline constexpr const char* kSentCsubsFileName = "sent-csubs.txt";
// Files remembered, over all boards: the oldest go.
inline constexpr std::size_t kMostSentCsubs = 200;

struct SentCsub {
    std::string board;                  // BoardKey of the board it went to
    std::string csubPath;               // the .bas file sent, absolute
    std::string csubName;               // the CSUB the board was asked about, or ""
    std::optional<std::uint32_t> base;  // where the board said that CSUB lies
};

// The folder of tarnwick's state: $XDG_STATE_HOME/tarnwick, else $HOME/.local/state/tarnwick
// (%LOCALAPPDATA%\tarnwick on Windows), with a trailing separator; "" when the environment
// names none. `env` reads the environment (getenv's answer, "" for none).
std::string StateFolder(const std::function<std::string(const char*)>& env);

// A board as the memory knows it: by its USB serial number, which stays when it comes back
// under another name, else by its port.
std::string BoardKey(const BoardSeen& board);

// The text of the memory with `sent` first, an older line of the same board and file
// dropped, and no more than kMostSentCsubs lines. A line that cannot be written (a control
// character in a name) is left out.
std::string RememberSentCsub(std::string_view memory, const SentCsub& sent);

// What the memory holds, newest first; lines it cannot read are passed over.
std::vector<SentCsub> ReadSentCsubs(std::string_view memory);

// The newest file sent to `board`, and the newest with a base sent as `csubPath` (to any board).
std::optional<SentCsub> LastSentTo(const std::vector<SentCsub>& sent, const std::string& board);
std::optional<SentCsub> LastPlaced(const std::vector<SentCsub>& sent, const std::string& csubPath);

// The memory file in `folder` (StateFolder): read (empty when there is none), and updated
// whole with `sent` (the folder made when it is not there); the error is the system's reason.
std::vector<SentCsub> LoadSentCsubs(const std::string& folder);
Status SaveSentCsub(const std::string& folder, const SentCsub& sent);

}  // namespace tarnwick
