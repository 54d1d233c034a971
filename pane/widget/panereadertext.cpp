#include "panereadertext.h"

#include "panebuffer.h"
#include "panestrings.h"

#include <QAccessible>

#include <algorithm>

namespace {

// The most bytes of text, and so of UTF-16 units, that a reader is told in one event or answer.
// A D-Bus message holds at most 128 MiB, and a program that sends a larger one is cut off the
// accessibility bus: nothing it says reaches a reader after that. A longer stretch is told up to
// here, and the reader asks on from where it stops.
constexpr std::size_t MostTold = std::size_t{1} << 20;

} // namespace

std::size_t ReaderOffset(const TPaneBuffer& Text, std::size_t Pos) {
    return Text.Utf16Offset(Pos) - Text.LineOf(Pos);
}

std::size_t ReaderPosition(const TPaneBuffer& Text, std::size_t Offset) {
    // In the last line that starts at or before Offset, units are counted alike.
    std::size_t Low = 0, High = Text.LineCount();
    while (High - Low > 1) {
        const std::size_t Middle = Low + (High - Low) / 2;
        (ReaderOffset(Text, Text.LineStart(Middle)) <= Offset ? Low : High) = Middle;
    }
    return std::min(Text.Utf16Position(Offset + Low), Text.LineEnd(Low));
}

QString ReaderText(std::string_view Bytes) {
    QString Read = FromPaneBytes(Bytes);
    QChar* Chars = Read.data();
    qsizetype Kept = 0;
    for (qsizetype At = 0; At < Read.size(); ++At)
        if (Chars[At] != u'\r' || At + 1 == Read.size() || Chars[At + 1] != u'\n')
            Chars[Kept++] = Chars[At];
    Read.truncate(Kept);
    return Read;
}

std::size_t ToldEnd(const TPaneBuffer& Text, std::size_t From, std::size_t To) {
    if (To - From <= MostTold) return To;
    std::size_t End = From + MostTold;
    while (End > From + 1 && (static_cast<unsigned char>(Text.At(End)) & 0xC0) == 0x80)
        --End;
    if (Text.At(End) == '\n' && Text.At(End - 1) == '\r') --End;
    return End;
}

QString ToldText(const TPaneBuffer& Text, std::size_t From, std::size_t To) {
    return ReaderText(Text.Text(From, ToldEnd(Text, From, To) - From));
}

TReaderEdit::TReaderEdit(const TPaneBuffer& Text, std::size_t Pos, std::size_t Length)
    : From(Pos > 0 && Text.At(Pos - 1) == '\r' ? Pos - 1 : Pos),
      To(Pos + Length < Text.Size() && Text.At(Pos + Length) == '\n' ? Pos + Length + 1
                                                                     : Pos + Length),
      Count(Length), Removed(ToldText(Text, From, To)), RemovedCut(ToldEnd(Text, From, To) < To) {}

TReaderEdit::TChange TReaderEdit::Change(const TPaneBuffer& Text, std::size_t Inserted) const {
    // The bytes before From are as they were, and so is the offset of From.
    const std::size_t AddedTo = To - Count + Inserted;
    const QString Added = ToldText(Text, From, AddedTo);
    const bool Cut = RemovedCut || ToldEnd(Text, From, AddedTo) < AddedTo;
    // A CR or an LF taken in that stays as it was is no part of the change.
    const qsizetype Same = !Removed.isEmpty() && !Added.isEmpty() && Removed.front() == u'\r' &&
                           Added.front() == u'\r';
    const qsizetype SameAtEnd = !Cut && Removed.size() > Same && Added.size() > Same &&
                                Removed.back() == u'\n' && Added.back() == u'\n';
    return {static_cast<int>(ReaderOffset(Text, From) + static_cast<std::size_t>(Same)),
            Removed.mid(Same, Removed.size() - Same - SameAtEnd),
            Added.mid(Same, Added.size() - Same - SameAtEnd)};
}

void TReaderEdit::Tell(QObject* Pane, const TPaneBuffer& Text, std::size_t Inserted) const {
    const TChange Changed = Change(Text, Inserted);
    if (Changed.Removed.isEmpty() && Changed.Inserted.isEmpty()) return;
    QAccessibleTextUpdateEvent Event(Pane, Changed.Offset, Changed.Removed, Changed.Inserted);
    QAccessible::updateAccessibility(&Event);
}
