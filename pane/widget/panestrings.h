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
