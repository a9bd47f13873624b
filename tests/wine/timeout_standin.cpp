// Wine has no TIMEOUT command; this one waits the seconds it is given, as the build
// script's "TIMEOUT  2" expects. Test-only: copied into the test prefix's system32.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    long seconds = 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == L'/' || argv[i][0] == L'-') {
            if (_wcsicmp(argv[i] + 1, L"t") == 0 && i + 1 < argc) seconds = wcstol(argv[++i], nullptr, 10);
            continue;
        }
        seconds = wcstol(argv[i], nullptr, 10);
    }
    std::printf("Waiting for %ld seconds\n", seconds);
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(seconds > 0 ? seconds : 0) * 1000);
    return 0;
}
