// Standard output and error into a temporary file on Windows: the C run-time's descriptors
// and the process's standard handles, which the programs the build starts inherit.
#include <windows.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "board/board_platform.h"

namespace tarnwick {

namespace {

class WindowsOutputCapture final : public platform::OutputCapture {
public:
    WindowsOutputCapture() {
        FlushAll();
        if (tmpfile_s(&m_File) != 0 || !m_File) throw std::runtime_error("no temporary file");
        m_OutHandle = GetStdHandle(STD_OUTPUT_HANDLE);
        m_ErrHandle = GetStdHandle(STD_ERROR_HANDLE);
        m_SavedOut = _dup(1);
        m_SavedErr = _dup(2);
        const int fd = _fileno(m_File);
        if (m_SavedOut < 0 || m_SavedErr < 0 || _dup2(fd, 1) != 0 || _dup2(fd, 2) != 0) {
            Restore();
            std::fclose(m_File);
            m_File = nullptr;
            throw std::runtime_error("output not redirected");
        }
        const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
        SetHandleInformation(file, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        SetStdHandle(STD_OUTPUT_HANDLE, file);
        SetStdHandle(STD_ERROR_HANDLE, file);
    }
    ~WindowsOutputCapture() override { Finish(); }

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
            _dup2(m_SavedOut, 1);
            _close(m_SavedOut);
        }
        if (m_SavedErr >= 0) {
            _dup2(m_SavedErr, 2);
            _close(m_SavedErr);
        }
        m_SavedOut = m_SavedErr = -1;
        SetStdHandle(STD_OUTPUT_HANDLE, m_OutHandle);
        SetStdHandle(STD_ERROR_HANDLE, m_ErrHandle);
    }

    std::FILE* m_File = nullptr;
    int m_SavedOut = -1, m_SavedErr = -1;
    HANDLE m_OutHandle = nullptr, m_ErrHandle = nullptr;
};

}  // namespace

namespace platform {

std::unique_ptr<OutputCapture> CaptureStandardOutput() { return std::make_unique<WindowsOutputCapture>(); }

}  // namespace platform

}  // namespace tarnwick
