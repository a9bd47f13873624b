#include "csub/csub_output.h"

#include "common/replace_file.h"

namespace tarnwick {

std::uint64_t DeliverCsubText(const std::string& text, const std::string& path, Clipboard& clipboard) {
    clipboard.SetText(text);
    const ReplaceResult result = ReplaceFileContents(path, text);
    switch (result.status) {
        case ReplaceResult::Status::Replaced: return text.size();
        case ReplaceResult::Status::CannotCreate:
            throw CsubFileError("Cannot create the file " + path + ": " + result.reason);
        case ReplaceResult::Status::CannotWrite: break;
    }
    throw CsubFileError("Cannot write the file " + path + ": " + result.reason);
}

}  // namespace tarnwick
