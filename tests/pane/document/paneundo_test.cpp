// A pane's undo history: which edits join the last step and which make steps of their own, and
// how undo and redo hand the steps over.
#include "paneundo.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One thing done to the history: an edit noted, or, with Break, a caret move between edits,
// or, with RedoNothing, a redo while there is nothing to redo.
struct TStep {
    std::size_t Pos = 0;
    std::string Removed;
    std::string Inserted;
    TEditKind Kind = TEditKind::Other;
    bool Break = false;
    bool RedoNothing = false;
};

struct TUndoCase {
    const char* Name;
    std::vector<TStep> Steps;
    std::size_t Undos; // steps there are to undo at the end
    TStep Last;        // the last of them
};

void PrintTo(const TUndoCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

TStep Typed(std::size_t Pos, std::string Text) {
    return {Pos, "", std::move(Text), TEditKind::Typing};
}
TStep Deleted(std::size_t Pos, std::string Text, TEditKind Kind) {
    return {Pos, std::move(Text), "", Kind};
}
TStep Other(std::size_t Pos, std::string Text) {
    return {Pos, "", std::move(Text), TEditKind::Other};
}
TStep Moved() {
    TStep Step;
    Step.Break = true;
    return Step;
}
TStep RedoNothing() {
    TStep Step;
    Step.RedoNothing = true;
    return Step;
}

class UndoHistory : public testing::TestWithParam<TUndoCase> {};

TEST_P(UndoHistory, JoinsStepsOfOneKindInARow) {
    const TUndoCase& Case = GetParam();
    TUndoHistory History;
    for (const TStep& Step : Case.Steps) {
        if (Step.Break)
            History.Break();
        else if (Step.RedoNothing)
            EXPECT_EQ(History.Redo(), nullptr);
        else
            History.Record(Step.Pos, TSpans(Step.Removed), TSpans(Step.Inserted), Step.Kind);
    }
    // Undone one after another: the last step comes first, and all go over to redo.
    std::vector<const TEdit*> Undone;
    for (const TEdit* Step = History.Undo(); Step; Step = History.Undo()) {
        if (Undone.empty()) {
            EXPECT_EQ(Step->Pos, Case.Last.Pos);
            EXPECT_EQ(Step->Removed.Joined(), Case.Last.Removed);
            EXPECT_EQ(Step->Inserted.Joined(), Case.Last.Inserted);
            EXPECT_EQ(Step->Kind, Case.Last.Kind);
        }
        Undone.push_back(Step);
    }
    EXPECT_EQ(Undone.size(), Case.Undos);
    EXPECT_FALSE(History.CanUndo());
    EXPECT_EQ(History.CanRedo(), Case.Undos > 0);
    std::size_t Redone = 0;
    while (History.Redo())
        ++Redone;
    EXPECT_EQ(Redone, Case.Undos);
    EXPECT_EQ(History.CanUndo(), Case.Undos > 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, UndoHistory, testing::Values(
    TUndoCase{"TypingOnJoins", {Typed(0, "a"), Typed(1, "b"), Typed(2, "c")}, 1, Typed(0, "abc")},
    TUndoCase{"TypingElsewhereDoesNot", {Typed(0, "a"), Typed(5, "b")}, 2, Typed(5, "b")},
    TUndoCase{"ACaretMoveBreaks", {Typed(0, "a"), Moved(), Typed(1, "b")}, 2, Typed(1, "b")},
    TUndoCase{"NothingToRedoBreaksNothing", {Typed(0, "a"), RedoNothing(), Typed(1, "b")}, 1,
              Typed(0, "ab")},
    TUndoCase{"DeletingBackJoins",
              {Deleted(2, "c", TEditKind::DeletingBack), Deleted(1, "b", TEditKind::DeletingBack)},
              1, Deleted(1, "bc", TEditKind::DeletingBack)},
    TUndoCase{"DeletingForwardJoins",
              {Deleted(1, "b", TEditKind::DeletingForward),
               Deleted(1, "c", TEditKind::DeletingForward)},
              1, Deleted(1, "bc", TEditKind::DeletingForward)},
    TUndoCase{"KindsDoNotJoin", {Typed(0, "a"), Deleted(0, "a", TEditKind::DeletingBack)}, 2,
              Deleted(0, "a", TEditKind::DeletingBack)},
    TUndoCase{"OtherEditsNeverJoin", {Other(0, "a"), Other(1, "b")}, 2, Other(1, "b")},
    TUndoCase{"TypingOverASelectionStartsAStep",
              {Typed(0, "a"), {1, "xy", "b", TEditKind::Typing}}, 2,
              {1, "xy", "b", TEditKind::Typing}}),
    [](const testing::TestParamInfo<TUndoCase>& Info) { return Info.param.Name; });
// clang-format on

TEST(UndoHistory, AnEditLeavesNothingToRedo) {
    TUndoHistory History;
    History.Record(0, {}, TSpans("a"), TEditKind::Other);
    ASSERT_NE(History.Undo(), nullptr);
    EXPECT_TRUE(History.CanRedo());
    History.Record(0, {}, TSpans("b"), TEditKind::Other);
    EXPECT_FALSE(History.CanRedo());
    History.Clear();
    EXPECT_FALSE(History.CanUndo());
}

} // namespace
