#include "quoting.h"

#include <cstddef>

namespace {

// The length of the UTF-8 character that Text starts with when it is a printable one; 0 for a
// control character or for bytes that are not UTF-8.
std::size_t PrintableLength(std::string_view Text) {
    const auto Byte = [Text](std::size_t At) { return static_cast<unsigned char>(Text[At]); };
    const unsigned char Lead = Byte(0);
    if (Lead < 0x20 || Lead == 0x7F) return 0;
    if (Lead < 0x80) return 1;
    std::size_t Length = 0;
    char32_t Code = 0;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
        Code = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        Code = Lead & 0x0F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        Code = Lead & 0x07;
    } else {
        return 0;
    }
    if (Text.size() < Length) return 0;
    for (std::size_t At = 1; At < Length; ++At) {
        if ((Byte(At) & 0xC0) != 0x80) return 0;
        Code = Code << 6 | (Byte(At) & 0x3F);
    }
    // Overlong forms, UTF-16's surrogates and what lies beyond Unicode are not UTF-8; U+0080 to
    // U+009F are the C1 controls, which some terminals obey as they do ESC sequences.
    static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (Code < Least[Length] || (Code >= 0xD800 && Code <= 0xDFFF) || Code > 0x10FFFF ||
        Code <= 0x9F)
        return 0;
    return Length;
}

void AppendEscape(std::string& Quoted, unsigned char Byte) {
    // The bytes C names by a letter: \a (7) to \r (13).
    static constexpr char Letters[] = "abtnvfr";
    Quoted += '\\';
    if (Byte >= '\a' && Byte <= '\r') {
        Quoted += Letters[Byte - '\a'];
        return;
    }
    Quoted += static_cast<char>('0' + (Byte >> 6));
    Quoted += static_cast<char>('0' + (Byte >> 3 & 7));
    Quoted += static_cast<char>('0' + (Byte & 7));
}

bool AllPrintable(std::string_view Name) {
    for (std::size_t At = 0; At < Name.size();) {
        const std::size_t Length = PrintableLength(Name.substr(At));
        if (Length == 0) return false;
        At += Length;
    }
    return true;
}

} // namespace

std::string QuotedName(std::string_view Name) {
    if (AllPrintable(Name)) return std::string(Name);
    std::string Quoted = "'";
    bool Escaping = false;
    for (std::size_t At = 0; At < Name.size();) {
        const std::size_t Length = PrintableLength(Name.substr(At));
        if (Length == 0) {
            if (!Escaping) Quoted += "'$'";
            Escaping = true;
            AppendEscape(Quoted, static_cast<unsigned char>(Name[At]));
            ++At;
            continue;
        }
        // A quote ends the quoting open, of either kind, and opens '...' again after itself.
        if (Name[At] == '\'') {
            Quoted += "'\\''";
        } else {
            if (Escaping) Quoted += "''";
            Quoted += Name.substr(At, Length);
        }
        Escaping = false;
        At += Length;
    }
    return Quoted + "'";
}
