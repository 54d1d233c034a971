// A pane's undo history: the steps to undo and to redo, and when a keystroke joins the last
// step instead of making one of its own. Pure: no Qt.
#pragma once

#include "panespans.h"

#include <cstddef>
#include <vector>

// Steps of one kind but Other join while nothing else happens between them: typing on where
// the last character went, deleting back or forward from where the last deletion was.
enum class TEditKind { Other, Typing, DeletingBack, DeletingForward };

// One step: Removed was replaced by Inserted at Pos. Both are spans of the text's storage,
// which outlives the history: the text is loaded or cleared only with the history.
struct TEdit {
    std::size_t Pos;
    TSpans Removed;
    TSpans Inserted;
    TEditKind Kind;
};

class TUndoHistory {
public:
    bool CanUndo() const noexcept { return !Undos.empty(); }
    bool CanRedo() const noexcept { return !Redos.empty(); }
    void Clear();

    // Notes an edit that is about to be made, as a step or as part of the last one; nothing is
    // left to redo after it.
    void Record(std::size_t Pos, TSpans Removed, TSpans Inserted, TEditKind Kind);
    // The next edit makes a step of its own: the caret moved, say.
    void Break() noexcept { MayMerge = false; }

    // The step to undo, which then is the first to redo; null when there is none. The step
    // stays valid until the history changes again.
    const TEdit* Undo();
    // The step to redo, which then is the last to undo; null when there is none.
    const TEdit* Redo();

private:
    // Moves the last step of From onto To, and returns it there; null when From has none.
    const TEdit* Move(std::vector<TEdit>& From, std::vector<TEdit>& To);

    std::vector<TEdit> Undos;
    std::vector<TEdit> Redos;
    bool MayMerge = false;
};
