// The diagnostic log on POSIX: the system's temporary folder, created with care.
#include "serial/serial_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

namespace tarnwick {

namespace {

class PosixDebugDumpHost final : public SerialLogHost {
public:
    std::string ComputerName() override {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0) return "";
        return name;
    }

    // The temporary folder is shared with every user: a name there may already be a
    // symbolic link, a hard link or a FIFO planted by someone else. Refuse to follow a
    // link, and write only into a plain file that we own and that has no other name.
    std::FILE* CreateLogFile(const std::string& utf8Path) override {
        const int fd =
            ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0) return nullptr;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
            ::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return nullptr;
        }
        std::FILE* file = ::fdopen(fd, "wb");
        if (file == nullptr) ::close(fd);
        return file;
    }

    bool IsOwnPlainFile(const std::string& utf8Path) override {
        struct stat st {};
        return ::lstat(utf8Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    }
};

}  // namespace

namespace platform {

std::unique_ptr<SerialLogHost> MakeSerialLogHost() { return std::make_unique<PosixDebugDumpHost>(); }

std::string SerialLogFolder() {
    std::error_code ec;
    std::string folder = std::filesystem::temp_directory_path(ec).string();
    if (ec || folder.empty()) folder = "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace platform

}  // namespace tarnwick
