#include "osfile_win.h"
#include "osfile.h"

#include "errors.h"
#include "ospath.h"
#include "windows_errors.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>

#include <windows.h>
#include <winioctl.h>

namespace {

// The most that one ReadFile or WriteFile call is given: its count is 32 bits wide.
constexpr std::size_t MostPerCall = std::size_t{1} << 30;

} // namespace

namespace OSFile {

std::wstring WideText(const std::string& Text) {
    if (Text.find('\0') != std::string::npos) RaiseError(ERROR_INVALID_NAME);
    if (Text.empty()) return {};
    if (Text.size() > INT_MAX) RaiseError(ERROR_FILENAME_EXCED_RANGE);
    const int Size = static_cast<int>(Text.size());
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
        const bool Fits = Length < Full.size();
        Full.resize(Length);
        if (Fits) return Full;
    }
}

std::wstring OpenableName(const std::wstring& Full) {
    if (Full.size() < MAX_PATH || Full.starts_with(L"\\\\?\\") || Full.starts_with(L"\\\\.\\"))
        return Full;
    if (Full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + Full.substr(2);
    return L"\\\\?\\" + Full;
}

std::wstring WideName(const std::string& Name) {
    std::wstring Wide = WideText(Name);
    if (Wide.empty() || Wide.starts_with(L"\\\\?\\")) return Wide;
    const std::wstring Full = FullPath(Wide);
    return Full.size() < MAX_PATH ? Wide : OpenableName(Full);
}

bool ToUtf8(std::wstring_view Wide, std::string& Utf8, bool Strict) {
    Utf8.clear();
    if (Wide.empty()) return true;
    if (Wide.size() > INT_MAX) return false;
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

std::size_t Read(THandle File, char* Buffer, std::size_t Size) {
    DWORD Got = 0;
    if (::ReadFile(File, Buffer, static_cast<DWORD>(std::min(Size, MostPerCall)), &Got, nullptr))
        return Got;
    const DWORD Error = ::GetLastError();
    // The writing end of a pipe has been closed: the end of the input.
    if (Error == ERROR_BROKEN_PIPE || Error == ERROR_HANDLE_EOF) return 0;
    RaiseError(static_cast<int>(Error));
}

std::size_t ReadAt(THandle File, std::uint64_t Offset, char* Buffer, std::size_t Size) {
    OVERLAPPED At{};
    At.Offset = static_cast<DWORD>(Offset & 0xFFFFFFFFu);
    At.OffsetHigh = static_cast<DWORD>(Offset >> 32);
    DWORD Got = 0;
    const bool Done =
        ::ReadFile(File, Buffer, static_cast<DWORD>(std::min(Size, MostPerCall)), &Got, &At);
    if (Done) return Got;
    const DWORD Error = ::GetLastError();
    if (Error == ERROR_HANDLE_EOF) return 0;
    RaiseError(static_cast<int>(Error));
}

bool Position(THandle File, std::uint64_t& Offset) noexcept {
    LARGE_INTEGER At{};
    const LARGE_INTEGER Zero{};
    if (!::SetFilePointerEx(File, Zero, &At, FILE_CURRENT)) return false;
    Offset = static_cast<std::uint64_t>(At.QuadPart);
    return true;
}

std::uint64_t FileSize(THandle File) noexcept {
    LARGE_INTEGER Size{};
    if (!IsRegularFile(File) || !::GetFileSizeEx(File, &Size)) return 0;
    return static_cast<std::uint64_t>(Size.QuadPart);
}

int WriteAll(THandle File, const char* Bytes, std::size_t Size, std::size_t* Stored) noexcept {
    std::size_t Done = 0;
    int Failed = 0;
    while (Done < Size) {
        DWORD Put = 0;
        if (!::WriteFile(File, Bytes + Done, static_cast<DWORD>(std::min(Size - Done, MostPerCall)),
                         &Put, nullptr)) {
            Failed = static_cast<int>(::GetLastError());
            break;
        }
        // Nothing stored, and no reason given: the table's own number for a full disk.
        if (Put == 0) {
            Failed = static_cast<int>(TInOutCode::DiskFull);
            break;
        }
        Done += Put;
    }
    if (Stored) *Stored = Done;
    return Failed;
}

namespace {

int LastError() noexcept {
    return static_cast<int>(::GetLastError());
}

// The wide name of Name for the calls; false, with the error's number in Failed, when it has
// none.
bool Wide(const std::string& Name, std::wstring& Result, int& Failed) noexcept {
    try {
        Result = WideName(Name);
        return true;
    } catch (const EInOutError& Error) {
        Failed = Error.ErrorCode == static_cast<int>(TInOutCode::InvalidFilename)
                     ? ERROR_PATH_NOT_FOUND
                     : ERROR_INVALID_NAME;
    } catch (...) {
        Failed = ERROR_NOT_ENOUGH_MEMORY;
    }
    return false;
}

// Shared for writing as a redirect's file is, so that a second name for it can be told to be
// the same file. A read-only file is refused, also where the system would let an
// administrator write it.
HANDLE OpenForWriting(const std::wstring& Name, DWORD Disposition) noexcept {
    const HANDLE File =
        ::CreateFileW(Name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      Disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE) return nullptr;
    const DWORD Opened = ::GetLastError();
    BY_HANDLE_FILE_INFORMATION Info{};
    if (::GetFileInformationByHandle(File, &Info) &&
        Info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        ::CloseHandle(File);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    ::SetLastError(Opened);
    return File;
}

// The folder of the full path of Name, ended by a separator: a name can follow it, and it names
// the root of a share, as GetDiskFreeSpaceExW needs.
std::wstring FolderWithSeparator(const std::string& Name) {
    std::wstring Folder = OSPath::FolderOf(FullPath(WideText(Name)));
    if (Folder.back() != L'\\') Folder += L'\\';
    return Folder;
}

} // namespace

int OpenExisting(const std::string& Name, THandle& File, bool) noexcept {
    std::wstring Path;
    int Failed = 0;
    if (!Wide(Name, Path, Failed)) return Failed;
    File = OpenForWriting(Path, OPEN_EXISTING);
    return File ? 0 : LastError();
}

int MakeNew(const std::string& Name, THandle& File) noexcept {
    std::wstring Path;
    int Failed = 0;
    if (!Wide(Name, Path, Failed)) return Failed;
    File = OpenForWriting(Path, CREATE_NEW);
    return File ? 0 : LastError();
}

std::string WhereMade(const std::string& Name) {
    return Name;
}

bool FolderExists(const std::string& Name) noexcept {
    try {
        const DWORD Attributes = ::GetFileAttributesW(FolderWithSeparator(Name).c_str());
        return Attributes != INVALID_FILE_ATTRIBUTES && Attributes & FILE_ATTRIBUTE_DIRECTORY;
    } catch (...) {
        return true; // not known: the making says
    }
}

bool IsRegularFile(THandle File) noexcept {
    return ::GetFileType(File) == FILE_TYPE_DISK;
}

namespace {

// Makes a new file of a hidden name of its own in the folder of Name, with Access and Flags.
int MakeHiddenFile(const std::string& Name, DWORD Access, DWORD Flags, THandle& File,
                   std::wstring& Hidden) noexcept {
    try {
        const std::wstring Folder = FolderWithSeparator(Name);
        thread_local unsigned long long State =
            static_cast<unsigned long long>(::GetCurrentProcessId()) ^
            static_cast<unsigned long long>(::GetTickCount64()) << 20;
        static constexpr wchar_t Letters[] =
            L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        DWORD Failed = ERROR_FILE_EXISTS;
        for (int Tries = 0; Tries < 100 && Failed == ERROR_FILE_EXISTS; ++Tries) {
            State = State * 6364136223846793005ULL + 1442695040888963407ULL;
            Hidden = Folder + L".xml2html-";
            for (unsigned long long Bits = State >> 16; Hidden.size() < Folder.size() + 18;
                 Bits /= 62)
                Hidden += Letters[Bits % 62];
            File = ::CreateFileW(OpenableName(Hidden).c_str(), Access, FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, Flags, nullptr);
            if (File != INVALID_HANDLE_VALUE) return 0;
            Failed = ::GetLastError();
        }
        File = nullptr;
        return static_cast<int>(Failed);
    } catch (const EInOutError&) {
        return ERROR_INVALID_NAME;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace

int OpenSpool(const std::string& Name, THandle& Spool, bool& Nameable) noexcept {
    // A file to be deleted on closing keeps that mark: it is copied instead.
    Nameable = false;
    std::wstring Hidden;
    // Deleted by the system when it is closed, however the program ends.
    return MakeHiddenFile(Name, GENERIC_READ | GENERIC_WRITE | DELETE,
                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY |
                              FILE_FLAG_DELETE_ON_CLOSE,
                          Spool, Hidden);
}

int NameSpool(THandle, const std::string&) noexcept {
    return Unsupported;
}

int MakeHidden(const std::string& Name, THandle& File, std::string& Hidden) noexcept {
    std::wstring Path;
    // Not hidden for the system: the file keeps its attributes when it takes its name.
    if (const int Failed = MakeHiddenFile(Name, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, File, Path))
        return Failed;
    try {
        if (ToUtf8(Path, Hidden, true)) return 0;
    } catch (...) {
    }
    ::CloseHandle(File);
    ::DeleteFileW(OpenableName(Path).c_str());
    return ERROR_INVALID_NAME;
}

int RenameNew(const std::string& From, const std::string& To) noexcept {
    std::wstring Old, New;
    int Failed = 0;
    if (!Wide(From, Old, Failed) || !Wide(To, New, Failed)) return Failed;
    // Without MOVEFILE_REPLACE_EXISTING, a name that exists is refused.
    return ::MoveFileExW(Old.c_str(), New.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : LastError();
}

int Sync(THandle File, bool) noexcept {
    if (!IsRegularFile(File)) return 0;
    return ::FlushFileBuffers(File) ? 0 : LastError();
}

int SyncFolderOf(const std::string&) noexcept {
    // Windows has no call that waits for a folder's entries: NTFS journals them itself.
    return 0;
}

int CopyData(THandle From, THandle To, std::uint64_t Size, bool Release) noexcept {
    constexpr std::size_t Part = std::size_t{1} << 20;
    std::unique_ptr<char[]> Block(new (std::nothrow) char[Part]);
    if (!Block) return ERROR_NOT_ENOUGH_MEMORY;
    LARGE_INTEGER Start{};
    if (!::SetFilePointerEx(From, Start, nullptr, FILE_BEGIN)) return LastError();
    DWORD Returned = 0;
    // A sparse file gives back the room of a range set to zeros; where it cannot be, the
    // spool keeps its room.
    Release = Release &&
              ::DeviceIoControl(From, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &Returned, nullptr);
    for (std::uint64_t Done = 0; Done < Size;) {
        DWORD Got = 0;
        const auto Count = static_cast<DWORD>(std::min<std::uint64_t>(Part, Size - Done));
        if (!::ReadFile(From, Block.get(), Count, &Got, nullptr)) return LastError();
        if (Got == 0) return ERROR_HANDLE_EOF;
        if (const int Failed = WriteAll(To, Block.get(), Got)) return Failed;
        if (Release) {
            FILE_ZERO_DATA_INFORMATION Range{};
            Range.FileOffset.QuadPart = static_cast<LONGLONG>(Done);
            Range.BeyondFinalZero.QuadPart = static_cast<LONGLONG>(Done + Got);
            ::DeviceIoControl(From, FSCTL_SET_ZERO_DATA, &Range, sizeof Range, nullptr, 0,
                              &Returned, nullptr);
        }
        Done += Got;
    }
    return 0;
}

bool CanGiveBack(THandle File) noexcept {
    // Room is given back by making the spool sparse, which FAT file systems cannot.
    DWORD Flags = 0;
    return ::GetVolumeInformationByHandleW(File, nullptr, 0, nullptr, nullptr, &Flags, nullptr,
                                           0) &&
           Flags & FILE_SUPPORTS_SPARSE_FILES;
}

int Truncate(THandle File, std::uint64_t Size) noexcept {
    LARGE_INTEGER At{};
    At.QuadPart = static_cast<LONGLONG>(Size);
    if (!::SetFilePointerEx(File, At, nullptr, FILE_BEGIN) || !::SetEndOfFile(File))
        return LastError();
    return 0;
}

int Reserve(THandle File, const std::string& Name, std::uint64_t Size) noexcept {
    FILE_STANDARD_INFO Info{};
    ULARGE_INTEGER Free{};
    try {
        const std::wstring Folder = FolderWithSeparator(Name);
        if (!::GetFileInformationByHandleEx(File, FileStandardInfo, &Info, sizeof Info) ||
            !::GetDiskFreeSpaceExW(Folder.c_str(), &Free, nullptr, nullptr))
            return 0;
    } catch (...) {
        return 0;
    }
    const auto Held = static_cast<std::uint64_t>(Info.AllocationSize.QuadPart);
    return Held >= Size || Free.QuadPart >= Size - Held ? 0 : ERROR_DISK_FULL;
}

int Remove(const std::string& Name) noexcept {
    std::wstring Path;
    int Failed = 0;
    if (!Wide(Name, Path, Failed)) return Failed;
    return ::DeleteFileW(Path.c_str()) ? 0 : LastError();
}

bool Missing(int Number) noexcept {
    return Number == ERROR_FILE_NOT_FOUND;
}

bool Exists(int Number) noexcept {
    return Number == ERROR_FILE_EXISTS || Number == ERROR_ALREADY_EXISTS;
}

bool NoRoom(int Number) noexcept {
    return Number == ERROR_DISK_FULL || Number == ERROR_HANDLE_DISK_FULL ||
           Number == static_cast<int>(TInOutCode::DiskFull);
}

int Close(THandle File) noexcept {
    return ::CloseHandle(File) ? 0 : static_cast<int>(::GetLastError());
}

} // namespace OSFile
