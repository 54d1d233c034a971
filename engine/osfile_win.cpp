/*
 * Opens, reads, writes and closes files, converts names and runs threads through the Win32 API. A
 * UTF-8 name goes through WideName before CreateFileW gets it. Opening and reading throw by way of
 * RaiseError, which turns a Windows error number into an exception; WriteAll and Close are
 * noexcept and return the number instead, 0 for success, so a caller can pass it to RaiseError
 * later.
 */
#include "osfile_win.h"
#include "osfile.h"

#include "fileio.h"
#include "windows_errors.h"

#include <algorithm>
#include <climits>
#include <new>

#include <windows.h>

namespace {

// The most that one ReadFile or WriteFile call is given: its count is 32 bits wide.
constexpr std::size_t MostPerCall = std::size_t{1} << 30;

} // namespace

namespace OSFile {

std::wstring WideText(const std::string& Text) {
    // The name is later passed as a C string, which would end at an embedded NUL and name another
    // file.
    if (Text.find('\0') != std::string::npos) RaiseError(ERROR_INVALID_NAME);
    // MultiByteToWideChar fails on a size of 0, so empty text is answered here.
    if (Text.empty()) return {};
    if (Text.size() > INT_MAX) RaiseError(ERROR_FILENAME_EXCED_RANGE);
    const int Size = static_cast<int>(Text.size());
    // The first call only measures, and fails on malformed UTF-8; the second fills a string of
    // exactly that length.
    const int Length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), Size, nullptr, 0);
    if (Length <= 0) RaiseLastError();
    std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), Size, Wide.data(), Length);
    return Wide;
}

std::wstring FullPath(const std::wstring& Name) {
    std::wstring Full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD Length =
            ::GetFullPathNameW(Name.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
        if (Length == 0) RaiseLastError();
        // On success the length excludes the terminator; when the buffer is too small it includes
        // it. A path of 300 characters gives 301 for the first 260, then 300 for 301, which fits
        // and is trimmed to 300.
        const bool Fits = Length < Full.size();
        Full.resize(Length);
        if (Fits) return Full;
    }
}

std::wstring OpenableName(const std::wstring& Full) {
    if (Full.size() < MAX_PATH || Full.starts_with(L"\\\\?\\") || Full.starts_with(L"\\\\.\\"))
        return Full;
    // \\server\share becomes \\?\UNC\server\share.
    if (Full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + Full.substr(2);
    return L"\\\\?\\" + Full;
}

std::wstring WideName(const std::string& Name) {
    std::wstring Wide = WideText(Name);
    if (Wide.empty() || Wide.starts_with(L"\\\\?\\")) return Wide;
    const std::wstring Full = FullPath(Wide);
    // The full path is measured, since a short relative name can be long once the current folder
    // is added.
    return Full.size() < MAX_PATH ? Wide : OpenableName(Full);
}

bool ToUtf8(std::wstring_view Wide, std::string& Utf8, bool Strict) {
    Utf8.clear();
    if (Wide.empty()) return true;
    if (Wide.size() > INT_MAX) return false;
    // Strict fails on an unpaired surrogate; otherwise it becomes U+FFFD. After a failure Utf8 is
    // left empty.
    const DWORD Flags = Strict ? WC_ERR_INVALID_CHARS : 0;
    const int Size = static_cast<int>(Wide.size());
    const int Length =
        ::WideCharToMultiByte(CP_UTF8, Flags, Wide.data(), Size, nullptr, 0, nullptr, nullptr);
    if (Length <= 0) return false;
    Utf8.resize(static_cast<std::size_t>(Length));
    ::WideCharToMultiByte(CP_UTF8, Flags, Wide.data(), Size, Utf8.data(), Length, nullptr, nullptr);
    return true;
}

void RaiseLastError() {
    RaiseError(static_cast<int>(::GetLastError()));
}

void RaiseError(int Number) {
    if (Number == ERROR_NOT_ENOUGH_MEMORY || Number == ERROR_OUTOFMEMORY) {
        // As operator new does: the new-handler may end the program here.
        if (const std::new_handler Handler = std::get_new_handler()) Handler();
        throw std::bad_alloc();
    }
    const TWindowsError Error = MapWindowsError(Number);
    if (Error.InTable) throw EInOutError(static_cast<TInOutCode>(Error.Number));
    throw EGeneralError(Error.Number);
}

THandle OpenForReading(const std::string& Name) {
    // Windows itself refuses a folder ("Access denied"), and tells a missing folder on the way
    // ("Invalid filename") from a missing file.
    const HANDLE File =
        ::CreateFileW(WideName(Name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (File == INVALID_HANDLE_VALUE) RaiseLastError();
    return File;
}

THandle Create(const std::string& Name) {
    const HANDLE File = ::CreateFileW(WideName(Name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE) RaiseLastError();
    return File;
}

// May return less than Size, at most MostPerCall; 0 means the end of the input.
std::size_t Read(THandle File, char* Buffer, std::size_t Size) {
    DWORD Got = 0;
    if (::ReadFile(File, Buffer, static_cast<DWORD>(std::min(Size, MostPerCall)), &Got, nullptr))
        return Got;
    const DWORD Error = ::GetLastError();
    // The writing end of a pipe has been closed: the end of the input.
    if (Error == ERROR_BROKEN_PIPE || Error == ERROR_HANDLE_EOF) return 0;
    RaiseError(static_cast<int>(Error));
}

int WriteAll(THandle File, const char* Bytes, std::size_t Size) noexcept {
    while (Size > 0) {
        DWORD Put = 0;
        if (!::WriteFile(File, Bytes, static_cast<DWORD>(std::min(Size, MostPerCall)), &Put,
                         nullptr))
            return static_cast<int>(::GetLastError());
        // Nothing stored, and no reason given: the table's own number for a full disk.
        if (Put == 0) return static_cast<int>(TInOutCode::DiskFull);
        // Continues after a short write or a full MostPerCall: 3 GiB takes at least three calls.
        Bytes += Put;
        Size -= Put;
    }
    return 0;
}

int Close(THandle File) noexcept {
    return ::CloseHandle(File) ? 0 : static_cast<int>(::GetLastError());
}

// Adapts Body to the signature CreateThread wants; Body's result is dropped. The thread reads this
// object, so it must stay in place until Join.
DWORD WINAPI TThread::Enter(LPVOID This) {
    const TThread& Thread = *static_cast<TThread*>(This);
    Thread.Body(Thread.Argument);
    return 0;
}

// A page of this system's is made present only by a write to it.
bool Prefault(char*, std::size_t) noexcept {
    return false;
}

bool CanPrefault() noexcept {
    return false;
}

bool TThread::Start(void* (*Run)(void*), void* With) noexcept {
    // Ample for writing blocks, and little address space reserved.
    constexpr SIZE_T StackSize = SIZE_T{256} * 1024;
    // Set before CreateThread, as the new thread may read them at once.
    Body = Run;
    Argument = With;
    // Without the reservation flag, StackSize would be the memory committed at the start, not the
    // space reserved.
    Id = ::CreateThread(nullptr, StackSize, &TThread::Enter, this,
                        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    Started = Id != nullptr;
    return Started;
}

void TThread::Join() noexcept {
    if (Started) {
        ::WaitForSingleObject(Id, INFINITE);
        ::CloseHandle(Id);
    }
    // Cleared so that a second Join neither waits on nor closes the old handle.
    Id = nullptr;
    Started = false;
}

} // namespace OSFile
