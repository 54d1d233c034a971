#include "osfile.h"

#include "fileio.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

// The folder that would hold Name: what comes before its last "/".
std::string FolderOf(std::string Name) {
    while (Name.size() > 1 && Name.back() == '/')
        Name.pop_back();
    const std::size_t Slash = Name.rfind('/');
    if (Slash == std::string::npos) return ".";
    return Slash == 0 ? "/" : Name.substr(0, Slash);
}

bool IsFolder(const std::string& Name) {
    struct stat Status {};
    return ::stat(Name.c_str(), &Status) == 0 && S_ISDIR(Status.st_mode);
}

OSFile::THandle Open(const std::string& Name, int Flags) {
    int File;
    do
        File = ::open(Name.c_str(), Flags | O_CLOEXEC, 0666);
    while (File < 0 && errno == EINTR);
    return File;
}

} // namespace

namespace OSFile {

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
        if (Number == ENOENT && !IsFolder(FolderOf(Name)))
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
    for (;;) {
        const ssize_t Got = ::read(File, Buffer, Size);
        if (Got >= 0) return static_cast<std::size_t>(Got);
        if (errno != EINTR) RaiseError(errno);
    }
}

int WriteAll(THandle File, const char* Bytes, std::size_t Size) noexcept {
    while (Size > 0) {
        const ssize_t Put = ::write(File, Bytes, Size > SSIZE_MAX ? SSIZE_MAX : Size);
        if (Put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Nothing stored, and no reason given: a full disk, as the table has it.
        if (Put == 0) return ENOSPC;
        Bytes += Put;
        Size -= static_cast<std::size_t>(Put);
    }
    return 0;
}

bool Prefault(char* Bytes, std::size_t Size) noexcept {
#ifdef MADV_POPULATE_WRITE
    static const auto Page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t Skip = (Page - reinterpret_cast<std::uintptr_t>(Bytes) % Page) % Page;
    if (Size < Skip + Page) return true;
    const std::size_t Whole = (Size - Skip) / Page * Page;
    return ::madvise(Bytes + Skip, Whole, MADV_POPULATE_WRITE) == 0;
#else
    (void)Bytes;
    (void)Size;
    return false;
#endif
}

bool CanPrefault() noexcept {
#ifdef MADV_POPULATE_WRITE
    return true;
#else
    return false;
#endif
}

bool TThread::Start(void* (*Body)(void*), void* Argument) noexcept {
    // Ample for writing blocks, and little address space where it is limited (ulimit -v).
    constexpr std::size_t StackSize = std::size_t{256} * 1024;
    pthread_attr_t Attributes;
    if (pthread_attr_init(&Attributes) != 0) return false;
    pthread_attr_setstacksize(&Attributes, StackSize);
    Started = pthread_create(&Id, &Attributes, Body, Argument) == 0;
    pthread_attr_destroy(&Attributes);
    return Started;
}

void TThread::Join() noexcept {
    if (Started) pthread_join(Id, nullptr);
    Started = false;
}

int Close(THandle File) noexcept {
    // Not retried: on this system the file is closed even when a signal interrupted the call.
    if (::close(File) == 0 || errno == EINTR) return 0;
    return errno;
}

} // namespace OSFile
