/*
 * Renumbers a Windows error, then lets a switch over TInOutCode values decide whether the table
 * has it.
 */
#include "windows_errors.h"

#include "errors.h"

namespace OSFile {

TWindowsError MapWindowsError(int Number) noexcept {
    if (Number >= 19 && Number <= 31) Number += 150 - 19;
    if (Number == 32 || Number == 145 || Number == 183) Number = 5;
    // A number without a case here reaches the last return still renumbered: 19 is reported as 150
    // whichever return it takes.
    switch (static_cast<TInOutCode>(Number)) {
    case TInOutCode::FileNotFound:
    case TInOutCode::InvalidFilename:
    case TInOutCode::TooManyOpenFiles:
    case TInOutCode::AccessDenied:
    case TInOutCode::InvalidFileHandle:
    case TInOutCode::ReadPastEndOfFile:
    case TInOutCode::DiskFull:
    case TInOutCode::FileNotAssigned:
    case TInOutCode::FileNotOpen:
    case TInOutCode::FileNotOpenForOutput:
    case TInOutCode::InvalidInput:
        return {Number, true};
    }
    return {Number, false};
}

} // namespace OSFile
