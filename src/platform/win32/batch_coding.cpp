/*
 * Supplies the two conversions a batch file needs: text into the OEM code page, and a folder's
 * short name. Both signal "not possible" through their result, nullopt for the text and "" for the
 * folder. The temporary folder is found here too.
 */
#include "platform/win32/batch_coding.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace tarnwick::win32 {
namespace {

std::optional<std::string> ToConsoleCodePage(std::string_view utf8) {
    const std::wstring wide = Wide(utf8);
    if (wide.empty()) return std::string();
    const UINT codePage = GetOEMCP();
    // No best fit: "ö" must not quietly become "o", which names another folder.
    const DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      &usedDefault);
    // usedDefault is set when a character has no equivalent in the code page; the whole text is
    // then refused rather than written with a substitute.
    if (n <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        &usedDefault);
    if (usedDefault) return std::nullopt;
    return out;
}

std::string ShortFolder(const std::string& folder) {
    const std::wstring wide = Wide(folder);
    const DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (n == 0) return "";
    std::wstring shortName(n, L'\0');
    const DWORD written = GetShortPathNameW(wide.c_str(), shortName.data(), n);
    // The first call counts the terminating NUL and a successful second one does not: "C:\Work"
    // gives n = 8, then written = 7. A result of n or more means the name grew in between.
    if (written == 0 || written >= n) return "";
    shortName.resize(written);
    // Windows returns the long name itself when no short one exists, which would help nobody.
    if (shortName == wide) return "";
    std::string result = Utf8(shortName);
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/') && !result.empty() && result.back() != '\\')
        result.push_back('\\');
    return result;
}

}  // namespace

const BatchTextCoding& ConsoleBatchCoding() {
    static const BatchTextCoding coding{ToConsoleCodePage, ShortFolder};
    return coding;
}

std::string TemporaryFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // A length above MAX_PATH is the size Windows would have needed; the buffer then holds no
    // usable path.
    if (length == 0 || length > MAX_PATH) return "";
    std::string result = Utf8(std::wstring(folder, length));
    if (!result.empty() && result.back() != '\\') result.push_back('\\');
    return result;
}

}  // namespace tarnwick::win32
