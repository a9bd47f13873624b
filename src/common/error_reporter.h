#pragma once
#include <string>

namespace tarnwick {

// Where the conversion, the transfer worker and the build runner report the
// errors that the Windows tool shows in an ownerless box titled "ERROR".
// The command line prints each one as a line on stderr.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    // `message` is UTF-8 and may hold line breaks.
    virtual void ShowError(const std::string& message) = 0;
};

}  // namespace tarnwick
