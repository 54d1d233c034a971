/*
 * Keeps two stacks of edits: recording extends or adds the top undo step and drops the redo steps,
 * while undoing and redoing pass one step across.
 */
#include "paneundo.h"

#include <utility>

void TUndoHistory::Clear() {
    Undos = {};
    Redos = {};
    MayMerge = false;
}

void TUndoHistory::Record(std::size_t Pos, TSpans Removed, TSpans Inserted, TEditKind Kind) {
    TEdit* Last = Undos.empty() ? nullptr : &Undos.back();
    const bool Merge = MayMerge && Last && Last->Kind == Kind && Kind != TEditKind::Other;
    // Typing at 5 joins a step at 4 that holds one byte, since 4 + 1 is 5.
    if (Merge && Kind == TEditKind::Typing && Removed.Empty() &&
        Last->Pos + Last->Inserted.Size() == Pos) {
        Last->Inserted.Append(Inserted);
    } else if (Merge && Kind == TEditKind::DeletingBack && Inserted.Empty() &&
               Pos + Removed.Size() == Last->Pos && Last->Inserted.Empty()) {
        // Bytes deleted backwards lie before those already removed, so they go in front and the
        // step's start moves down.
        Last->Removed.Prepend(Removed);
        Last->Pos = Pos;
    } else if (Merge && Kind == TEditKind::DeletingForward && Inserted.Empty() &&
               Pos == Last->Pos && Last->Inserted.Empty()) {
        Last->Removed.Append(Removed);
    } else {
        Undos.push_back({Pos, std::move(Removed), std::move(Inserted), Kind});
    }
    Redos.clear();
    MayMerge = Kind != TEditKind::Other;
}

const TEdit* TUndoHistory::Undo() {
    return Move(Undos, Redos);
}

const TEdit* TUndoHistory::Redo() {
    return Move(Redos, Undos);
}

const TEdit* TUndoHistory::Move(std::vector<TEdit>& From, std::vector<TEdit>& To) {
    if (From.empty()) return nullptr;
    // Otherwise the next keystroke could join an older step now on top.
    MayMerge = false;
    To.push_back(std::move(From.back()));
    From.pop_back();
    return &To.back();
}
