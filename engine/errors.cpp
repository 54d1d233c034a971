#include "errors.h"

#include <cstdio>

namespace {

std::string UnknownErrorMessage(int Number) {
    char Text[48];
    std::snprintf(Text, sizeof Text, "Unknown Run-Time error : %3.3d", Number);
    return Text;
}

} // namespace

const char* InOutErrorMessage(TInOutCode Code) noexcept {
    switch (Code) {
    case TInOutCode::FileNotFound:
        return "File not found";
    case TInOutCode::InvalidFilename:
        return "Invalid filename";
    case TInOutCode::TooManyOpenFiles:
        return "Too many open files";
    case TInOutCode::AccessDenied:
        return "Access denied";
    case TInOutCode::InvalidFileHandle:
        return "Invalid file handle";
    case TInOutCode::ReadPastEndOfFile:
        return "Read past end of file";
    case TInOutCode::DiskFull:
        return "Disk Full";
    case TInOutCode::FileNotAssigned:
        return "File not assigned";
    case TInOutCode::FileNotOpen:
        return "File not open";
    case TInOutCode::FileNotOpenForOutput:
        return "File not open for output";
    case TInOutCode::InvalidInput:
        return "Invalid input";
    }
    return "";
}

EInOutError::EInOutError(TInOutCode Code)
    : EInOutError(static_cast<int>(Code), InOutErrorMessage(Code)) {}

EInOutError::EInOutError(int Number, const std::string& Message)
    : std::runtime_error(Message), ErrorCode(Number) {}

EGeneralError::EGeneralError(int Number) : EInOutError(Number, UnknownErrorMessage(Number)) {}
