#include "osfile.h"

#include "errors.h"
#include "ospath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The table number for an errno value, or 0 when the table has none. The table follows the
// Windows numbers; these are the failures that Windows reports with them.
int TableNumber(int Number) {
    switch (Number) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: // the file is in use by a running program
        return 5;
    case EBADF:
        return 6;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 101;
    default:
        return 0;
    }
}

bool IsFolder(const std::string& Name) {
    struct stat Status {};
    return ::stat(Name.c_str(), &Status) == 0 && S_ISDIR(Status.st_mode);
}

// Makes the system call Call until a signal no longer interrupts it, and gives its result: -1,
// with errno set, for a failure. The calls here that can wait, and so be interrupted, go through
// it.
template <class TCall>
auto Retried(TCall Call) {
    decltype(Call()) Result;
    do
        Result = Call();
    while (Result == -1 && errno == EINTR);
    return Result;
}

OSFile::THandle Open(const std::string& Name, int Flags) {
    return Retried([&] { return ::open(Name.c_str(), Flags | O_CLOEXEC, 0666); });
}

constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile std::sig_atomic_t Arrived[std::size(EndingSignals)];
struct sigaction Before[std::size(EndingSignals)];
int Holders = 0;

extern "C" void NoteArrival(int Signal) {
    for (std::size_t I = 0; I < std::size(EndingSignals); ++I)
        if (EndingSignals[I] == Signal) Arrived[I] = 1;
}

} // namespace

