// The error table: the numbers of input/output failures, each with its fixed message, and the
// exceptions that carry them. The bottom of the engine: it includes nothing of the engine.
#pragma once

#include <stdexcept>
#include <string>

// The numbers of the error table, each with its fixed message.
enum class TInOutCode {
    FileNotFound = 2,           // "File not found"
    InvalidFilename = 3,        // "Invalid filename": the path or its folder does not exist
    TooManyOpenFiles = 4,       // "Too many open files"
    AccessDenied = 5,           // "Access denied"
    InvalidFileHandle = 6,      // "Invalid file handle"
    ReadPastEndOfFile = 100,    // "Read past end of file"
    DiskFull = 101,             // "Disk Full"
    FileNotAssigned = 102,      // "File not assigned"
    FileNotOpen = 103,          // "File not open"
    FileNotOpenForOutput = 105, // "File not open for output"
    InvalidInput = 106,         // "Invalid input"
};

// The fixed message of a table number; "" for a number the table does not have.
const char* InOutErrorMessage(TInOutCode Code) noexcept;
// Whether the table has Number.
bool InTable(int Number) noexcept;

// An input/output failure and its number: one of the table's, with the table's message, or, as
// EGeneralError, any number the table does not map.
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(TInOutCode Code);
    int ErrorCode;

protected:
    EInOutError(int Number, const std::string& Message);
};

// The general error: "Unknown Run-Time error : NNN", for any number, also one that happens to
// equal a table number (this system's EIO is 5, and no "Access denied").
class EGeneralError final : public EInOutError {
public:
    explicit EGeneralError(int Number);
};
