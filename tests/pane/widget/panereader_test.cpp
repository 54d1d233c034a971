// What a screen reader is told by a text pane, on the accessibility bus as a reader meets it: an
// event after every move and every edit, as Qt's own panes send them, and no event or answer
// larger than the bus can carry, whatever the size of the text.
#include "textpane.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// The most text a test lets one event or answer carry: a D-Bus message holds at most 128 MiB.
constexpr qsizetype MostTold = qsizetype{1} << 20;

struct TTold {
    QAccessible::Event Type = QAccessible::InvalidEvent;
    int Caret = -1;
    int Start = -1; // of the selection
    int End = -1;
    int Position = -1; // of a change
    QString Removed;
    QString Inserted;
};

std::vector<TTold> Told;

void Record(QAccessibleEvent* Event) {
    if (!qobject_cast<TTextPane*>(Event->object())) return;
    TTold Heard;
    Heard.Type = Event->type();
    if (Event->type() == QAccessible::TextCaretMoved) {
        Heard.Caret = static_cast<QAccessibleTextCursorEvent*>(Event)->cursorPosition();
    } else if (Event->type() == QAccessible::TextSelectionChanged) {
        const auto* Selection = static_cast<QAccessibleTextSelectionEvent*>(Event);
        Heard.Caret = Selection->cursorPosition();
        Heard.Start = Selection->selectionStart();
        Heard.End = Selection->selectionEnd();
    } else if (Event->type() == QAccessible::TextUpdated) {
        const auto* Update = static_cast<QAccessibleTextUpdateEvent*>(Event);
        Heard.Position = Update->changePosition();
        Heard.Removed = Update->textRemoved();
        Heard.Inserted = Update->textInserted();
    } else {
        return;
    }
    Told.push_back(Heard);
}

} // namespace

class PaneReaderTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TTextPane> Pane;

    void Load(const QByteArray& Bytes) {
        Pane->Load({Bytes.constData(), static_cast<std::size_t>(Bytes.size())});
    }
    void Select(int AnchorAt, int CaretAt) {
        Pane->SetSelection(static_cast<std::size_t>(AnchorAt), static_cast<std::size_t>(CaretAt));
    }
    QAccessibleTextInterface* Reader() const {
        return QAccessible::queryAccessibleInterface(Pane.get())->textInterface();
    }
    // The events of the last caret move and of the last selection change told since Told was
    // emptied, and whether the caret was told after the last change of the text.
    const TTold* Last(QAccessible::Event Type) const {
        for (auto Heard = Told.rbegin(); Heard != Told.rend(); ++Heard)
            if (Heard->Type == Type) return &*Heard;
        return nullptr;
    }
    bool CaretToldAfterText() const {
        for (auto Heard = Told.rbegin(); Heard != Told.rend(); ++Heard) {
            if (Heard->Type == QAccessible::TextCaretMoved) return true;
            if (Heard->Type == QAccessible::TextUpdated) return false;
        }
        return false;
    }

