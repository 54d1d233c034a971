/*
 * Converts bytes to the text of a document, and a block of the document back to bytes. On the way
 * in CR LF becomes a block break, while a lone LF or CR becomes a character inside the block,
 * which PaneLineBytes turns back into that byte. Invalid UTF-8 becomes "?" and does not come back.
 */
#include "panetext.h"

namespace {

bool IsContinuation(unsigned char Byte) {
    return (Byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at Bytes[At], or 0 when none starts there.
// Overlong forms, surrogates and values past U+10FFFF are not valid.
std::size_t ValidSequence(std::string_view Bytes, std::size_t At) {
    const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Bytes[At + I]); };
    const unsigned char Lead = Byte(0);
    std::size_t Length = 0;
    unsigned char Low = 0x80, High = 0xBF; // allowed range of the second byte
    if (Lead < 0x80) return 1;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        // E0 80 80 would be an overlong form: its second byte, 80, is below A0, so the result is
        // 0.
        if (Lead == 0xE0) Low = 0xA0;
        if (Lead == 0xED) High = 0x9F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        if (Lead == 0xF0) Low = 0x90;
        if (Lead == 0xF4) High = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so that Byte(1) is not read past the end when a lead byte comes
    // last.
    if (At + Length > Bytes.size() || Byte(1) < Low || Byte(1) > High) return 0;
    for (std::size_t I = 2; I < Length; ++I)
        if (!IsContinuation(Byte(I))) return 0;
    return Length;
}

} // namespace

QString PaneTextFromBytes(std::string_view Bytes) {
    const std::size_t Nul = Bytes.find('\0');
    Bytes = Bytes.substr(0, Nul);
    QString Text;
    Text.reserve(static_cast<qsizetype>(Bytes.size()));
    std::size_t At = 0;
    std::size_t Plain = 0; // start of the run of valid bytes not yet decoded
    const auto Flush = [&](std::size_t Until) {
        Text += QString::fromUtf8(Bytes.data() + Plain, static_cast<qsizetype>(Until - Plain));
    };
    while (At < Bytes.size()) {
        const char Ch = Bytes[At];
        if (Ch == '\r' || Ch == '\n') {
            Flush(At);
            if (Ch == '\r' && At + 1 < Bytes.size() && Bytes[At + 1] == '\n') {
                Text += QChar('\n');
                At += 2;
            } else {
                Text += Ch == '\n' ? QChar(QChar::LineSeparator) : LoneCarriageReturn;
                ++At;
            }
            Plain = At;
        } else if (std::size_t Length = ValidSequence(Bytes, At)) {
            At += Length;
        } else {
            Flush(At);
            Text += QChar('?');
            ++At;
            // E2 82 41 gives one "?" for E2 and 82 together, then "A".
            while (At < Bytes.size() && IsContinuation(static_cast<unsigned char>(Bytes[At])))
                ++At;
            Plain = At;
        }
    }
    Flush(At);
    // A text cut at a byte 0 gets no line end.
    if (Nul == std::string_view::npos) Text += QChar('\n');
    return Text;
}

int PaneLineCount(const QTextDocument& Document) {
    const int Blocks = Document.blockCount();
    // A block's length counts its separator, so 1 or less means an empty last block: "a\nb\n" has
    // three blocks but two lines.
    return Document.lastBlock().length() <= 1 ? Blocks - 1 : Blocks;
}

std::string PaneLineBytes(const QTextBlock& Block) {
    QString Line = Block.text();
    Line.replace(QChar(QChar::LineSeparator), QChar('\n'));
    Line.replace(LoneCarriageReturn, QChar('\r'));
    return Line.toStdString();
}
