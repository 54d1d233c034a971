// How the error table reads Windows' own error numbers (GetLastError, or the C runtime's
// _doserrno). Arithmetic on numbers only, built on every system, so that its rules are tested
// everywhere.
#pragma once

namespace OSFile {

// What a Windows error number raises: the input/output error of the table number Number, or,
// when InTable is false, the general error that prints Number.
struct TWindowsError {
    int Number;
    bool InTable;
    bool operator==(const TWindowsError&) const = default;
};

// The numbers are used as they are, except that 19 to 31 (ERROR_WRITE_PROTECT to
// ERROR_GEN_FAILURE) become 150 to 162, and 32 (ERROR_SHARING_VIOLATION: the file is in use),
// 145 (ERROR_DIR_NOT_EMPTY) and 183 (ERROR_ALREADY_EXISTS) become 5, "Access denied".
TWindowsError MapWindowsError(int Number) noexcept;

} // namespace OSFile
