// How messages show a name: as given, unless it holds bytes that a terminal would act on or that
// are no text, which would change the terminal or forge lines of messages.
#pragma once

#include <string>
#include <string_view>

// Name as given when it is UTF-8 without control characters (below 0x20, 0x7F, and U+0080 to
// U+009F); else quoted for a shell as coreutils' ls quotes it: printable runs in '...', the other
// bytes in $'...' with C's escapes or in octal, so that "x<LF>y" shows as 'x'$'\n''y' and ESC as
// $'\033'.
std::string QuotedName(std::string_view Name);
