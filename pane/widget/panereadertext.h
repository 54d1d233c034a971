// A pane's text as a screen reader reads it: at offsets in UTF-16 units in which each line end
// is one "\n", in stretches no longer than one event may carry, and what an edit changed of it.
#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

class QObject;
class TPaneBuffer;

// The UTF-16 counts of the text count a CR LF as two units, where a reader counts one, as Qt's
// own text widgets give it; lines are cut at CR LF only, so each line before Pos ends in one.
std::size_t ReaderOffset(const TPaneBuffer& Text, std::size_t Pos);
// The byte offset of a reader's offset, at a character start and never between CR and LF; the
// end of the text for any offset past it.
std::size_t ReaderPosition(const TPaneBuffer& Text, std::size_t Offset);
// Bytes of the pane as a reader reads them, each CR LF one "\n": in one pass, in place.
QString ReaderText(std::string_view Bytes);
// Where a stretch of the text from From to To is cut to be told: at most MostTold bytes on, at the
// start of a character and never between the CR and the LF of a line end.
std::size_t ToldEnd(const TPaneBuffer& Text, std::size_t From, std::size_t To);
QString ToldText(const TPaneBuffer& Text, std::size_t From, std::size_t To);

// What a screen reader is told of an edit that replaces Length bytes at Pos: what it replaces
// is read before the edit, what replaced it after. A reader counts a CR LF as one "\n", so an edit
// next to a lone CR or LF can join them into one or part them: what the reader is told covers
// them, but not the characters that stay as they were. Of a long text removed or inserted, a
// reader is told its start only, as much as one event may carry; it asks for the rest.
class TReaderEdit {
public:
    struct TChange {
        int Offset = 0;
        QString Removed;
        QString Inserted;
    };

    TReaderEdit(const TPaneBuffer& Text, std::size_t Pos, std::size_t Length);
    // What changed for a reader once Text holds Inserted bytes at Pos.
    TChange Change(const TPaneBuffer& Text, std::size_t Inserted) const;
    // Tells the readers of Pane, which shows Text, of the change, if there is one.
    void Tell(QObject* Pane, const TPaneBuffer& Text, std::size_t Inserted) const;

private:
    std::size_t From = 0;
    std::size_t To = 0; // of the text before the edit
    std::size_t Count = 0;
    QString Removed;
    bool RemovedCut = false; // to what a reader may be told
};
