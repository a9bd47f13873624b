// Standard output and error into a temporary file: the descriptors themselves, so that
// the compiler and linker that the build starts write there too.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "console/console_platform.h"

namespace tarnwick {

namespace {

// Captures from construction until Finish. The destructor calls Finish too, so the real output
// comes back even when nobody asks for the text, which is then dropped.
class PosixOutputCapture final : public platform::OutputCapture {
public:
    PosixOutputCapture() {
        // Text still buffered from before belongs to the old output; unflushed, it would end up in
        // the file.
        FlushAll();
        file_ = std::tmpfile();
        if (!file_) throw std::runtime_error(std::string("no temporary file: ") + std::strerror(errno));
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        // Both descriptors share the one open file and its position, so output and errors stand in
        // the order they were written and do not overwrite each other.
        if (savedOut_ < 0 || savedErr_ < 0 || ::dup2(::fileno(file_), 1) < 0 || ::dup2(::fileno(file_), 2) < 0) {
            const std::string why = std::strerror(errno);
            Restore();
            std::fclose(file_);
            throw std::runtime_error("output not redirected: " + why);
        }
    }
    ~PosixOutputCapture() override { Finish(); }

    std::string Finish() override {
        // A null file_ marks a finished capture; a second Finish returns an empty string.
        if (!file_) return "";
        // Must come before Restore, or the last buffered text would go to the real output.
        FlushAll();
        Restore();
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }

private:
    static void FlushAll() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }
    void Restore() {
        if (savedOut_ >= 0) {
            ::dup2(savedOut_, 1);
            ::close(savedOut_);
        }
        if (savedErr_ >= 0) {
            ::dup2(savedErr_, 2);
            ::close(savedErr_);
        }
        savedOut_ = savedErr_ = -1;
    }

    std::FILE* file_ = nullptr;
    int savedOut_ = -1, savedErr_ = -1;
};

}  // namespace

namespace platform {

std::unique_ptr<OutputCapture> CaptureStandardOutput() { return std::make_unique<PosixOutputCapture>(); }

}  // namespace platform

}  // namespace tarnwick
