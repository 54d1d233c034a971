#include "streams.h"

#include "osfile_win.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

namespace {

[[noreturn]] void Fail(const std::string& Name, TInOutCode Code) {
    throw TFileFailure{Name, InOutErrorMessage(Code)};
}

// Which file a handle has open: the same volume and index is the same file, by whatever name.
struct TIdentity {
    DWORD Volume = 0;
    ULONGLONG Index = 0;
    bool operator==(const TIdentity&) const = default;
};

TIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& Info) {
    // Widened before the shift, since a DWORD cannot be shifted by 32: high 1 and low 5 give
    // 0x100000005.
    return {Info.dwVolumeSerialNumber,
            static_cast<ULONGLONG>(Info.nFileIndexHigh) << 32 | Info.nFileIndexLow};
}

// Only a file on a disk has one; a pipe, a console or a device has none.
std::optional<TIdentity> IdentityOf(HANDLE File) {
    BY_HANDLE_FILE_INFORMATION Info{};
    if (!File || ::GetFileType(File) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(File, &Info))
        return std::nullopt;
    return IdentityOf(Info);
}

// A standard handle, or null when the stream has none.
HANDLE StandardHandle(DWORD Stream) {
    const HANDLE Handle = ::GetStdHandle(Stream);
    return Handle == INVALID_HANDLE_VALUE ? nullptr : Handle;
}

bool IsConsole(HANDLE File) {
    DWORD Mode = 0;
    return ::GetConsoleMode(File, &Mode) != 0;
}

bool SamePath(const std::wstring& A, const std::wstring& B) {
    // As the file systems of Windows compare names: without regard to case.
    return ::CompareStringOrdinal(A.c_str(), static_cast<int>(A.size()), B.c_str(),
                                  static_cast<int>(B.size()), TRUE) == CSTR_EQUAL;
}

std::string Utf8(const std::wstring& Wide) {
    std::string Text;
    OSFile::ToUtf8(Wide, Text, false);
    return Text;
}

} // namespace

const char* const OutputsHelp =
    R"("-" as INPUT is standard input, and as FILE standard output; a file named "-"
is ".\-". A FILE that standard output or error is redirected to is written
through that stream; where page and log go to one stream, the log follows the
page, and waits for it in the folder for temporary files (TMP).

Any other FILE is written as a redirect would write it, and so stays the file it
was (attributes, access rights, links); but a file on a disk, or a new one, is
first written to a hidden file beside it and filled only once the
whole run has succeeded: a run that fails leaves it as it was. Where there is no
room for two copies, FILE is written in place. A read-only FILE is refused, as
a redirect refuses it.
)";

void GuardStandardDescriptors() noexcept {
    // Only a stream that has a handle has a descriptor of the C runtime to switch.
    const std::pair<DWORD, std::FILE*> Streams[] = {
        {STD_INPUT_HANDLE, stdin}, {STD_OUTPUT_HANDLE, stdout}, {STD_ERROR_HANDLE, stderr}};
    // In text mode the C runtime would write each LF as CR LF, turning the page's CR LF into CR CR
    // LF.
    for (const auto& [Stream, File] : Streams)
        if (StandardHandle(Stream)) ::_setmode(::_fileno(File), _O_BINARY);
}

std::unique_ptr<TFileSource> OpenInput(const std::string& Name) {
    if (Name == "-") {
        const HANDLE Input = StandardHandle(STD_INPUT_HANDLE);
        if (!Input) Fail("standard input", TInOutCode::InvalidFileHandle);
        return std::make_unique<TFileSource>(Input, false);
    }
    return Named(Name, [&] { return std::make_unique<TFileSource>(Name); });
}

// An empty result means that Given is no standard stream, which includes a file that does not
// exist yet or cannot be opened here; that is no failure at this point.
std::optional<OSFile::THandle> StreamNamed(const std::string& Given, const std::string& Shown) {
    if (Given == "-") {
        const HANDLE Output = StandardHandle(STD_OUTPUT_HANDLE);
        if (!Output) Fail(Shown, TInOutCode::InvalidFileHandle);
        return Output;
    }
    // The very file a standard stream is redirected to, opened for its identity only.
    const std::wstring Wide = Named(Shown, [&] { return OSFile::WideName(Given); });
    // Asking for attributes alone, with all sharing allowed, neither touches the contents nor
    // collides with the handle the redirect already holds. OPEN_EXISTING keeps the check from
    // creating the file.
    const HANDLE File = ::CreateFileW(Wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (File == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<TIdentity> Identity = IdentityOf(File);
    ::CloseHandle(File);
    if (!Identity) return std::nullopt;
    // Output is tried first, so when both streams go to one file its handle is the one returned.
    for (const DWORD Stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE Standard = StandardHandle(Stream);
        if (Standard && IdentityOf(Standard) == Identity) return Standard;
    }
    return std::nullopt;
}

bool SameFile(OSFile::THandle A, OSFile::THandle B, bool) {
    const std::optional<TIdentity> First = IdentityOf(A);
    // Two empty identities compare equal, so without the first test any two pipes would pass as
    // one file.
    return First && First == IdentityOf(B);
}

void WidenPipe(OSFile::THandle) noexcept {
    // A Windows pipe's buffer is set by whoever makes it.
}

bool IsCharacterDevice(OSFile::THandle File) {
    return ::GetFileType(File) == FILE_TYPE_CHAR;
}

// One file, the one console, or, where Windows can tell (from Windows 10 on), one pipe.
bool SameStream(OSFile::THandle A, OSFile::THandle B) {
    if (A == B) return true;
    if (IsConsole(A) && IsConsole(B)) return true;
    const std::optional<TIdentity> Identity = IdentityOf(A);
    // A disk file is settled here, even when B has no identity; only a pipe or device goes on to
    // the comparison of handles.
    if (Identity) return Identity == IdentityOf(B);
    using TCompare = BOOL(WINAPI*)(HANDLE, HANDLE);
    // Looked up once at run time, so that the program still loads where Windows lacks the
    // function; Compare is then null and the handles count as different.
    static const auto Compare = [] {
        const HMODULE Module = ::GetModuleHandleW(L"kernelbase.dll");
        const FARPROC Found = Module ? ::GetProcAddress(Module, "CompareObjectHandles") : nullptr;
        return reinterpret_cast<TCompare>(reinterpret_cast<void (*)()>(Found));
    }();
    return Compare && Compare(A, B);
}

// For files that do not exist yet and so have no identity: "a.html" and ".\A.html" match by full
// path. A name that cannot be resolved matches nothing.
bool SameNewName(const std::string& A, const std::string& B) {
    try {
        return SamePath(OSFile::FullPath(OSFile::WideName(A)),
                        OSFile::FullPath(OSFile::WideName(B)));
    } catch (const EInOutError&) {
        return false;
    }
}

OSFile::THandle OpenStreamSpool(OSFile::THandle, std::string& Shown) {
    std::wstring Directory(MAX_PATH + 1, L'\0');
    // The call returns the length without the closing null, which trims the buffer to the path.
    // That path ends in a backslash, so "spool" can be appended directly.
    Directory.resize(::GetTempPathW(static_cast<DWORD>(Directory.size()), Directory.data()));
    Shown = Utf8(Directory);
    OSFile::THandle Spool = nullptr;
    bool Nameable = false;
    if (const int Failed = OSFile::OpenSpool(Shown + "spool", Spool, Nameable))
        FailNamed(Shown, Failed);
    return Spool;
}
