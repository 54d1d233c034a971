#include "outputs.h"

#include "osfile_win.h"
#include "sinks.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

namespace {

[[noreturn]] void Fail(const std::string& Name, DWORD Number) {
    try {
        OSFile::RaiseError(static_cast<int>(Number));
    } catch (const EInOutError& Error) {
        throw TFileFailure{Name, Error.what()};
    }
}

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

// Whether two handles reach one stream: one file, the one console, or, where Windows can tell
// (from Windows 10 on), one pipe.
bool SameStream(HANDLE A, HANDLE B) {
    if (A == B) return true;
    if (IsConsole(A) && IsConsole(B)) return true;
    const std::optional<TIdentity> Identity = IdentityOf(A);
    if (Identity) return Identity == IdentityOf(B);
    using TCompare = BOOL(WINAPI*)(HANDLE, HANDLE);
    static const auto Compare = [] {
        const HMODULE Module = ::GetModuleHandleW(L"kernelbase.dll");
        const FARPROC Found = Module ? ::GetProcAddress(Module, "CompareObjectHandles") : nullptr;
        return reinterpret_cast<TCompare>(reinterpret_cast<void (*)()>(Found));
    }();
    return Compare && Compare(A, B);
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

// A name of its own for a temporary file: fixed in length, so that it fits wherever the name
// it stands in for fits.
std::wstring TemporaryName() {
    static unsigned long long State = static_cast<unsigned long long>(::GetCurrentProcessId()) ^
                                      static_cast<unsigned long long>(::GetTickCount64()) << 20;
    State = State * 6364136223846793005ULL + 1442695040888963407ULL;
    static constexpr wchar_t Letters[] =
        L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::wstring Name = L".xml2html-";
    for (unsigned long long Bits = State >> 16; Name.size() < 18; Bits /= 62)
        Name += Letters[Bits % 62];
    return Name;
}

// Marks the open File to be deleted when its last handle closes, or takes the mark back.
bool MarkForDeletion(HANDLE File, bool Marked) {
    FILE_DISPOSITION_INFO Disposition{};
    Disposition.DeleteFile = Marked ? TRUE : FALSE;
    return ::SetFileInformationByHandle(File, FileDispositionInfo, &Disposition,
                                        sizeof Disposition) != 0;
}

void OnOutOfMemory() {
    static constexpr char Message[] = "xml2html: Out of memory\n";
    DWORD Written = 0;
    if (const HANDLE Error = StandardHandle(STD_ERROR_HANDLE))
        ::WriteFile(Error, Message, sizeof Message - 1, &Written, nullptr);
    // The staged files go with their handles.
    std::_Exit(1);
}

enum class TPlacement { Stream, InPlace, Staged };

// The attributes a staged file takes over from the file it replaces.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

} // namespace

const char* const OutputsHelp =
    R"("-" as INPUT is standard input, and as FILE standard output; a file named "-"
is ".\-". A FILE that standard output or error is redirected to is written
through that stream; where page and log go to one stream, the log follows the
page.

A regular FILE, or a new one, is replaced only when the whole run has succeeded:
it is written beside its place and then replaces it, keeping its attributes,
access rights and creation time. A read-only FILE is refused, as a redirect
refuses it. Any other FILE is written in place, as a redirect would: a device
such as NUL, a pipe, a file with other hard links, or a symbolic link.
)";

void GuardStandardDescriptors() noexcept {
    // Only a stream that has a handle has a descriptor of the C runtime to switch.
    const std::pair<DWORD, std::FILE*> Streams[] = {
        {STD_INPUT_HANDLE, stdin}, {STD_OUTPUT_HANDLE, stdout}, {STD_ERROR_HANDLE, stderr}};
    for (const auto& [Stream, File] : Streams)
        if (StandardHandle(Stream)) ::_setmode(::_fileno(File), _O_BINARY);
}

void InstallCleanup() {
    std::set_new_handler(OnOutOfMemory);
}

std::unique_ptr<TFileSource> OpenInput(const std::string& Name) {
    if (Name == "-") {
        const HANDLE Input = StandardHandle(STD_INPUT_HANDLE);
        if (!Input) Fail("standard input", TInOutCode::InvalidFileHandle);
        return std::make_unique<TFileSource>(Input, false);
    }
    try {
        return std::make_unique<TFileSource>(Name);
    } catch (const EInOutError& Error) {
        throw TFileFailure{Name, Error.what()};
    }
}

