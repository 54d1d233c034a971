#include "console.h"

#include "osfile_win.h"

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

namespace {

// Set by the first thread that runs out of memory: threads that run out together say it once.
std::atomic_flag OutOfMemory;

void OnOutOfMemory() {
    // The others wait for the first one to end the process: ending it themselves could cut its
    // message off before it is written.
    if (OutOfMemory.test_and_set())
        for (;;)
            ::Sleep(INFINITE);
    static constexpr char Message[] = "xml2html: Out of memory\n";
    DWORD Written = 0;
    const HANDLE Error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (Error && Error != INVALID_HANDLE_VALUE)
        ::WriteFile(Error, Message, sizeof Message - 1, &Written, nullptr);
    // The spools go with their handles.
    std::_Exit(1);
}

} // namespace

std::optional<std::vector<std::string>> ProgramArguments(int, char**) {
    // The C runtime's argv holds the arguments in the system's code page, which may not have
    // every character of a file name.
    int Count = 0;
    LPWSTR* Wide = ::CommandLineToArgvW(::GetCommandLineW(), &Count);
    if (!Wide) return std::nullopt;
    std::optional<std::vector<std::string>> Arguments(std::in_place);
    for (int I = 1; I < Count && Arguments; ++I) {
        std::string Utf8;
        if (OSFile::ToUtf8(Wide[I], Utf8, true))
            Arguments->push_back(std::move(Utf8));
        else
            Arguments.reset();
    }
    ::LocalFree(Wide);
    return Arguments;
}

void PrintError(std::string_view Text) {
    const HANDLE Error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (Error == nullptr || Error == INVALID_HANDLE_VALUE || Text.empty() || Text.size() > INT_MAX)
        return;
    DWORD Mode = 0;
    DWORD Written = 0;
    if (::GetConsoleMode(Error, &Mode)) {
        // A console shows characters: bytes would be read in its code page.
        const int Size = static_cast<int>(Text.size());
        const int Length = ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, nullptr, 0);
        std::wstring Wide(static_cast<std::size_t>(Length > 0 ? Length : 0), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, Wide.data(), Length);
        ::WriteConsoleW(Error, Wide.data(), static_cast<DWORD>(Wide.size()), &Written, nullptr);
        return;
    }
    ::WriteFile(Error, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr);
}

void InstallCleanup() {
    std::set_new_handler(OnOutOfMemory);
}

void HoldSignals() noexcept {
    ::SetConsoleCtrlHandler(nullptr, TRUE);
}
