/*
 * Renumbers a Windows error first, then looks up the result: 21 becomes 152.
 */
#include "windows_errors.h"

#include "errors.h"

namespace OSFile {

TWindowsError MapWindowsError(int Number) noexcept {
    if (Number >= 19 && Number <= 31) Number += 150 - 19;
    if (Number == 32 || Number == 145 || Number == 183) Number = 5;
    return {Number, InTable(Number)};
}

} // namespace OSFile
