// A file system for the tests: a folder passed through as it is, except that writes to files of
// one name fail with a chosen error once they reach a chosen offset, as on a disk that breaks or
// fills part way through a file.
//   faultfs [--fail NAME] [--errno EIO|ENOSPC|EROFS|EDQUOT|NUMBER] [--at BYTES] FOLDER MOUNTPOINT
//           [FUSE OPTION...]
// A write that starts before the offset and ends past it stores what comes before the offset
// and says so with a short count, as a disk that fills there would; later writes get the error.
// The program returns once the file system is mounted, and ends when it is unmounted.
#define FUSE_USE_VERSION 29
#include <fuse.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

struct TFault {
    std::string Name; // the files' name in any folder; none without --fail
    int Number = EIO;
    off_t At = 0;
};

TFault Fault;
int Folder = -1;

// FUSE names every file from the mount's root, "/" itself included.
const char* Relative(const char* Path) {
    return Path[1] == '\0' ? "." : Path + 1;
}

int Failure() {
    return -errno;
}

// A descriptor and whether writes through it fail, in the number FUSE keeps for an open file.
std::uint64_t Handle(int File, bool Faulty) {
    return static_cast<std::uint64_t>(File) << 1 | (Faulty ? 1 : 0);
}
int FileOf(const fuse_file_info* Info) {
    return static_cast<int>(Info->fh >> 1);
}
bool IsFaulty(const fuse_file_info* Info) {
    return (Info->fh & 1) != 0;
}
bool NamesFaultyFile(const char* Path) {
    const char* Slash = std::strrchr(Path, '/');
    return !Fault.Name.empty() && Fault.Name == (Slash ? Slash + 1 : Path);
}

