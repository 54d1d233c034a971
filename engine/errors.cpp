/*
 * Turns failure numbers into exception texts: one search of a constant table serves both the
 * message lookup and the membership test, and the exceptions store that message, or a formatted
 * number, through a shared constructor.
 */
#include "errors.h"

#include <cstdio>
#include <utility>

namespace {

constexpr std::pair<TInOutCode, const char*> Table[] = {
    {TInOutCode::FileNotFound, "File not found"},
    {TInOutCode::InvalidFilename, "Invalid filename"},
    {TInOutCode::TooManyOpenFiles, "Too many open files"},
    {TInOutCode::AccessDenied, "Access denied"},
    {TInOutCode::InvalidFileHandle, "Invalid file handle"},
    {TInOutCode::ReadPastEndOfFile, "Read past end of file"},
    {TInOutCode::DiskFull, "Disk Full"},
    {TInOutCode::FileNotAssigned, "File not assigned"},
    {TInOutCode::FileNotOpen, "File not open"},
    {TInOutCode::FileNotOpenForOutput, "File not open for output"},
    {TInOutCode::InvalidInput, "Invalid input"},
};

std::string UnknownErrorMessage(int Number) {
    char Text[48];
    // Pads with zeros to three digits: 5 gives "005", 1234 stays whole. The longest 32-bit int
    // needs 37 bytes with the terminator.
    std::snprintf(Text, sizeof Text, "Unknown Run-Time error : %3.3d", Number);
    return Text;
}

} // namespace

const char* InOutErrorMessage(TInOutCode Code) noexcept {
    for (const auto& [Number, Message] : Table)
        if (Number == Code) return Message;
    return "";
}

bool InTable(int Number) noexcept {
    // An empty message means absence, so each table entry needs a non-empty one. The cast is
    // defined for any int, the enum's underlying type.
    return *InOutErrorMessage(static_cast<TInOutCode>(Number)) != '\0';
}

EInOutError::EInOutError(TInOutCode Code)
    : EInOutError(static_cast<int>(Code), InOutErrorMessage(Code)) {}

EInOutError::EInOutError(int Number, const std::string& Message)
    : std::runtime_error(Message), ErrorCode(Number) {}

EGeneralError::EGeneralError(int Number) : EInOutError(Number, UnknownErrorMessage(Number)) {}