// One output, from its name to its place.
class TOutputs::TOutput {
public:
    explicit TOutput(const std::string& Given) : Name(Given == "-" ? "standard output" : Given) {
        Locate(Given);
    }
    ~TOutput() {
        Sink.reset();
        if (OwnsHandle) ::CloseHandle(Handle);
        Discard();
        if (Spool) ::CloseHandle(Spool);
    }
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;

    bool IsStream() const noexcept { return Placement == TPlacement::Stream; }

    // The same file as Other: an existing one, or the same new name.
    bool SameFileAs(const TOutput& Other) const {
        if (IsStream() || Other.IsStream()) return false;
        if (Exists != Other.Exists) return false;
        if (Exists) return Identity && Identity == Other.Identity;
        return SamePath(Full, Other.Full);
    }
    // Written in place into the file Input.
    bool Overwrites(const TIdentity& Input) const {
        if (IsStream()) return IdentityOf(Handle) == Input;
        return Placement == TPlacement::InPlace && Identity == Input;
    }
    // Both streams are one: what is written to either goes to the same place.
    bool SharesStreamWith(const TOutput& Other) const {
        return IsStream() && Other.IsStream() && SameStream(Handle, Other.Handle);
    }

    // Creates the temporary file of a staged output.
    void OpenStaged() {
        if (Placement == TPlacement::Staged) Stage();
    }
    // Opens an output written in place, or the spool of one bound for a shared stream.
    void OpenOthers() {
        if (Placement == TPlacement::InPlace) {
            // A hidden or system file is emptied only when it is asked for as such.
            const DWORD Special = Attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
            Handle = ::CreateFileW(Wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   Exists && !Identity ? OPEN_EXISTING : CREATE_ALWAYS,
                                   Special ? Special : FILE_ATTRIBUTE_NORMAL, nullptr);
            if (Handle == INVALID_HANDLE_VALUE) {
                Handle = nullptr;
                Fail(Name, ::GetLastError());
            }
            OwnsHandle = true;
        }
        if (Spooled) OpenSpool();
    }
    void StartWriting() {
        if (Spooled) {
            Sink = std::make_unique<TNamedSink>(SpoolName, Spool, false);
            return;
        }
        if (Placement == TPlacement::Staged) {
            // The file is closed when it is put in place: closed before, it would be deleted.
            Sink = std::make_unique<TNamedSink>(Name, Staging, false);
            return;
        }
        Sink = std::make_unique<TNamedSink>(Name, Handle, OwnsHandle);
        OwnsHandle = false;
    }
    TTextSink& Text() { return *Sink; }

    // Everything written and closed; a spooled text follows on its stream.
    void Finish() {
        Sink->Finish();
        if (Spooled) CopySpool();
    }

