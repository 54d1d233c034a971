#include "outputs.h"

#include "sinks.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// ---- The temporary files of staged outputs, which a signal or a lack of memory must remove.
// Slots are filled and emptied with the signals held, and read by the handlers.

struct TTemporary {
    int Folder;
    char Name[32];
};
constexpr int TemporarySlots = 2;
TTemporary Temporaries[TemporarySlots];
volatile std::sig_atomic_t TemporaryUsed[TemporarySlots];

// Only calls that are safe in a signal handler.
void RemoveTemporaries() noexcept {
    for (int I = 0; I < TemporarySlots; ++I)
        if (TemporaryUsed[I]) ::unlinkat(Temporaries[I].Folder, Temporaries[I].Name, 0);
}

// The signals whose default action ends the program. A write raises SIGPIPE and SIGXFSZ in the
// thread that writes; the others come from outside and go to whichever thread lets them in.
constexpr int CleanedSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,   SIGTERM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

sigset_t SignalSet(bool WithWriteSignals) {
    sigset_t Set;
    sigemptyset(&Set);
    for (int Signal : CleanedSignals)
        if (WithWriteSignals || (Signal != SIGPIPE && Signal != SIGXFSZ)) sigaddset(&Set, Signal);
    return Set;
}

// Holds the signals off this thread while it lives, and off threads started meanwhile, which
// take this thread's mask: the writers of the outputs let in only the signals of their own writes.
class THeldSignals {
public:
    explicit THeldSignals(bool WithWriteSignals) {
        const sigset_t Set = SignalSet(WithWriteSignals);
        pthread_sigmask(SIG_BLOCK, &Set, &Old);
    }
    ~THeldSignals() { pthread_sigmask(SIG_SETMASK, &Old, nullptr); }
    THeldSignals(const THeldSignals&) = delete;
    THeldSignals& operator=(const THeldSignals&) = delete;

private:
    sigset_t Old;
};

extern "C" void OnSignal(int Signal) {
    RemoveTemporaries();
    // SA_RESETHAND has restored the default action: raised again and let in, the signal ends
    // the program, and the exit status tells it.
    ::raise(Signal);
    sigset_t Own;
    sigemptyset(&Own);
    sigaddset(&Own, Signal);
    pthread_sigmask(SIG_UNBLOCK, &Own, nullptr);
    ::_exit(128 + Signal);
}

void OnOutOfMemory() {
    RemoveTemporaries();
    static constexpr char Message[] = "xml2html: Out of memory\n";
    [[maybe_unused]] const ssize_t Written = ::write(2, Message, sizeof Message - 1);
    ::_exit(1);
}

int Register(int Folder, const std::string& Name) {
    for (int I = 0; I < TemporarySlots; ++I) {
        if (TemporaryUsed[I]) continue;
        Temporaries[I].Folder = Folder;
        Name.copy(Temporaries[I].Name, sizeof Temporaries[I].Name - 1);
        Temporaries[I].Name[std::min(Name.size(), sizeof Temporaries[I].Name - 1)] = '\0';
        TemporaryUsed[I] = 1;
        return I;
    }
    std::abort(); // more staged outputs than slots: a fault of this program
}

void Unregister(int& Slot) {
    if (Slot >= 0) TemporaryUsed[Slot] = 0;
    Slot = -1;
}

// ---- Standard descriptors.

bool StandardClosed[3];

bool SameFile(const struct stat& A, const struct stat& B) {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

bool SameFile(int Descriptor, const struct stat& Status) {
    struct stat Own {};
    return ::fstat(Descriptor, &Own) == 0 && SameFile(Own, Status);
}

bool SameFile(int A, int B) {
    struct stat Other {};
    return A == B || (::fstat(B, &Other) == 0 && SameFile(A, Other));
}

// The descriptor that Name stands for: /dev/stdout and its kin, /dev/fd/N, /proc/self/fd/N.
// These are written through the descriptor itself: opening them anew would empty a file that a
// shell redirect opened for appending, or write over what others wrote before.
std::optional<int> DescriptorNamed(std::string_view Name) {
    if (Name == "/dev/stdin") return 0;
    if (Name == "/dev/stdout") return 1;
    if (Name == "/dev/stderr") return 2;
    for (std::string_view Prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!Name.starts_with(Prefix)) continue;
        const std::string_view Digits = Name.substr(Prefix.size());
        if (Digits.empty() || Digits.size() > 9) return std::nullopt;
        int Number = 0;
        for (char Digit : Digits) {
            if (Digit < '0' || Digit > '9') return std::nullopt;
            Number = Number * 10 + (Digit - '0');
        }
        return Number;
    }
    return std::nullopt;
}

