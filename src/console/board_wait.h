#pragma once
#include <chrono>
#include <functional>
#include <optional>

#include "console/console_session.h"

namespace tarnwick {

// Waits for a board whose port went away (a reset, a cable pulled) while the local
// console stays as it is: `reopen` is tried at once and then every `interval` on a thread
// of its own, until it returns true. Keys typed meanwhile are dropped, there is no board
// to take them, except Ctrl-], which ends the wait; so do a stop signal, a console that
// goes and the `deadline` (if any) passing. Returns nothing when the board is back
// (reopen succeeded), else how the session ends: Quit, Signalled, ConsoleClosed or
// TimedOut.
std::optional<SessionResult> WaitForBoard(LocalConsole& console, const std::function<bool()>& reopen,
                                          std::chrono::milliseconds interval,
                                          std::optional<std::chrono::steady_clock::time_point> deadline = {});

}  // namespace tarnwick
