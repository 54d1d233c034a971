#include "fileio.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

const char* TableMessage(int Code) {
    switch (Code) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "Access denied";
    case 6:
        return "Invalid file handle";
    case 100:
        return "Read past end of file";
    case 101:
        return "Disk Full";
    case 102:
        return "File not assigned";
    case 103:
        return "File not open";
    case 105:
        return "File not open for output";
    case 106:
        return "Invalid input";
    default:
        return nullptr;
    }
}

// The table number for an errno value, or 0 when the table has none.
int TableNumber(int Errno) {
    switch (Errno) {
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

bool IsDirectory(const std::string& FName) {
    std::error_code Ignored;
    return std::filesystem::is_directory(FName, Ignored);
}

} // namespace

std::string InOutErrorMessage(int Code) {
    if (const char* Message = TableMessage(Code)) return Message;
    char Text[48];
    std::snprintf(Text, sizeof Text, "Unknown Run-Time error : %3.3d", Code);
    return Text;
}

EInOutError::EInOutError(int Code) : std::runtime_error(InOutErrorMessage(Code)), ErrorCode(Code) {}

EGeneralError::EGeneralError(int Code)
    : std::runtime_error(InOutErrorMessage(Code)), ErrorCode(Code) {}

void RaiseInOutError(int Code) {
    if (TableMessage(Code)) throw EInOutError(Code);
    throw EGeneralError(Code);
}

void RaiseOSError(int Errno) {
    if (int Code = TableNumber(Errno)) throw EInOutError(Code);
    throw EGeneralError(Errno);
}

TFileSource::TFileSource(const std::string& FName) : File(std::fopen(FName.c_str(), "rb")) {
    if (!File) RaiseOSError(errno);
    // Opening a folder succeeds here but fails on the first read; refuse it now, as a
    // system that cannot open folders as files would.
    if (IsDirectory(FName)) {
        std::fclose(File);
        RaiseInOutError(5);
    }
    std::setvbuf(File, nullptr, _IONBF, 0);
}

TFileSource::~TFileSource() {
    std::fclose(File);
}

std::size_t TFileSource::Read(char* Buffer, std::size_t Size) {
    std::size_t Got = std::fread(Buffer, 1, Size, File);
    if (Got == 0 && std::ferror(File)) RaiseOSError(errno);
    return Got;
}

TOutputFile::TOutputFile(const std::string& FName)
    : File(std::fopen(FName.c_str(), "wb")), Owned(true) {
    if (!File) {
        // A missing folder on the way to a file being created is a bad name, not a missing file.
        if (errno == ENOENT) RaiseInOutError(3);
        RaiseOSError(errno);
    }
}

TOutputFile::TOutputFile(std::FILE* Stream, bool Owns) : File(Stream), Owned(Owns) {}

TOutputFile::~TOutputFile() {
    if (Owned && File) std::fclose(File);
}

void TOutputFile::Write(std::string_view Bytes) {
    if (Bytes.empty()) return;
    errno = 0;
    if (std::fwrite(Bytes.data(), 1, Bytes.size(), File) != Bytes.size())
        RaiseOSError(errno ? errno : ENOSPC);
}

void TOutputFile::Close() {
    errno = 0;
    int Failed = std::fflush(File);
    if (Owned) {
        Failed |= std::fclose(File);
        File = nullptr;
    }
    if (Failed) RaiseOSError(errno ? errno : ENOSPC);
}