int GetAttributes(const char* Path, struct stat* Status) {
    return ::fstatat(Folder, Relative(Path), Status, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : Failure();
}

int GetOpenAttributes(const char*, struct stat* Status, fuse_file_info* Info) {
    return ::fstat(FileOf(Info), Status) == 0 ? 0 : Failure();
}

int Access(const char* Path, int Mask) {
    return ::faccessat(Folder, Relative(Path), Mask, 0) == 0 ? 0 : Failure();
}

int ReadLink(const char* Path, char* Buffer, std::size_t Size) {
    if (Size == 0) return -EINVAL;
    const ssize_t Got = ::readlinkat(Folder, Relative(Path), Buffer, Size - 1);
    if (Got < 0) return Failure();
    Buffer[Got] = '\0';
    return 0;
}

int MakeNode(const char* Path, mode_t Mode, dev_t Device) {
    return ::mknodat(Folder, Relative(Path), Mode, Device) == 0 ? 0 : Failure();
}

int MakeFolder(const char* Path, mode_t Mode) {
    return ::mkdirat(Folder, Relative(Path), Mode) == 0 ? 0 : Failure();
}

int Unlink(const char* Path) {
    return ::unlinkat(Folder, Relative(Path), 0) == 0 ? 0 : Failure();
}

int RemoveFolder(const char* Path) {
    return ::unlinkat(Folder, Relative(Path), AT_REMOVEDIR) == 0 ? 0 : Failure();
}

int SymbolicLink(const char* Target, const char* Path) {
    return ::symlinkat(Target, Folder, Relative(Path)) == 0 ? 0 : Failure();
}

int Rename(const char* From, const char* To) {
    return ::renameat(Folder, Relative(From), Folder, Relative(To)) == 0 ? 0 : Failure();
}

int Link(const char* From, const char* To) {
    return ::linkat(Folder, Relative(From), Folder, Relative(To), 0) == 0 ? 0 : Failure();
}

int ChangeMode(const char* Path, mode_t Mode) {
    return ::fchmodat(Folder, Relative(Path), Mode, 0) == 0 ? 0 : Failure();
}

int ChangeOwner(const char* Path, uid_t Owner, gid_t Group) {
    return ::fchownat(Folder, Relative(Path), Owner, Group, AT_SYMLINK_NOFOLLOW) == 0 ? 0
                                                                                      : Failure();
}

int Truncate(const char* Path, off_t Size) {
    const int File = ::openat(Folder, Relative(Path), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (File < 0) return Failure();
    const int Result = ::ftruncate(File, Size) == 0 ? 0 : Failure();
    ::close(File);
    return Result;
}

int TruncateOpen(const char*, off_t Size, fuse_file_info* Info) {
    return ::ftruncate(FileOf(Info), Size) == 0 ? 0 : Failure();
}

int SetTimes(const char* Path, const struct timespec Times[2]) {
    return ::utimensat(Folder, Relative(Path), Times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : Failure();
}

int Open(const char* Path, fuse_file_info* Info) {
    const int File = ::openat(Folder, Relative(Path), Info->flags | O_CLOEXEC);
    if (File < 0) return Failure();
    Info->fh = Handle(File, NamesFaultyFile(Path));
    return 0;
}

int Create(const char* Path, mode_t Mode, fuse_file_info* Info) {
    const int File = ::openat(Folder, Relative(Path), Info->flags | O_CREAT | O_CLOEXEC, Mode);
    if (File < 0) return Failure();
    Info->fh = Handle(File, NamesFaultyFile(Path));
    return 0;
}

int Read(const char*, char* Buffer, std::size_t Size, off_t Offset, fuse_file_info* Info) {
    const ssize_t Got = ::pread(FileOf(Info), Buffer, Size, Offset);
    return Got < 0 ? Failure() : static_cast<int>(Got);
}

int Write(const char*, const char* Bytes, std::size_t Size, off_t Offset, fuse_file_info* Info) {
    if (IsFaulty(Info)) {
        if (Offset >= Fault.At) return -Fault.Number;
        if (static_cast<std::uint64_t>(Offset) + Size > static_cast<std::uint64_t>(Fault.At))
            Size = static_cast<std::size_t>(Fault.At - Offset);
    }
    const ssize_t Put = ::pwrite(FileOf(Info), Bytes, Size, Offset);
    return Put < 0 ? Failure() : static_cast<int>(Put);
}

int StatFileSystem(const char*, struct statvfs* Status) {
    return ::fstatvfs(Folder, Status) == 0 ? 0 : Failure();
}

int Flush(const char*, fuse_file_info*) {
    return 0;
}

int Release(const char*, fuse_file_info* Info) {
    ::close(FileOf(Info));
    return 0;
}

int Sync(const char*, int DataOnly, fuse_file_info* Info) {
    const int Result = DataOnly ? ::fdatasync(FileOf(Info)) : ::fsync(FileOf(Info));
    return Result == 0 ? 0 : Failure();
}

int Allocate(const char*, int Mode, off_t Offset, off_t Length, fuse_file_info* Info) {
    return ::fallocate(FileOf(Info), Mode, Offset, Length) == 0 ? 0 : Failure();
}

int OpenFolder(const char* Path, fuse_file_info* Info) {
    const int File = ::openat(Folder, Relative(Path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (File < 0) return Failure();
    Info->fh = static_cast<std::uint64_t>(File);
    return 0;
}

int ReadFolder(const char*, void* Buffer, fuse_fill_dir_t Fill, off_t, fuse_file_info* Info) {
    // The whole listing at once, from the start, through a descriptor the listing may close.
    const int File = ::dup(static_cast<int>(Info->fh));
    if (File < 0) return Failure();
    DIR* Listing = ::fdopendir(File);
    if (!Listing) {
        const int Result = Failure();
        ::close(File);
        return Result;
    }
    ::rewinddir(Listing);
    while (const dirent* Entry = ::readdir(Listing)) {
        struct stat Status {};
        Status.st_ino = Entry->d_ino;
        Status.st_mode = static_cast<mode_t>(DTTOIF(Entry->d_type));
        if (Fill(Buffer, Entry->d_name, &Status, 0) != 0) break;
    }
    ::closedir(Listing);
    return 0;
}

int ReleaseFolder(const char*, fuse_file_info* Info) {
    ::close(static_cast<int>(Info->fh));
    return 0;
}

int SyncFolder(const char*, int DataOnly, fuse_file_info* Info) {
    const int File = static_cast<int>(Info->fh);
    const int Result = DataOnly ? ::fdatasync(File) : ::fsync(File);
    return Result == 0 ? 0 : Failure();
}

fuse_operations Operations() {
    fuse_operations Table{};
    Table.getattr = GetAttributes;
    Table.fgetattr = GetOpenAttributes;
    Table.access = Access;
    Table.readlink = ReadLink;
    Table.mknod = MakeNode;
    Table.mkdir = MakeFolder;
    Table.unlink = Unlink;
    Table.rmdir = RemoveFolder;
    Table.symlink = SymbolicLink;
    Table.rename = Rename;
    Table.link = Link;
    Table.chmod = ChangeMode;
    Table.chown = ChangeOwner;
    Table.truncate = Truncate;
    Table.ftruncate = TruncateOpen;
    Table.utimens = SetTimes;
    Table.open = Open;
    Table.create = Create;
    Table.read = Read;
    Table.write = Write;
    Table.statfs = StatFileSystem;
    Table.flush = Flush;
    Table.release = Release;
    Table.fsync = Sync;
    Table.fallocate = Allocate;
    Table.opendir = OpenFolder;
    Table.readdir = ReadFolder;
    Table.releasedir = ReleaseFolder;
    Table.fsyncdir = SyncFolder;
    // A file unlinked while open, such as a spool, is reached through its descriptor alone.
    Table.flag_nullpath_ok = 1;
    Table.flag_nopath = 1;
    return Table;
}

int ErrorNumber(std::string_view Name) {
    static constexpr std::pair<std::string_view, int> Known[] = {
        {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EROFS", EROFS}, {"EDQUOT", EDQUOT}};
    for (const auto& [Spelled, Number] : Known)
        if (Name == Spelled) return Number;
    char* End = nullptr;
    const long Number = std::strtol(std::string(Name).c_str(), &End, 10);
    return *End == '\0' && Number > 0 && Number < 4096 ? static_cast<int>(Number) : -1;
}

int Usage() {
    std::fprintf(stderr, "usage: faultfs [--fail NAME] [--errno EIO|ENOSPC|EROFS|EDQUOT|NUMBER] "
                         "[--at BYTES] FOLDER MOUNTPOINT [FUSE OPTION...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int Next = 1;
    for (; Next + 1 < argc && std::string_view(argv[Next]).starts_with("--"); Next += 2) {
        const std::string_view Option = argv[Next], Value = argv[Next + 1];
        if (Option == "--fail") {
            Fault.Name = Value;
        } else if (Option == "--errno") {
            if ((Fault.Number = ErrorNumber(Value)) < 0) return Usage();
        } else if (Option == "--at") {
            char* End = nullptr;
            const long long At = std::strtoll(argv[Next + 1], &End, 10);
            if (*End != '\0' || At < 0) return Usage();
            Fault.At = static_cast<off_t>(At);
        } else {
            return Usage();
        }
    }
    if (argc - Next < 2) return Usage();
    // Opened before FUSE goes into the background, which leaves the working folder.
    Folder = ::open(argv[Next], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Folder < 0) {
        std::perror(argv[Next]);
        return 1;
    }
    // Unlinked files really go (FUSE would otherwise rename them to hidden names that a
    // listing shows); numbers are the folder's own; writes are as large as the kernel allows.
    std::vector<char*> Arguments{argv[0]};
    Arguments.insert(Arguments.end(), argv + Next + 1, argv + argc);
    std::string Options = "-ohard_remove,use_ino,big_writes,fsname=faultfs,subtype=faultfs";
    Arguments.push_back(Options.data());
    Arguments.push_back(nullptr);
    const fuse_operations Table = Operations();
    return fuse_main(static_cast<int>(Arguments.size()) - 1, Arguments.data(), &Table, nullptr);
}
