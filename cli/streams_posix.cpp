#include "streams.h"

#include "ospath.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int StandardInput = 0;
constexpr int StandardOutput = 1;

bool StandardClosed[3];

bool SameFile(const struct stat& A, const struct stat& B) {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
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

// Whether the descriptor Stream is open, and not for Refused access alone (O_RDONLY, O_WRONLY).
bool Usable(int Stream, int Refused) {
    const int Flags = ::fcntl(Stream, F_GETFL);
    return !(Stream <= 2 && StandardClosed[Stream]) && Flags != -1 &&
           (Flags & O_ACCMODE) != Refused;
}

} // namespace

const char* const OutputsHelp =
    R"("-" as INPUT is standard input, and as FILE standard output; a file named "-"
is "./-". A FILE that is standard output or error (/dev/stdout, /dev/fd/2, or
the file a stream is redirected to) is written through that stream; where page
and log go to one stream, the log follows the page, and waits for it in the
folder of that file, or in TMPDIR (/tmp).

Any other FILE is written as a shell redirect would write it, and so stays the
file it was (mode, owner, links, ACLs, attributes); but a regular FILE, or a new
one, is first written to an unnamed file beside it and filled only once the
whole run has succeeded: a run that fails leaves it as it was. Where there is no
room for two copies, FILE is written in place.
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

std::unique_ptr<TFileSource> OpenInput(const std::string& Name) {
    // Read through the descriptor itself, as for the outputs: opened anew, a closed standard
    // input would be the placeholder, and a pipe would start again from nothing.
    const std::optional<int> Stream = Name == "-" ? StandardInput : DescriptorNamed(Name);
    if (Stream) {
        if (!Usable(*Stream, O_WRONLY)) FailNamed(Name == "-" ? "standard input" : Name, EBADF);
        return std::make_unique<TFileSource>(*Stream, false);
    }
    return Named(Name, [&] { return std::make_unique<TFileSource>(Name); });
}

std::optional<OSFile::THandle> StreamNamed(const std::string& Given, const std::string& Shown) {
    std::optional<int> Stream = Given == "-" ? StandardOutput : DescriptorNamed(Given);
    struct stat Status {};
    if (!Stream && ::stat(Given.c_str(), &Status) == 0) {
        for (int Standard : {1, 2}) {
            struct stat Own {};
            if (!StandardClosed[Standard] && ::fstat(Standard, &Own) == 0 &&
                SameFile(Own, Status)) {
                Stream = Standard;
                break;
            }
        }
    }
    if (Stream && !Usable(*Stream, O_RDONLY)) FailNamed(Shown, EBADF);
    return Stream;
}

bool SameFile(OSFile::THandle A, OSFile::THandle B, bool Regular) {
    struct stat First {
    }, Second{};
    return ::fstat(A, &First) == 0 && ::fstat(B, &Second) == 0 && SameFile(First, Second) &&
           (!Regular || S_ISREG(First.st_mode));
}

bool SameStream(OSFile::THandle A, OSFile::THandle B) {
    return A == B || SameFile(A, B);
}

void WidenPipe(OSFile::THandle Stream) noexcept {
    struct stat Status {};
    constexpr int Wide = 1 << 20; // the most an unprivileged process may by default
    if (::fstat(Stream, &Status) == 0 && S_ISFIFO(Status.st_mode) &&
        ::fcntl(Stream, F_GETPIPE_SZ) < Wide)
        ::fcntl(Stream, F_SETPIPE_SZ, Wide);
}

bool IsCharacterDevice(OSFile::THandle File) {
    struct stat Status {};
    return ::fstat(File, &Status) == 0 && S_ISCHR(Status.st_mode);
}

bool SameNewName(const std::string& A, const std::string& B) {
    // Where each would be made: the same last part in the same folder, however that folder is
    // reached (links, bind mounts).
    const auto Made = [](const std::string& Name) {
        const std::string Where = OSFile::WhereMade(Name);
        struct stat Folder {};
        const std::size_t Slash = Where.rfind('/');
        const std::string Last = Slash == std::string::npos ? Where : Where.substr(Slash + 1);
        if (::stat(OSPath::FolderOf(Where).c_str(), &Folder) != 0)
            return std::make_pair(Folder, Where);
        return std::make_pair(Folder, Last);
    };
    const auto [FolderA, LastA] = Made(A);
    const auto [FolderB, LastB] = Made(B);
    return SameFile(FolderA, FolderB) && LastA == LastB;
}

OSFile::THandle OpenStreamSpool(OSFile::THandle Stream, std::string& Shown) {
    OSFile::THandle Spool = -1;
    bool Nameable = false;
    struct stat Status {};
    if (::fstat(Stream, &Status) == 0 && S_ISREG(Status.st_mode)) {
        // Where the file is, so that the text waits on the file system it goes to.
        std::string Path(4096, '\0');
        const std::string Link = "/proc/self/fd/" + std::to_string(Stream);
        const ssize_t Length = ::readlink(Link.c_str(), Path.data(), Path.size());
        if (Length > 0 && Path.front() == '/' && static_cast<std::size_t>(Length) < Path.size()) {
            Path.resize(static_cast<std::size_t>(Length));
            Shown = OSPath::FolderOf(Path);
            if (OSFile::OpenSpool(Path, Spool, Nameable) == 0) return Spool;
        }
    }
    const char* Folder = std::getenv("TMPDIR");
    const bool Given = Folder && *Folder;
    Shown = Given ? std::string("TMPDIR=") + Folder : "/tmp";
    const int Failed =
        OSFile::OpenSpool((Given ? Folder : "/tmp") + std::string("/spool"), Spool, Nameable);
    if (Failed != 0)
        FailNamed(Shown, OSFile::Missing(Failed) || Failed == ENOTDIR ? ENOTDIR : Failed);
    return Spool;
}