private slots:
    void initTestCase() {
        InstallTextPaneAccessibility();
        QAccessible::installUpdateHandler(Record);
        // Qt joins the bus from its event loop.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    }
    void init() {
        Pane = std::make_unique<TTextPane>();
        Pane->resize(400, 300);
        Pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(Pane.get()));
        Pane->activateWindow();
        Pane->setFocus();
        Told.clear();
    }
    void cleanup() { Pane.reset(); }

    // After an edit, a reader hears where the caret is, after it hears of the change.
    void caretAfterEveryEdit_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("caret");
        QTest::newRow("typing") << "typing" << 2;
        QTest::newRow("Backspace") << "Backspace" << 0;
        QTest::newRow("Delete, where the caret stays") << "Delete" << 1;
        QTest::newRow("Enter, a line end read as one character") << "Enter" << 2;
        QTest::newRow("undo") << "undo" << 1;
        QTest::newRow("paste") << "paste" << 3;
    }
    void caretAfterEveryEdit() {
        QFETCH(QString, edit);
        QFETCH(int, caret);
        Load("abc");
        Select(1, 1);
        if (edit == "undo") QTest::keyClicks(Pane.get(), "x");
        if (edit == "paste") QGuiApplication::clipboard()->setText("yz");
        Told.clear();
        if (edit == "typing") QTest::keyClicks(Pane.get(), "x");
        if (edit == "Backspace") QTest::keyClick(Pane.get(), Qt::Key_Backspace);
        if (edit == "Delete") QTest::keyClick(Pane.get(), Qt::Key_Delete);
        if (edit == "Enter") QTest::keyClick(Pane.get(), Qt::Key_Return);
        if (edit == "undo") QTest::keyClick(Pane.get(), Qt::Key_Z, Qt::ControlModifier);
        if (edit == "paste") QTest::keyClick(Pane.get(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(Last(QAccessible::TextUpdated));
        QVERIFY(CaretToldAfterText());
        QCOMPARE(Last(QAccessible::TextCaretMoved)->Caret, caret);
        QCOMPARE(Reader()->cursorPosition(), caret);
    }

    // Each change of the selection is told with the caret, down to the selection's collapse.
    void selectionChanges_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("caret");
        QTest::newRow("Shift+Right") << "Shift+Right" << 1 << 3 << 3;
        QTest::newRow("Shift+Left, across the anchor") << "Shift+Left" << 0 << 1 << 0;
        QTest::newRow("Ctrl+A, the line end too") << "Ctrl+A" << 0 << 6 << 6;
        QTest::newRow("collapsed by a move") << "Right" << 2 << 2 << 2;
        QTest::newRow("collapsed by typing over it") << "typing" << 2 << 2 << 2;
    }
    void selectionChanges() {
        QFETCH(QString, change);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, caret);
        Load("abcde");
        if (change.startsWith("Shift")) {
            Select(1, 2);
        } else {
            Select(1, 1);
            QTest::keyClick(Pane.get(), Qt::Key_Right, Qt::ShiftModifier);
        }
        Told.clear();
        if (change == "Shift+Right") QTest::keyClick(Pane.get(), Qt::Key_Right, Qt::ShiftModifier);
        if (change == "Shift+Left") {
            QTest::keyClick(Pane.get(), Qt::Key_Left, Qt::ShiftModifier);
            QTest::keyClick(Pane.get(), Qt::Key_Left, Qt::ShiftModifier);
        }
        if (change == "Ctrl+A") QTest::keyClick(Pane.get(), Qt::Key_A, Qt::ControlModifier);
        if (change == "Right") QTest::keyClick(Pane.get(), Qt::Key_Right);
        if (change == "typing") QTest::keyClicks(Pane.get(), "x");
        const TTold* Selection = Last(QAccessible::TextSelectionChanged);
        QVERIFY(Selection);
        QCOMPARE(Selection->Start, start);
        QCOMPARE(Selection->End, end);
        QCOMPARE(Selection->Caret, caret);
        QCOMPARE(Last(QAccessible::TextCaretMoved)->Caret, caret);
    }

    // A move that selects nothing, before or after, tells no selection.
    void plainMovesTellNoSelection() {
        Load("abcde");
        Select(1, 1);
        Told.clear();
        QTest::keyClick(Pane.get(), Qt::Key_Right);
        QTest::keyClick(Pane.get(), Qt::Key_End);
        QVERIFY(!Last(QAccessible::TextSelectionChanged));
        QCOMPARE(Last(QAccessible::TextCaretMoved)->Caret, 5);
    }

    // A reader's line is the row the pane shows, as in Qt's panes; its paragraph is the whole
    // line, up to its line end.
    void aLineIsADisplayRow() {
        QByteArray Words;
        while (Words.size() < 3000)
            Words += "some words ";
        Load("first\r\n" + Words + "\r\nlast");
        QAccessibleTextInterface* Text = Reader();
        const auto RowY = [&](int Offset) {
            return Pane->CursorRect(static_cast<std::size_t>(Offset + 1)).y(); // one byte a unit
        };
        int Rows = 0;
        for (int At = 7; At < 7 + 800; At += 37) {
            int Start = -1, End = -1;
            const QString Row = Text->textAtOffset(At, QAccessible::LineBoundary, &Start, &End);
            QVERIFY(Start <= At && At < End);
            QCOMPARE(Row.size(), End - Start);
            QCOMPARE(RowY(Start), RowY(At));
            QCOMPARE(RowY(End - 1), RowY(At));
            QVERIFY(RowY(End) > RowY(At));
            QVERIFY(Row.size() < 200);
            Rows += Start == At ? 0 : 1;
        }
        QVERIFY(Rows > 5);
        int Start = -1, End = -1;
        QCOMPARE(Text->textAtOffset(100, QAccessible::ParagraphBoundary, &Start, &End),
                 QString::fromLatin1(Words) + "\n");
        QCOMPARE(Start, 6);
        // The last row of the line ends with the line end.
        const int LastRow = 6 + static_cast<int>(Words.size()) - 1;
        QVERIFY(
            Text->textAtOffset(LastRow, QAccessible::LineBoundary, &Start, &End).endsWith("\n"));
        QCOMPARE(End, 6 + static_cast<int>(Words.size()) + 1);
    }

    // A text of several megabytes: every answer and event carries at most one message's worth,
    // the start of what was asked or changed, and a reader that reads on line by line gets the
    // whole text back.
    void longTextsAreToldInPieces() {
        QByteArray Line;
        while (Line.size() < 3 * MostTold)
            Line += "word \xC3\xA9t\xC3\xA9 ";
        Load("first\r\n" + Line + "\r\nlast");
        const QString Whole = QString::fromStdString(Pane->Bytes())
                                  .replace(QLatin1String("\r\n"), QLatin1String("\n"));
        QAccessibleTextInterface* Text = Reader();
        QCOMPARE(Text->characterCount(), Whole.size());

        const QString Read = Text->text(0, Text->characterCount());
        QVERIFY(Read.size() <= MostTold);
        QVERIFY(Read.size() > MostTold / 2);
        QCOMPARE(Read, Whole.left(Read.size()));
        int Start = -1, End = -1;
        const QString All = Text->textAtOffset(0, QAccessible::NoBoundary, &Start, &End);
        QCOMPARE(All, Read);
        QCOMPARE(Start, 0);
        QCOMPARE(End, All.size());

        // Line by line, as a reader pages through it: pieces that hold the offset asked for.
        QString Lines;
        int Pieces = 0;
        QString Piece = Text->textAtOffset(0, QAccessible::LineBoundary, &Start, &End);
        while (!Piece.isEmpty()) {
            QVERIFY(Piece.size() <= MostTold);
            QCOMPARE(Start, Lines.size());
            QCOMPARE(End - Start, Piece.size());
            int AtStart = -1, AtEnd = -1;
            QCOMPARE(Text->textAtOffset(End - 1, QAccessible::LineBoundary, &AtStart, &AtEnd),
                     Piece);
            Lines += Piece;
            ++Pieces;
            const int Before = End;
            Piece = Text->textAfterOffset(Before - 1, QAccessible::LineBoundary, &Start, &End);
        }
        QCOMPARE(Lines, Whole);
        QVERIFY(Pieces >= 5);

        // Everything selected and deleted, then pasted back.
        Told.clear();
        QTest::keyClick(Pane.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Pane.get(), Qt::Key_Delete);
        const TTold* Removed = Last(QAccessible::TextUpdated);
        QVERIFY(Removed);
        QCOMPARE(Removed->Position, 0);
        QVERIFY(Removed->Removed.size() <= MostTold);
        QCOMPARE(Removed->Removed, Whole.left(Removed->Removed.size()));
        QCOMPARE(Last(QAccessible::TextCaretMoved)->Caret, 0);
        QGuiApplication::clipboard()->setText(Whole);
        Told.clear();
        QTest::keyClick(Pane.get(), Qt::Key_V, Qt::ControlModifier);
        const TTold* Inserted = Last(QAccessible::TextUpdated);
        QVERIFY(Inserted);
        QVERIFY(Inserted->Inserted.size() <= MostTold);
        QCOMPARE(Inserted->Inserted, Whole.left(Inserted->Inserted.size()));
        QCOMPARE(Text->characterCount(), Whole.size());
    }
};

QTEST_MAIN(PaneReaderTest)
#include "panereader_test.moc"
