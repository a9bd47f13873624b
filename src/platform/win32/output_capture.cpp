// Standard output and error into a temporary file on Windows: the C run-time's descriptors
// and the process's standard handles, which the programs the build starts inherit.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "console/console_platform.h"

namespace tarnwick {

namespace {

// Redirects on construction and collects in Finish; the destructor calls Finish too, so the
// redirection also ends when nobody asks for the text.
class WindowsOutputCapture final : public platform::OutputCapture {
public:
    WindowsOutputCapture() {
        // Text still buffered belongs to the old output and must leave before descriptors 1 and 2
        // change.
        FlushAll();
        file_ = OpenTemporaryFile();
        outHandle_ = GetStdHandle(STD_OUTPUT_HANDLE);
        errHandle_ = GetStdHandle(STD_ERROR_HANDLE);
        savedOut_ = _dup(1);
        savedErr_ = _dup(2);
        const int fd = _fileno(file_);
        // _dup2 returns 0 on success. If only the first redirection worked, Restore still puts
        // both saved descriptors back.
        if (savedOut_ < 0 || savedErr_ < 0 || _dup2(fd, 1) != 0 || _dup2(fd, 2) != 0) {
            Restore();
            std::fclose(file_);
            file_ = nullptr;
            throw std::runtime_error("output not redirected");
        }
        const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
        // CreateFileW without security attributes gives a handle that child processes do not
        // inherit, so the flag is added here. The handle still belongs to file_.
        SetHandleInformation(file, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        SetStdHandle(STD_OUTPUT_HANDLE, file);
        SetStdHandle(STD_ERROR_HANDLE, file);
    }
    ~WindowsOutputCapture() override { Finish(); }

    std::string Finish() override {
        // A null file_ means the text was already collected, so a second call, such as the
        // destructor's, returns an empty string.
        if (!file_) return "";
        // Flushed while 1 and 2 still lead to the file; after Restore the buffered rest would go
        // to the real output instead.
        FlushAll();
        Restore();
        std::string text;
        // The duplicated descriptors share one file position, which stands after the last write,
        // so reading has to start over from the beginning.
        std::rewind(file_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
        std::fclose(file_);
        file_ = nullptr;
        return text;
    }

private:
    // In the user's temporary folder (the C run-time's tmpfile uses the root of the drive,
    // which a user without administrator rights may not write), gone once it is closed.
    static std::FILE* OpenTemporaryFile() {
        wchar_t folder[MAX_PATH + 1];
        wchar_t path[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
        // GetTempPathW returns 0 on failure and the needed size when the buffer is too short.
        // GetTempFileNameW with 0 picks an unused name and creates the empty file, which is why
        // CREATE_ALWAYS below meets an existing one.
        if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"twk", 0, path) == 0)
            throw std::runtime_error("no temporary file for the build's output");
        const HANDLE handle =
            CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // Delete-on-close applies only to a handle that was opened, so the empty file is
            // removed by hand.
            DeleteFileW(path);
            throw std::runtime_error("the temporary file for the build's output cannot be opened");
        }
        // Ownership moves up with each step: the descriptor takes over the handle, then the stream
        // takes over the descriptor. A failure therefore closes just the outermost owner, and
        // fclose later releases all three.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            throw std::runtime_error("the temporary file for the build's output cannot be opened");
        }
        std::FILE* file = _fdopen(fd, "w+b");
        if (!file) {
            _close(fd);
            throw std::runtime_error("the temporary file for the build's output cannot be opened");
        }
        return file;
    }
    static void FlushAll() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }
    void Restore() {
        if (savedOut_ >= 0) {
            _dup2(savedOut_, 1);
            _close(savedOut_);
        }
        if (savedErr_ >= 0) {
            _dup2(savedErr_, 2);
            _close(savedErr_);
        }
        // -1 marks a descriptor as not held, so it cannot be closed twice.
        savedOut_ = savedErr_ = -1;
        SetStdHandle(STD_OUTPUT_HANDLE, outHandle_);
        SetStdHandle(STD_ERROR_HANDLE, errHandle_);
    }

    std::FILE* file_ = nullptr;
    int savedOut_ = -1, savedErr_ = -1;
    HANDLE outHandle_ = nullptr, errHandle_ = nullptr;
};

}  // namespace

namespace platform {

std::unique_ptr<OutputCapture> CaptureStandardOutput() { return std::make_unique<WindowsOutputCapture>(); }

}  // namespace platform

}  // namespace tarnwick