    // Puts a staged file in place; returns 0 or the system's error number.
    DWORD Place() {
        if (Placement != TPlacement::Staged) return 0;
        if (Exists) KeepAttributes();
        if (Marked && !MarkForDeletion(Staging, false)) return ::GetLastError();
        Marked = false;
        ::CloseHandle(Staging);
        Staging = nullptr;
        const std::wstring Final = OSFile::OpenableName(Full);
        if (Exists) {
            // The old file stays at hand under a temporary name until every output is in place.
            const std::wstring Backup = OSFile::OpenableName(Folder + TemporaryName());
            if (::ReplaceFileW(Final.c_str(), Temporary.c_str(), Backup.c_str(),
                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
                Temporary = Backup;
                Replaced = true;
                return 0;
            }
            const DWORD Failed = ::GetLastError();
            // The old file was moved aside, the new one not put in its place: back it goes.
            if (Failed == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
                ::MoveFileExW(Backup.c_str(), Final.c_str(), 0);
            // Gone meanwhile: the new file takes the free name.
            if (Failed != ERROR_FILE_NOT_FOUND) return Failed;
        }
        if (!::MoveFileExW(Temporary.c_str(), Final.c_str(), 0)) return ::GetLastError();
        Created = true;
        Temporary.clear();
        return 0;
    }
    // Undoes Place where that can be done.
    void Unplace() noexcept {
        const std::wstring Final = OSFile::OpenableName(Full);
        if (Replaced) {
            // Should the old file not go back, it stays under its temporary name.
            if (!::MoveFileExW(Temporary.c_str(), Final.c_str(), MOVEFILE_REPLACE_EXISTING))
                Temporary.clear();
            Replaced = false;
        } else if (Created) {
            ::DeleteFileW(Final.c_str());
            Created = false;
        }
    }
    // The temporary file goes: before Place, with its handle; after it, it holds the old file.
    void Discard() noexcept {
        if (Staging) {
            ::CloseHandle(Staging);
            Staging = nullptr;
        }
        if (!Temporary.empty()) ::DeleteFileW(Temporary.c_str());
        Temporary.clear();
    }

    const std::string Name; // in messages
    bool Spooled = false;   // bound for a stream that the page goes to first

private:
    void Locate(const std::string& Given) {
        if (Given == "-") return UseStream(StandardHandle(STD_OUTPUT_HANDLE));
        try {
            Wide = OSFile::WideName(Given);
            Full = OSFile::FullPath(Wide);
        } catch (const EInOutError& Error) {
            throw TFileFailure{Name, Error.what()};
        }
        const std::size_t Slash = Full.rfind(L'\\');
        Folder = Full.substr(0, Slash + 1);
        // Opened for its attributes only, a link itself rather than what it leads to.
        const HANDLE File = ::CreateFileW(
            Wide.c_str(), FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (File == INVALID_HANDLE_VALUE) {
            const DWORD Failed = ::GetLastError();
            if (Failed != ERROR_FILE_NOT_FOUND && Failed != ERROR_PATH_NOT_FOUND)
                Fail(Name, Failed);
            // A new file; a missing folder is told when the file is created. Only a folder
            // could be meant by a name that ends in a separator: opening will say so.
            if (Slash + 1 < Full.size()) Placement = TPlacement::Staged;
            return;
        }
        BY_HANDLE_FILE_INFORMATION Info{};
        const bool OnDisk =
            ::GetFileType(File) == FILE_TYPE_DISK && ::GetFileInformationByHandle(File, &Info);
        ::CloseHandle(File);
        Exists = true;
        if (!OnDisk) return; // a device or a pipe
        Identity = IdentityOf(Info);
        Attributes = Info.dwFileAttributes;
        if (Attributes & FILE_ATTRIBUTE_DIRECTORY) Fail(Name, ERROR_ACCESS_DENIED);
        for (const DWORD Stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
            const HANDLE Standard = StandardHandle(Stream);
            if (Standard && IdentityOf(Standard) == Identity) return UseStream(Standard);
        }
        // A redirect refuses a file it may not write; so does a replacement, and no less.
        if (Attributes & FILE_ATTRIBUTE_READONLY) Fail(Name, ERROR_ACCESS_DENIED);
        // A link would be replaced itself, and other names would keep the old text.
        if (Attributes & FILE_ATTRIBUTE_REPARSE_POINT || Info.nNumberOfLinks > 1) return;
        Placement = TPlacement::Staged;
    }

    void UseStream(HANDLE Stream) {
        Placement = TPlacement::Stream;
        Handle = Stream;
        if (!Stream) Fail(Name, TInOutCode::InvalidFileHandle);
    }

    void Stage() {
        DWORD Failed = ERROR_FILE_EXISTS;
        for (int Tries = 0; !Staging && Tries < 100 && Failed == ERROR_FILE_EXISTS; ++Tries) {
            std::wstring Candidate = OSFile::OpenableName(Folder + TemporaryName());
            const HANDLE File = ::CreateFileW(Candidate.c_str(), GENERIC_WRITE | DELETE,
                                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (File == INVALID_HANDLE_VALUE) {
                Failed = ::GetLastError();
                continue;
            }
            Staging = File;
            Temporary = std::move(Candidate);
        }
        if (!Staging) Fail(Name, Failed);
        // Deleted by the system when the program ends before the file is put in place, by
        // whatever ends it.
        Marked = MarkForDeletion(Staging, true);
    }

    // ReplaceFileW keeps them on Windows itself; not every system that runs Windows programs
    // does.
    void KeepAttributes() {
        FILE_BASIC_INFO Basic{};
        Basic.FileAttributes =
            Attributes & KeptAttributes ? Attributes & KeptAttributes : FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(Staging, FileBasicInfo, &Basic, sizeof Basic);
    }

    void OpenSpool() {
        std::wstring Directory(MAX_PATH + 1, L'\0');
        Directory.resize(::GetTempPathW(static_cast<DWORD>(Directory.size()), Directory.data()));
        SpoolName = Utf8(Directory);
        DWORD Failed = ERROR_FILE_EXISTS;
        for (int Tries = 0; !Spool && Tries < 100 && Failed == ERROR_FILE_EXISTS; ++Tries) {
            const HANDLE File =
                ::CreateFileW(OSFile::OpenableName(Directory + TemporaryName()).c_str(),
                              GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (File == INVALID_HANDLE_VALUE)
                Failed = ::GetLastError();
            else
                Spool = File;
        }
        if (!Spool) Fail(SpoolName, Failed);
    }

    void CopySpool() {
        if (!::SetFilePointerEx(Spool, LARGE_INTEGER{}, nullptr, FILE_BEGIN))
            Fail(SpoolName, ::GetLastError());
        std::vector<char> Block(TOutputFile::DefaultBlockSize);
        for (;;) {
            std::size_t Got;
            try {
                Got = OSFile::Read(Spool, Block.data(), Block.size());
            } catch (const EInOutError& Error) {
                throw TFileFailure{SpoolName, Error.what()};
            }
            if (Got == 0) return;
            if (const int Failed = OSFile::WriteAll(Handle, Block.data(), Got))
                Fail(Name, static_cast<DWORD>(Failed));
        }
    }

    HANDLE Handle = nullptr; // the stream, or the file opened in place
    // A staged file: the temporary file beside its place, while it is open.
    HANDLE Staging = nullptr;
    // A text bound for a stream that another text goes to first waits in a temporary file.
    HANDLE Spool = nullptr;
    std::unique_ptr<TNamedSink> Sink;
    // The file on a disk that the name holds, when it Exists.
    std::optional<TIdentity> Identity;
    std::wstring Wide;   // the name as the calls take it
    std::wstring Full;   // its full path
    std::wstring Folder; // the full path of its folder, with the last "\"
    // The staged file's temporary name; once it is in place, the old file's.
    std::wstring Temporary;
    std::string SpoolName;
    TPlacement Placement = TPlacement::InPlace;
    DWORD Attributes = 0; // of the file that Exists
    bool OwnsHandle = false;
    bool Exists = false;
    bool Marked = false;   // the staged file is to be deleted when closed
    bool Replaced = false; // the old file now has the temporary name
    bool Created = false;  // where no file was
};

TOutputs::TOutputs(const std::string& HtmlName, const std::optional<std::string>& LogName)
    : Html(std::make_unique<TOutput>(HtmlName)) {
    if (!LogName) return;
    Log = std::make_unique<TOutput>(*LogName);
    if (Html->SameFileAs(*Log)) throw TUsageFailure{"'-o' and '-l' name the same file"};
    Log->Spooled = Html->SharesStreamWith(*Log);
}

TOutputs::~TOutputs() = default;

void TOutputs::CheckInput(const TFileSource& Input) const {
    const std::optional<TIdentity> Identity = IdentityOf(Input.Handle());
    if (!Identity) return;
    for (const TOutput* Out : {Html.get(), Log.get()})
        if (Out && Out->Overwrites(*Identity))
            throw TUsageFailure{"'" + Out->Name + "' is the input file"};
}

void TOutputs::Open() {
    // Staged outputs first: when one cannot be created, no output written in place has been
    // emptied yet.
    Html->OpenStaged();
    if (Log) Log->OpenStaged();
    Html->OpenOthers();
    if (Log) Log->OpenOthers();
    Html->StartWriting();
    if (Log) Log->StartWriting();
    if (!Log) Dropped = std::make_unique<TDropped>();
}

TTextSink& TOutputs::HtmlSink() {
    return Html->Text();
}

TTextSink& TOutputs::LogSink() {
    return Log ? Log->Text() : *Dropped;
}

void TOutputs::Finish() {
    Html->Finish();
    if (Log) Log->Finish();
}

void TOutputs::Commit() {
    // From here to the end Ctrl+C cannot stop the program halfway: it finds the run done, as if
    // it had come after.
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    if (const DWORD Failed = Html->Place()) Fail(Html->Name, Failed);
    if (Log) {
        if (const DWORD Failed = Log->Place()) {
            Html->Unplace();
            Fail(Log->Name, Failed);
        }
    }
    Html->Discard();
    if (Log) Log->Discard();
}