// ---- Names.

[[noreturn]] void Fail(const std::string& Name, int Number) {
    try {
        OSFile::RaiseError(Number);
    } catch (const EInOutError& Error) {
        throw TFileFailure{Name, Error.what()};
    }
}

[[noreturn]] void Fail(const std::string& Name, TInOutCode Code) {
    throw TFileFailure{Name, InOutErrorMessage(Code)};
}

// The folder of Path and its last part.
std::string FolderOf(const std::string& Path) {
    const std::size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos) return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string LastPartOf(const std::string& Path) {
    const std::size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// Follows Name through symbolic links to the path of what is behind them, which may not exist
// yet. Shown names the output in messages.
std::string FollowLinks(const std::string& Name, const std::string& Shown) {
    constexpr int MostLinks = 40; // as the system allows on one path
    std::string Path = Name;
    for (int Links = 0;; ++Links) {
        struct stat Status {};
        if (::lstat(Path.c_str(), &Status) != 0 || !S_ISLNK(Status.st_mode)) return Path;
        if (Links == MostLinks) Fail(Shown, ELOOP);
        std::string Target(static_cast<std::size_t>(Status.st_size) + 1, '\0');
        ssize_t Length;
        while ((Length = ::readlink(Path.c_str(), Target.data(), Target.size())) >=
               static_cast<ssize_t>(Target.size()))
            Target.resize(Target.size() * 2);
        if (Length < 0) Fail(Shown, errno);
        Target.resize(static_cast<std::size_t>(Length));
        if (Target.empty()) Fail(Shown, ENOENT);
        if (Target.front() != '/') Target.insert(0, FolderOf(Path).append("/"));
        Path = std::move(Target);
    }
}

// A name of its own for a temporary file: fixed in length, so that it fits wherever the name
// it stands in for fits.
std::string TemporaryName() {
    static unsigned long long State = static_cast<unsigned long long>(::getpid()) ^
                                      static_cast<unsigned long long>(std::time(nullptr)) << 20;
    State = State * 6364136223846793005ULL + 1442695040888963407ULL;
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string Name = ".xml2html-";
    for (unsigned long long Bits = State >> 16; Name.size() < 18; Bits /= 62)
        Name += Letters[Bits % 62];
    return Name;
}

enum class TPlacement { Stream, InPlace, Staged };

} // namespace

const char* const OutputsHelp =
    R"("-" as INPUT is standard input, and as FILE standard output; a file named "-"
is "./-". A FILE that is standard output or error (/dev/stdout, /dev/fd/2, or
the file a stream is redirected to) is written through that stream; where page
and log go to one stream, the log follows the page.

A regular FILE, or a new one, is replaced only when the whole run has succeeded:
it is written beside its place and renamed over it, keeping its mode (and, for
root, its owner). A symbolic link is followed, and a missing target made. Any
other FILE is written in place, as a shell redirect would: a device, pipe or
terminal, a file with other hard links or extended attributes, another user's
file, or one in a folder that is not writable.
)";

