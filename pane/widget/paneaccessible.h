// What a screen reader sees of a text pane.
#pragma once

#include <QString>

#include <cstddef>

class TPaneBuffer;
class TTextPane;

// Makes Qt ask for the interface of this file for every text pane; once is enough.
void InstallTextPaneAccessibility();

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
    // Tells the readers of Pane of the change, if there is one.
    void Tell(TTextPane* Pane, std::size_t Inserted) const;

private:
    std::size_t From = 0;
    std::size_t To = 0; // of the text before the edit
    std::size_t Count = 0;
    QString Removed;
    bool RemovedCut = false; // to what a reader may be told
};
