/*
 * Keeps edits on two stacks and moves one across for each undo or redo; the caller applies the
 * edit returned. A run of adjoining edits of one kind grows the last entry instead, which keeps
 * the caret of the run's start, until MayMerge is cleared.
 */
#include "paneundo.h"

#include <utility>

void TUndoHistory::Clear() {
    Undos = {};
    Redos = {};
    MayMerge = false;
}

void TUndoHistory::Record(std::size_t Pos, std::string Removed, std::string_view Inserted,
                          std::size_t CaretBefore, std::size_t AnchorBefore, TEditKind Kind) {
    TEdit* Last = Undos.empty() ? nullptr : &Undos.back();
    const bool Merge = MayMerge && Last && Last->Kind == Kind && Kind != TEditKind::Other;
    // A letter typed at 6 joins an "a" recorded at 5, as 5 + 1 is 6.
    if (Merge && Kind == TEditKind::Typing && Removed.empty() &&
        Last->Pos + Last->Inserted.size() == Pos) {
        Last->Inserted.append(Inserted);
    } else if (Merge && Kind == TEditKind::DeletingBack && Inserted.empty() &&
               Pos + Removed.size() == Last->Pos && Last->Inserted.empty()) {
        // Deleting back runs leftwards, so the new bytes go in front.
        Last->Removed.insert(0, Removed);
        Last->Pos = Pos;
    } else if (Merge && Kind == TEditKind::DeletingForward && Inserted.empty() &&
               Pos == Last->Pos && Last->Inserted.empty()) {
        Last->Removed.append(Removed);
    } else {
        Undos.push_back(
            {Pos, std::move(Removed), std::string(Inserted), CaretBefore, AnchorBefore, Kind});
    }
    // The undone edits hold offsets into a text that this edit has changed.
    Redos.clear();
    MayMerge = Kind != TEditKind::Other;
}

const TEdit* TUndoHistory::Undo() {
    if (Undos.empty()) return nullptr;
    MayMerge = false;
    Redos.push_back(std::move(Undos.back()));
    Undos.pop_back();
    return &Redos.back();
}

const TEdit* TUndoHistory::Redo() {
    if (Redos.empty()) return nullptr;
    MayMerge = false;
    Undos.push_back(std::move(Redos.back()));
    Redos.pop_back();
    return &Undos.back();
}
