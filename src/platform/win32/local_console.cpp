// The local console on Windows: the console's input without line editing, echo or Ctrl-C
// processing and with VT input (keys arrive as the bytes a VT100 terminal sends), its
// output with VT processing, both modes given back on every way out; the stop events
// through a console control handler.
#include <windows.h>
#include <io.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "console/console_platform.h"
#include "platform/win32/system_error.h"
#include "platform/win32/wide.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace tarnwick {

namespace {

// Number of the first stop signal caught, 0 while there is none. The control handler's thread
// writes it and ReadKeys, StopSignal and the StopSignals methods read it, hence the atomic.
std::atomic<int> g_Caught{0};
HANDLE g_StopEvent = nullptr;
// The console modes to give back, kept where the control handler (a thread of its own) finds them.
std::atomic<bool> g_HaveModes{false};
// Plain variables, because g_HaveModes publishes them: they are written before it becomes true and
// read only after it was seen true.
DWORD g_InputMode = 0, g_OutputMode = 0;
bool g_HaveOutputMode = false;

void RestoreModes() {
    if (!g_HaveModes.load()) return;
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_InputMode);
    if (g_HaveOutputMode) SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), g_OutputMode);
}

// Windows calls this on a thread of its own. The first event is recorded and returns TRUE, so the
// program goes on and can end in order; a further one returns FALSE. The modes are given back
// before either answer, since after FALSE no destructor gets to do it.
BOOL WINAPI OnControl(DWORD type) {
    int signal = SIGTERM;  // the window closed, logoff, shutdown
    if (type == CTRL_C_EVENT) signal = SIGINT;
    if (type == CTRL_BREAK_EVENT) signal = SIGBREAK;
    RestoreModes();
    if (g_Caught.load() != 0) return FALSE;  // the second: the default, which ends the program
    // Stored before the event is set, so that a reader woken by the event already finds the signal
    // in StopSignal.
    g_Caught = signal;
    if (g_StopEvent) SetEvent(g_StopEvent);
    return TRUE;
}

bool IsConsole(DWORD which) {
    // GetConsoleMode succeeds only on a console handle, so input or output redirected to a file or
    // pipe gives false.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

class WindowsLocalConsole final : public LocalConsole {
public:
    // Without takeKeys the console modes stay untouched and only the wake event is made. A
    // constructor that throws gets no destructor call, so each failing path closes wake_ itself.
    explicit WindowsLocalConsole(bool takeKeys) : takeKeys_(takeKeys) {
        // Auto-reset: one Interrupt ends one ReadKeys, and one sent before the wait begins is kept
        // for it.
        wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        in_ = GetStdHandle(STD_INPUT_HANDLE);
        out_ = GetStdHandle(STD_OUTPUT_HANDLE);
        if (!takeKeys_) return;
        if (!GetConsoleMode(in_, &g_InputMode)) {
            CloseHandle(wake_);
            throw std::runtime_error("standard input is no console: " + win32::DescribeSystemError(GetLastError()));
        }
        g_HaveOutputMode = GetConsoleMode(out_, &g_OutputMode) != 0;
        g_HaveModes = true;
        // This flag alone replaces the whole mode, which clears processed input too: Ctrl-C then
        // arrives in ReadKeys as character 3, while Ctrl-Break still goes to OnControl.
        if (!SetConsoleMode(in_, ENABLE_VIRTUAL_TERMINAL_INPUT)) {
            // The text is fetched before RestoreModes, whose own system calls may change the last
            // error.
            const std::string why = win32::DescribeSystemError(GetLastError());
            RestoreModes();
            g_HaveModes = false;
            CloseHandle(wake_);
            throw std::runtime_error("the console cannot take VT input: " + why);
        }
        if (g_HaveOutputMode)
            SetConsoleMode(out_, g_OutputMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }

    ~WindowsLocalConsole() override {
        // RestoreModes does nothing once g_HaveModes is false, so the flag is cleared after it.
        RestoreModes();
        g_HaveModes = false;
        CloseHandle(wake_);
    }

    Read ReadKeys(std::string& keys) override {
        for (;;) {
            // The order is the priority: when several are signalled, the lowest index is reported,
            // so a wake or stop comes before waiting keys. g_StopEvent must exist here, as a null
            // handle fails the wait and gives Closed.
            HANDLE handles[3] = {wake_, g_StopEvent, in_};
            const DWORD count = takeKeys_ ? 3 : 2;
            if (g_Caught.load() != 0) return Read::Interrupted;
            const DWORD which = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
            if (which == WAIT_OBJECT_0 || which == WAIT_OBJECT_0 + 1) return Read::Interrupted;
            if (which != WAIT_OBJECT_0 + 2) return Read::Closed;
            INPUT_RECORD records[64];
            DWORD got = 0;
            if (!ReadConsoleInputW(in_, records, 64, &got)) return Read::Closed;
            std::wstring typed;
            for (DWORD i = 0; i < got; ++i) {
                const INPUT_RECORD& r = records[i];
                if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown || r.Event.KeyEvent.uChar.UnicodeChar == 0)
                    continue;  // key releases, mouse, focus and size events
                // A held key may come as one record with a count: 'a' with count 3 adds "aaa". A
                // count of 0 is taken as 1.
                typed.append(r.Event.KeyEvent.wRepeatCount ? r.Event.KeyEvent.wRepeatCount : 1,
                             r.Event.KeyEvent.uChar.UnicodeChar);
            }
            // A batch of nothing but releases or mouse events leaves no text; waiting again keeps
            // Read::Keys from coming with empty keys.
            if (typed.empty()) continue;
            keys = win32::Utf8(typed);
            return Read::Keys;
        }
    }

    bool Show(std::string_view bytes) override {
        while (!bytes.empty()) {
            DWORD written = 0;
            // WriteFile may take only part, so the rest is offered again. Success with 0 bytes
            // counts as failure, or the loop would never end.
            if (!WriteFile(out_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0)
                return false;
            bytes.remove_prefix(written);
        }
        return true;
    }

    void Interrupt() override { SetEvent(wake_); }
    int StopSignal() const override { return g_Caught.load(); }

private:
    bool takeKeys_;
    HANDLE wake_ = nullptr, in_ = nullptr, out_ = nullptr;
};

}  // namespace

namespace platform {

StopSignals::StopSignals() {
    g_Caught = 0;
    // Manual-reset, so it stays signalled for every later wait. It is made before the handler is
    // registered, which may need it at once.
    g_StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

StopSignals::~StopSignals() {
    // Unregistered first, so that no new control event finds a closed handle.
    SetConsoleCtrlHandler(OnControl, FALSE);
    if (g_StopEvent) CloseHandle(g_StopEvent);
    g_StopEvent = nullptr;
}

int StopSignals::Caught() { return g_Caught.load(); }

void StopSignals::Reraise() {
    const int signal = g_Caught.load();
    if (signal == 0) return;
    // ExitProcess goes past the C run-time's own exit, so buffered output is written out here.
    std::fflush(nullptr);
    // The shell convention of 128 plus the signal: SIGINT gives 130, SIGTERM (15) gives 143,
    // SIGBREAK (21) gives 149.
    ExitProcess(signal == SIGINT ? 130u : 128u + static_cast<unsigned>(signal));
}

bool StandardInputIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }
bool StandardOutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

std::unique_ptr<LocalConsole> MakeLocalConsole(bool takeKeys) {
    return std::make_unique<WindowsLocalConsole>(takeKeys);
}

}  // namespace platform

}  // namespace tarnwick