namespace OSFile {

THeldSignals::THeldSignals() noexcept {
    if (Holders++ > 0) return;
    struct sigaction Noting {};
    Noting.sa_handler = NoteArrival;
    sigfillset(&Noting.sa_mask);
    Noting.sa_flags = SA_RESTART;
    for (std::size_t I = 0; I < std::size(EndingSignals); ++I) {
        Arrived[I] = 0;
        ::sigaction(EndingSignals[I], &Noting, &Before[I]);
    }
}

THeldSignals::~THeldSignals() {
    if (--Holders > 0) return;
    for (std::size_t I = 0; I < std::size(EndingSignals); ++I) {
        ::sigaction(EndingSignals[I], &Before[I], nullptr);
        // With what the program had before: by default, that ends it.
        if (Arrived[I]) ::raise(EndingSignals[I]);
    }
}

void RaiseError(int Number) {
    if (Number == ENOMEM) {
        // As operator new does: the new-handler may end the program here.
        if (const std::new_handler Handler = std::get_new_handler()) Handler();
        throw std::bad_alloc();
    }
    if (const int Code = TableNumber(Number)) throw EInOutError(static_cast<TInOutCode>(Code));
    throw EGeneralError(Number);
}

THandle OpenForReading(const std::string& Name) {
    const THandle File = Open(Name, O_RDONLY);
    if (File < 0) {
        const int Number = errno;
        if (Number == ENOENT && !IsFolder(OSPath::FolderOf(Name)))
            throw EInOutError(TInOutCode::InvalidFilename);
        RaiseError(Number);
    }
    struct stat Status {};
    if (::fstat(File, &Status) == 0 && S_ISDIR(Status.st_mode)) {
        ::close(File);
        throw EInOutError(TInOutCode::AccessDenied);
    }
    return File;
}

THandle Create(const std::string& Name) {
    const THandle File = Open(Name, O_WRONLY | O_CREAT | O_TRUNC);
    if (File < 0) {
        // Creating, a missing name means a missing folder on the way to it.
        if (errno == ENOENT) throw EInOutError(TInOutCode::InvalidFilename);
        RaiseError(errno);
    }
    return File;
}

std::size_t Read(THandle File, char* Buffer, std::size_t Size) {
    if (Size > SSIZE_MAX) Size = SSIZE_MAX;
    const ssize_t Got = Retried([&] { return ::read(File, Buffer, Size); });
    if (Got < 0) RaiseError(errno);
    return static_cast<std::size_t>(Got);
}

std::size_t ReadAt(THandle File, std::uint64_t Offset, char* Buffer, std::size_t Size) {
    if (Size > SSIZE_MAX) Size = SSIZE_MAX;
    if (Offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
    const ssize_t Got =
        Retried([&] { return ::pread(File, Buffer, Size, static_cast<off_t>(Offset)); });
    if (Got < 0) RaiseError(errno);
    return static_cast<std::size_t>(Got);
}

bool Position(THandle File, std::uint64_t& Offset) noexcept {
    const off_t At = ::lseek(File, 0, SEEK_CUR);
    if (At < 0) return false;
    Offset = static_cast<std::uint64_t>(At);
    return true;
}

std::uint64_t FileSize(THandle File) noexcept {
    struct stat Status {};
    if (::fstat(File, &Status) != 0 || !S_ISREG(Status.st_mode)) return 0;
    return static_cast<std::uint64_t>(Status.st_size);
}

int WriteAll(THandle File, const char* Bytes, std::size_t Size, std::size_t* Stored) noexcept {
    std::size_t Done = 0;
    int Failed = 0;
    while (Done < Size) {
        const std::size_t Left = Size - Done;
        const ssize_t Put = Retried(
            [&] { return ::write(File, Bytes + Done, Left > SSIZE_MAX ? SSIZE_MAX : Left); });
        if (Put <= 0) {
            // Nothing stored, and no reason given: a full disk, as the table has it.
            Failed = Put < 0 ? errno : ENOSPC;
            break;
        }
        Done += static_cast<std::size_t>(Put);
    }
    if (Stored) *Stored = Done;
    return Failed;
}

int OpenExisting(const std::string& Name, THandle& File, bool Follow) noexcept {
    if (Follow) {
        File = Open(Name, O_WRONLY);
        return File < 0 ? errno : 0;
    }
    // Not blocking: a FIFO put there would wait for a reader for ever.
    File = Open(Name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
    if (File < 0) return errno == ELOOP || errno == ENXIO ? EACCES : errno;
    // Nothing but a file: one made meanwhile is no device or FIFO of someone else's.
    if (!IsRegularFile(File) || ::fcntl(File, F_SETFL, 0) != 0) {
        ::close(File);
        return EACCES;
    }
    return 0;
}

int MakeNew(const std::string& Name, THandle& File) noexcept {
    // O_EXCL alone already refuses a symbolic link: O_NOFOLLOW says so.
    File = Open(Name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    return File < 0 ? errno : 0;
}

std::string WhereMade(const std::string& Given) {
    std::string Name = Given;
    for (int Links = 0; Links < 40; ++Links) {
        struct stat Status {};
        if (::lstat(Name.c_str(), &Status) != 0 || !S_ISLNK(Status.st_mode)) break;
        std::string Target(4096, '\0');
        const ssize_t Length = ::readlink(Name.c_str(), Target.data(), Target.size());
        if (Length <= 0 || static_cast<std::size_t>(Length) >= Target.size()) break;
        Target.resize(static_cast<std::size_t>(Length));
        Name = Target.front() == '/' ? std::move(Target)
                                     : OSPath::FolderOf(Name).append("/").append(Target);
    }
    return Name;
}

bool FolderExists(const std::string& Name) noexcept {
    try {
        return IsFolder(OSPath::FolderOf(Name));
    } catch (...) {
        return true; // not known: the making says
    }
}

bool IsRegularFile(THandle File) noexcept {
    struct stat Status {};
    return ::fstat(File, &Status) == 0 && S_ISREG(Status.st_mode);
}

int OpenSpool(const std::string& Name, THandle& Spool, bool& Nameable) noexcept {
    std::string Folder;
    try {
        Folder = OSPath::FolderOf(Name);
    } catch (...) {
        return ENOMEM;
    }
    Spool = Open(Folder, O_TMPFILE | O_RDWR);
    Nameable = Spool >= 0;
    if (Spool >= 0) return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    // No unnamed files on this file system: a hidden one, whose name goes at once.
    std::string Hidden;
    if (const int Failed = MakeHidden(Name, Spool, Hidden)) return Failed;
    if (::unlink(Hidden.c_str()) == 0) return 0;
    const int Failed = errno;
    ::close(Spool);
    Spool = -1;
    return Failed;
}

int NameSpool(THandle Spool, const std::string& Name) noexcept {
    // Linked through its descriptor's name, which needs no privilege.
    char Path[32];
    std::snprintf(Path, sizeof Path, "/proc/self/fd/%d", Spool);
    if (::linkat(AT_FDCWD, Path, AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno == ENOENT && ::access("/proc/self/fd", X_OK) != 0 ? Unsupported : errno;
}

int MakeHidden(const std::string& Name, THandle& File, std::string& Hidden) noexcept {
    // Not mkostemp: its file is for its owner alone, and the hidden file may become the new one,
    // with the mode that the umask gives, as a redirect's would.
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::uint64_t State = static_cast<std::uint64_t>(::getpid()) << 32 ^
                                       static_cast<std::uint64_t>(::time(nullptr)) ^
                                       reinterpret_cast<std::uintptr_t>(&File);
    int Failed = EEXIST;
    try {
        const std::string Folder = OSPath::FolderOf(Name) + "/.xml2html-";
        for (int Tries = 0; Tries < 100 && Failed == EEXIST; ++Tries) {
            State = State * 6364136223846793005ULL + 1442695040888963407ULL;
            Hidden = Folder;
            for (std::uint64_t Bits = State >> 16; Hidden.size() < Folder.size() + 8; Bits /= 62)
                Hidden += Letters[Bits % 62];
            File = Open(Hidden, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
            Failed = File < 0 ? errno : 0;
        }
    } catch (...) {
        return ENOMEM;
    }
    return Failed;
}

int RenameNew(const std::string& From, const std::string& To) noexcept {
    if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // Where renaming cannot refuse to replace, a link can, and then the old name goes (should it
    // stay, the new one is whole all the same).
    if (::link(From.c_str(), To.c_str()) == 0) {
        ::unlink(From.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // No links either (exFAT): only a name found missing just now is taken.
    struct stat Status {};
    if (::lstat(To.c_str(), &Status) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::rename(From.c_str(), To.c_str()) == 0 ? 0 : errno;
}

int Sync(THandle File, bool Metadata) noexcept {
    struct stat Status {};
    if (::fstat(File, &Status) != 0 || !(S_ISREG(Status.st_mode) || S_ISBLK(Status.st_mode)))
        return 0;
    const int Result = Retried([&] { return Metadata ? ::fsync(File) : ::fdatasync(File); });
    return Result == 0 ? 0 : errno;
}

int SyncFolderOf(const std::string& Name) noexcept {
    THandle Folder;
    try {
        Folder = Open(OSPath::FolderOf(Name), O_RDONLY | O_DIRECTORY);
    } catch (...) {
        return ENOMEM;
    }
    if (Folder < 0) return errno;
    const int Result = Retried([&] { return ::fsync(Folder); });
    // Some file systems cannot sync a folder, and have nothing to wait for there.
    const int Failed = Result == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
    ::close(Folder);
    return Failed;
}

int CopyData(THandle From, THandle To, std::uint64_t Size, bool Release) noexcept {
    // In parts, so that with Release each part's room is given back before the next is taken.
    constexpr std::uint64_t Part = std::uint64_t{16} << 20;
    // The first way the system takes: copy_file_range, which clones the blocks where the file
    // system can; splice, into a pipe; else through a buffer of ours.
    enum class TWay { Range, Splice, Buffer } Way = TWay::Range;
    std::unique_ptr<char[]> Block;
    for (std::uint64_t Done = 0; Done < Size;) {
        const std::size_t Count = static_cast<std::size_t>(std::min(Part, Size - Done));
        std::size_t Copied = 0;
        if (Way != TWay::Buffer) {
            const ssize_t Got = Retried([&] {
                auto At = static_cast<off_t>(Done);
                return Way == TWay::Range ? ::copy_file_range(From, &At, To, nullptr, Count, 0)
                                          : ::splice(From, &At, To, nullptr, Count, SPLICE_F_MOVE);
            });
            if (Got > 0) {
                Copied = static_cast<std::size_t>(Got);
            } else if (Got == 0) {
                return EIO; // the spool is shorter than what was written to it
            } else if (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
                       errno == ENOSYS || errno == EBADF || errno == ETXTBSY || errno == EPERM) {
                // Across file systems, to a pipe (for copy_file_range) or what is not one (for
                // splice), to an appended file, or refused by a sandbox.
                Way = Way == TWay::Range ? TWay::Splice : TWay::Buffer;
                continue;
            } else {
                return errno;
            }
        } else {
            if (!Block) {
                Block.reset(new (std::nothrow) char[Part]);
                if (!Block) return ENOMEM;
            }
            const ssize_t Got = Retried(
                [&] { return ::pread(From, Block.get(), Count, static_cast<off_t>(Done)); });
            if (Got < 0) return errno;
            if (Got == 0) return EIO;
            Copied = static_cast<std::size_t>(Got);
            if (const int Failed = WriteAll(To, Block.get(), Copied)) return Failed;
        }
        if (Release)
            ::fallocate(From, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(Done),
                        static_cast<off_t>(Copied));
        Done += Copied;
    }
    return 0;
}

bool CanGiveBack(THandle File) noexcept {
    // Past the end there is nothing to give back: only whether the file system can is asked.
    const auto End = static_cast<off_t>(FileSize(File));
    return ::fallocate(File, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, End, 1) == 0 ||
           (errno != EOPNOTSUPP && errno != ENOSYS);
}

int Truncate(THandle File, std::uint64_t Size) noexcept {
    const int Result = Retried([&] { return ::ftruncate(File, static_cast<off_t>(Size)); });
    return Result == 0 ? 0 : errno;
}

int Reserve(THandle File, const std::string&, std::uint64_t Size) noexcept {
    if (Size == 0) return 0;
    const int Result = Retried(
        [&] { return ::fallocate(File, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(Size)); });
    if (Result == 0 || (errno != EOPNOTSUPP && errno != ENOSYS)) return Result == 0 ? 0 : errno;
    // No reservation on this file system: what it says is free, beside what the file has.
    struct stat Status {};
    struct statvfs Room {};
    if (::fstat(File, &Status) != 0 || ::fstatvfs(File, &Room) != 0) return 0;
    const std::uint64_t Held = static_cast<std::uint64_t>(Status.st_blocks) * 512;
    const std::uint64_t Free = static_cast<std::uint64_t>(Room.f_bavail) * Room.f_frsize;
    return Held >= Size || Free >= Size - Held ? 0 : ENOSPC;
}

int Remove(const std::string& Name) noexcept {
    return ::unlink(Name.c_str()) == 0 ? 0 : errno;
}

bool Missing(int Number) noexcept {
    return Number == ENOENT;
}

bool Exists(int Number) noexcept {
    return Number == EEXIST;
}

bool NoRoom(int Number) noexcept {
    return Number == ENOSPC || Number == EDQUOT;
}

int Close(THandle File) noexcept {
    // Not retried: on this system the file is closed even when a signal interrupted the call.
    if (::close(File) == 0 || errno == EINTR) return 0;
    return errno;
}

} // namespace OSFile
