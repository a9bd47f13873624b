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

class PosixOutputCapture final : public platform::OutputCapture {
public:
    PosixOutputCapture() {
        FlushAll();
        m_File = std::tmpfile();
        if (!m_File) throw std::runtime_error(std::string("no temporary file: ") + std::strerror(errno));
        m_SavedOut = ::dup(1);
        m_SavedErr = ::dup(2);
        if (m_SavedOut < 0 || m_SavedErr < 0 || ::dup2(::fileno(m_File), 1) < 0 || ::dup2(::fileno(m_File), 2) < 0) {
            const std::string why = std::strerror(errno);
            Restore();
            std::fclose(m_File);
            throw std::runtime_error("output not redirected: " + why);
        }
    }
    ~PosixOutputCapture() override { Finish(); }

    std::string Finish() override {
        if (!m_File) return "";
        FlushAll();
        Restore();
        std::string text;
        std::rewind(m_File);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_File)) > 0;) text.append(buffer, n);
        std::fclose(m_File);
        m_File = nullptr;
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
        if (m_SavedOut >= 0) {
            ::dup2(m_SavedOut, 1);
            ::close(m_SavedOut);
        }
        if (m_SavedErr >= 0) {
            ::dup2(m_SavedErr, 2);
            ::close(m_SavedErr);
        }
        m_SavedOut = m_SavedErr = -1;
    }

    std::FILE* m_File = nullptr;
    int m_SavedOut = -1, m_SavedErr = -1;
};

}  // namespace

namespace platform {

std::unique_ptr<OutputCapture> CaptureStandardOutput() { return std::make_unique<PosixOutputCapture>(); }

}  // namespace platform

}  // namespace tarnwick