void GuardStandardDescriptors() noexcept {
    for (int Descriptor = 0; Descriptor <= 2; ++Descriptor) {
        if (::fcntl(Descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        StandardClosed[Descriptor] = true;
        // One end of a pipe: standard input gets the end that cannot be read, the others the
        // end that cannot be written.
        int Ends[2];
        if (::pipe(Ends) != 0) continue;
        const int Keep = Descriptor == 0 ? Ends[1] : Ends[0];
        const int Other = Descriptor == 0 ? Ends[0] : Ends[1];
        if (Keep != Descriptor) {
            ::dup2(Keep, Descriptor);
            ::close(Keep);
        }
        if (Other != Descriptor) ::close(Other);
    }
}

void InstallCleanup() {
    std::set_new_handler(OnOutOfMemory);
    for (int Signal : CleanedSignals) {
        struct sigaction Old {};
        // A signal ignored by whoever started the program stays ignored.
        if (::sigaction(Signal, nullptr, &Old) != 0 || Old.sa_handler == SIG_IGN) continue;
        struct sigaction Action {};
        Action.sa_handler = OnSignal;
        // The others wait while the temporary files go.
        Action.sa_flags = SA_RESETHAND;
        sigfillset(&Action.sa_mask);
        ::sigaction(Signal, &Action, nullptr);
    }
}

std::unique_ptr<TFileSource> OpenInput(const std::string& Name) {
    // Read through the descriptor itself, as for the outputs: opened anew, a closed standard
    // input would be the placeholder, and a pipe would start again from nothing.
    const std::optional<int> Stream = Name == "-" ? OSFile::StandardInput : DescriptorNamed(Name);
    if (Stream) {
        const std::string Shown = Name == "-" ? "standard input" : Name;
        const int Flags = ::fcntl(*Stream, F_GETFL);
        if ((*Stream <= 2 && StandardClosed[*Stream]) || Flags == -1 ||
            (Flags & O_ACCMODE) == O_WRONLY)
            Fail(Shown, TInOutCode::InvalidFileHandle);
        return std::make_unique<TFileSource>(*Stream, false);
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
        if (OwnsDescriptor) ::close(Descriptor);
        Discard();
        if (Spool >= 0) ::close(Spool);
    }
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;

    bool IsStream() const noexcept { return Placement == TPlacement::Stream; }

    // The same file as Other: a regular one, or the same new name.
    bool SameFileAs(const TOutput& Other) const {
        if (IsStream() || Other.IsStream()) return false;
        if (Exists != Other.Exists) return false;
        if (Exists) return S_ISREG(Old.st_mode) && SameFile(Old, Other.Old);
        return NewName() == Other.NewName();
    }
    // Written in place into the file Input.
    bool Overwrites(const struct stat& Input) const {
        if (IsStream()) return SameFile(Descriptor, Input);
        return Placement == TPlacement::InPlace && Exists && SameFile(Old, Input);
    }
    // Both streams are one file: what is written to either goes to the same place.
    bool SharesStreamWith(const TOutput& Other) const {
        return IsStream() && Other.IsStream() && SameFile(Descriptor, Other.Descriptor);
    }

    // Creates the temporary file of a staged output.
    void OpenStaged() {
        if (Placement == TPlacement::Staged) Stage();
    }
    // Opens an output written in place, or the spool of one bound for a shared stream.
    void OpenOthers() {
        if (Placement == TPlacement::InPlace) {
            try {
                Descriptor = OSFile::Create(Path);
            } catch (const EInOutError& Error) {
                throw TFileFailure{Name, Error.what()};
            }
            OwnsDescriptor = true;
        }
        if (Spooled) OpenSpool();
    }
    // The writer starts with the signals of the caller: those of its own writes only.
    void StartWriting() {
        if (Spooled) {
            Sink = std::make_unique<TNamedSink>(SpoolName, Spool, false);
            return;
        }
        Sink = std::make_unique<TNamedSink>(Name, Descriptor, OwnsDescriptor);
        OwnsDescriptor = false;
    }
    TTextSink& Text() { return *Sink; }

    // Everything written and closed; a spooled text follows on its stream.
    void Finish() {
        Sink->Finish();
        if (Spooled) CopySpool();
    }

    // Puts a staged file in place; returns 0 or the system's error number.
    int Place() {
        if (Placement != TPlacement::Staged) return 0;
        struct stat Now {};
        const bool Present = ::fstatat(Folder, Final.c_str(), &Now, AT_SYMLINK_NOFOLLOW) == 0;
        const char* From = Temporary.c_str();
        if (Present && S_ISREG(Now.st_mode)) {
            // Exchanged, the old file stays at hand under the temporary name until every
            // output is in place.
            if (::renameat2(Folder, From, Folder, Final.c_str(), RENAME_EXCHANGE) == 0) {
                Exchanged = true;
                return 0;
            }
            // A file system without exchange: replaced outright, with no way back.
            if (errno != EINVAL && errno != ENOSYS) return errno;
        } else if (!Present) {
            if (::renameat2(Folder, From, Folder, Final.c_str(), RENAME_NOREPLACE) == 0) {
                Created = true;
                Forget();
                return 0;
            }
            if (errno != EINVAL && errno != ENOSYS) return errno;
        }
        // Over what took the file's place meanwhile, rename says whether it may go.
        if (::renameat(Folder, From, Folder, Final.c_str()) != 0) return errno;
        Created = !Present;
        Forget();
        return 0;
    }
    // Undoes Place where that can be done.
    void Unplace() noexcept {
        if (Exchanged) {
            if (::renameat2(Folder, Temporary.c_str(), Folder, Final.c_str(), RENAME_EXCHANGE) == 0)
                Exchanged = false;
        } else if (Created) {
            ::unlinkat(Folder, Final.c_str(), 0);
        }
    }
    // The temporary file has become the output.
    void Forget() noexcept {
        const THeldSignals Held(true);
        Unregister(Slot);
        Temporary.clear();
    }
    // The temporary file goes: after Place, it holds the old file, if any.
    void Discard() noexcept {
        if (!Temporary.empty()) {
            const THeldSignals Held(true);
            ::unlinkat(Folder, Temporary.c_str(), 0);
            Unregister(Slot);
            Temporary.clear();
        }
        if (Folder >= 0) ::close(Folder);
        Folder = -1;
    }

    const std::string Name; // in messages
    bool Spooled = false;   // bound for a stream that the page goes to first

private:
    void Locate(const std::string& Given) {
        if (Given == "-") return UseStream(OSFile::StandardOutput);
        if (const std::optional<int> Stream = DescriptorNamed(Given)) return UseStream(*Stream);
        struct stat Status {};
        if (::stat(Given.c_str(), &Status) == 0) {
            for (int Standard : {1, 2})
                if (!StandardClosed[Standard] && SameFile(Standard, Status))
                    return UseStream(Standard);
        }
        Path = FollowLinks(Given, Name);
        if (Path.back() == '/') return; // only a folder could be meant: opening will say so
        if (::lstat(Path.c_str(), &Old) != 0) {
            if (errno != ENOENT) Fail(Name, errno);
            Placement = TPlacement::Staged; // a new file, or the target of a dangling link
            return;
        }
        Exists = true;
        if (S_ISDIR(Old.st_mode)) Fail(Name, EISDIR);
        if (!S_ISREG(Old.st_mode)) return; // a device, pipe or socket
        // A redirect refuses a file it may not write; so does a rename, and no less.
        if (::faccessat(AT_FDCWD, Path.c_str(), W_OK, AT_EACCESS) != 0) Fail(Name, errno);
        if (KeepsItsIdentity()) Placement = TPlacement::Staged;
    }

    void UseStream(int Stream) {
        Placement = TPlacement::Stream;
        Descriptor = Stream;
        const int Flags = ::fcntl(Stream, F_GETFL);
        if ((Stream <= 2 && StandardClosed[Stream]) || Flags == -1 ||
            (Flags & O_ACCMODE) == O_RDONLY)
            Fail(Name, TInOutCode::InvalidFileHandle);
    }

    // Whether a new file renamed over the old one would be what the old one was.
    bool KeepsItsIdentity() const {
        if (Old.st_nlink > 1) return false; // other names would keep the old text
        const uid_t User = ::geteuid();
        if (User != 0 && Old.st_uid != User) return false;           // the owner could not be kept
        if (::listxattr(Path.c_str(), nullptr, 0) > 0) return false; // ACLs, labels
        return ::faccessat(AT_FDCWD, FolderOf(Path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    }

    // A new name as it would be created: the folder with its links resolved, and the last part.
    std::string NewName() const {
        char* Real = ::realpath(FolderOf(Path).c_str(), nullptr);
        if (!Real) return Path;
        std::string Whole = std::string(Real) + "/" + LastPartOf(Path);
        std::free(Real);
        return Whole;
    }

    void Stage() {
        Final = LastPartOf(Path);
        Folder = ::open(FolderOf(Path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (Folder < 0) {
            if (errno == ENOENT) Fail(Name, TInOutCode::InvalidFilename);
            Fail(Name, errno);
        }
        int File = -1;
        int Failed = 0;
        {
            const THeldSignals Held(true);
            for (int Tries = 0; File < 0 && Tries < 100; ++Tries) {
                std::string Candidate = TemporaryName();
                do
                    File = ::openat(Folder, Candidate.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                while (File < 0 && errno == EINTR);
                if (File >= 0) {
                    Temporary = std::move(Candidate);
                    Slot = Register(Folder, Temporary);
                } else if ((Failed = errno) != EEXIST) {
                    break;
                }
            }
        }
        if (File < 0) Fail(Name, Failed);
        if (!Exists || KeepOwnerAndMode(File)) {
            Descriptor = File;
            OwnsDescriptor = true;
            return;
        }
        // The group could not be kept: written in place after all.
        ::close(File);
        Discard();
        Placement = TPlacement::InPlace;
    }

    bool KeepOwnerAndMode(int File) const {
        struct stat New {};
        if (::fstat(File, &New) != 0) return false;
        const uid_t User = New.st_uid == Old.st_uid ? static_cast<uid_t>(-1) : Old.st_uid;
        const gid_t Group = New.st_gid == Old.st_gid ? static_cast<gid_t>(-1) : Old.st_gid;
        if ((User != static_cast<uid_t>(-1) || Group != static_cast<gid_t>(-1)) &&
            ::fchown(File, User, Group) != 0)
            return false;
        // After the owner: a change of owner clears the set-user and set-group bits.
        return ::fchmod(File, Old.st_mode & 07777) == 0;
    }

    void OpenSpool() {
        const char* Directory = std::getenv("TMPDIR");
        if (!Directory || !*Directory) Directory = "/tmp";
        SpoolName = Directory;
        Spool = ::open(Directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        int Failed = errno;
        if (Spool < 0 && (Failed == EOPNOTSUPP || Failed == EISDIR || Failed == EINVAL)) {
            // No unnamed files there: a named one, removed at once.
            std::string Pattern = SpoolName + "/.xml2html-XXXXXX";
            const THeldSignals Held(true);
            Spool = ::mkostemp(Pattern.data(), O_CLOEXEC);
            Failed = errno;
            if (Spool >= 0) ::unlink(Pattern.c_str());
        }
        if (Spool < 0) Fail(SpoolName, Failed);
    }

    void CopySpool() {
        if (::lseek(Spool, 0, SEEK_SET) != 0) Fail(SpoolName, errno);
        std::vector<char> Block(TOutputFile::DefaultBlockSize);
        for (;;) {
            std::size_t Got;
            try {
                Got = OSFile::Read(Spool, Block.data(), Block.size());
            } catch (const EInOutError& Error) {
                throw TFileFailure{SpoolName, Error.what()};
            }
            if (Got == 0) return;
            if (const int Failed = OSFile::WriteAll(Descriptor, Block.data(), Got))
                Fail(Name, Failed);
        }
    }

    TPlacement Placement = TPlacement::InPlace;
    int Descriptor = -1; // the stream, or the file opened
    bool OwnsDescriptor = false;
    std::string Path; // the file behind the name, links followed
    bool Exists = false;
    struct stat Old {}; // the file at Path, when it Exists
    // A staged file: its folder, its name there, the temporary file beside it.
    int Folder = -1;
    std::string Final;
    std::string Temporary;
    int Slot = -1;
    bool Exchanged = false; // with the old file, which the temporary name now holds
    bool Created = false;   // where no file was
    // A text bound for a stream that another text goes to first waits in an unnamed file.
    int Spool = -1;
    std::string SpoolName;
    std::unique_ptr<TNamedSink> Sink;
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
    struct stat Status {};
    if (::fstat(Input.Handle(), &Status) != 0 || !S_ISREG(Status.st_mode)) return;
    for (const TOutput* Out : {Html.get(), Log.get()})
        if (Out && Out->Overwrites(Status))
            throw TUsageFailure{"'" + Out->Name + "' is the input file"};
}

void TOutputs::Open() {
    // Staged outputs first: when one cannot be created, no output written in place has been
    // emptied yet.
    Html->OpenStaged();
    if (Log) Log->OpenStaged();
    Html->OpenOthers();
    if (Log) Log->OpenOthers();
    const THeldSignals Held(false);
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
    // From here to the end no signal can stop the program halfway: one arriving now finds the
    // run done, as if it had come after.
    sigset_t All = SignalSet(true);
    pthread_sigmask(SIG_BLOCK, &All, nullptr);
    if (const int Failed = Html->Place()) Fail(Html->Name, Failed);
    if (Log) {
        if (const int Failed = Log->Place()) {
            Html->Unplace();
            Fail(Log->Name, Failed);
        }
    }
    Html->Discard();
    if (Log) Log->Discard();
}
