// How a pane's UTF-8 bytes and Qt's UTF-16 strings become one another: for what the pane shows,
// for the clipboard, the input method and screen readers, and for text from elsewhere.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>
#include <string_view>

inline bool IsContinuation(char Byte) {
    return (static_cast<unsigned char>(Byte) & 0xC0) == 0x80;
}

inline char32_t CodePointAt(std::string_view Bytes, std::size_t Pos) {
    const auto Byte = [&](std::size_t I) {
        return I < Bytes.size() ? static_cast<unsigned char>(Bytes[I]) : 0u;
    };
    const unsigned Lead = Byte(Pos);
    if (Lead < 0x80) return Lead;
    if (Lead < 0xE0) return ((Lead & 0x1F) << 6) | (Byte(Pos + 1) & 0x3F);
    if (Lead < 0xF0)
        return ((Lead & 0x0F) << 12) | ((Byte(Pos + 1) & 0x3F) << 6) | (Byte(Pos + 2) & 0x3F);
    return ((Lead & 0x07) << 18) | ((Byte(Pos + 1) & 0x3F) << 12) | ((Byte(Pos + 2) & 0x3F) << 6) |
           (Byte(Pos + 3) & 0x3F);
}

// A character that belongs with the one before it: a break before it would split what is
// drawn as one.
bool Joins(char32_t Point);

// The first character start at or after At.
inline std::size_t CharacterAt(std::string_view Bytes, std::size_t At) {
    while (At < Bytes.size() && IsContinuation(Bytes[At]))
        ++At;
    return At;
}

// The last character start at or before At.
inline std::size_t CharacterBefore(std::string_view Bytes, std::size_t At) {
    while (At > 0 && At < Bytes.size() && IsContinuation(Bytes[At]))
        --At;
    return At;
}

// The byte offset of Utf16 units after From, within Bytes.
std::size_t BytesOfUnits(std::string_view Bytes, std::size_t From, int Utf16);

// The pane's bytes as text. A leading U+FEFF is a character like any other: decoding must not
// take it for a byte order mark and drop it.
QString FromPaneBytes(std::string_view Bytes);
// What a line shows: its characters, with a lone LF as a line break and a lone CR as its
// control picture. The mapping keeps one UTF-16 unit for each, so offsets stay the same.
QString DisplayText(std::string_view Bytes);
// The UTF-16 units of whole characters.
int Utf16Length(std::string_view Bytes);
// Text from elsewhere as pane bytes: its line ends, whatever they are (CR LF, CR, LF, U+2028,
// U+2029), become CR LF; a tab stays, as do other controls, NUL included; half a surrogate
// pair becomes "?".
std::string FromOutside(const QString& Pasted);
// The same written to Out, which needs room for MostBytesFromOutside(Pasted.size()) bytes, in
// one pass; the length written is returned.
std::size_t FromOutside(QStringView Pasted, char* Out);
// Three bytes for any UTF-16 unit: a character of one unit takes three at most, a pair four,
// and a line end of one or two units two.
constexpr std::size_t MostBytesFromOutside(qsizetype Units) {
    return 3 * static_cast<std::size_t>(Units);
}
