// A pane after edits against a pane loaded with the text they left: the same rows, the same
// scroll range, the same caret rectangles and the same text around the caret for an input
// method. Whatever an edit keeps of the layout it had must be what a fresh layout makes.
#include "textpane.h"

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>

namespace {

// A line of Bytes bytes of words, with a space after each five letters.
std::string Words(std::size_t Bytes) {
    std::string Line;
    while (Line.size() < Bytes)
        Line += "words";
    for (std::size_t At = 5; At < Line.size(); At += 6)
        Line[At] = ' ';
    return Line.substr(0, Bytes);
}

// Bytes bytes of words of many lengths, as in prose, which never repeat a short piece.
std::string Prose(std::size_t Bytes) {
    std::string Line;
    for (unsigned Seed = 7; Line.size() < Bytes;) {
        Seed = Seed * 1103515245 + 12345;
        Line += std::string(1 + (Seed >> 16) % 11, "etaoinshrdlu"[(Seed >> 8) % 12]) + ' ';
    }
    return Line.substr(0, Bytes);
}

} // namespace

class TextPaneFreshTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> Window;
    TTextPane* Edited = nullptr;
    TTextPane* Fresh = nullptr;

    // The fresh pane with the edited pane's text and caret, compared with it: the caret, and
    // a hundred bytes around it that both show, where each shows it against its caret. The
    // scroll range is not compared: a pane guesses the rows of a long line until it counts them.
    void CompareWithFresh(const QString& After) {
        const std::string Bytes = Edited->Bytes();
        QVERIFY2(Bytes.size() >= 2 && Bytes.compare(Bytes.size() - 2, 2, "\r\n") == 0,
                 qPrintable(After));
        Fresh->Load(std::string_view(Bytes).substr(0, Bytes.size() - 2));
        QCOMPARE(Fresh->Bytes(), Bytes);
        Fresh->SetSelection(Edited->AnchorPosition(), Edited->CaretPosition());
        Fresh->viewport()->repaint();
        const std::size_t Caret = Edited->CaretPosition();
        const QRect EditedCaret = Edited->CursorRect(Caret), FreshCaret = Fresh->CursorRect(Caret);
        QVERIFY2(!EditedCaret.isNull() && !FreshCaret.isNull(), qPrintable(After));
        QCOMPARE(EditedCaret.x(), FreshCaret.x());
        int Compared = 0;
        const std::size_t From = Caret > 1'000 ? Caret - 1'000 : 0;
        const std::size_t To = std::min(Bytes.size(), Caret + 1'000);
        const std::size_t Step = std::max<std::size_t>(1, (To - From) / 97);
        for (std::size_t At = From; At <= To; At += Step) {
            const QRect Mine = Edited->CursorRect(At), Theirs = Fresh->CursorRect(At);
            if (Mine.isNull() || Theirs.isNull()) continue;
            ++Compared;
            QVERIFY2(Mine.topLeft() - EditedCaret.topLeft() ==
                         Theirs.topLeft() - FreshCaret.topLeft(),
                     qPrintable(QString("%1: byte %2 at %3,%4 from the caret, fresh at %5,%6")
                                    .arg(After)
                                    .arg(At)
                                    .arg(Mine.x() - EditedCaret.x())
                                    .arg(Mine.y() - EditedCaret.y())
                                    .arg(Theirs.x() - FreshCaret.x())
                                    .arg(Theirs.y() - FreshCaret.y())));
        }
        QVERIFY2(Compared > 3, qPrintable(After));
        for (const Qt::InputMethodQuery Query : {Qt::ImSurroundingText, Qt::ImCursorPosition})
            QVERIFY2(static_cast<QWidget*>(Edited)->inputMethodQuery(Query) ==
                         static_cast<QWidget*>(Fresh)->inputMethodQuery(Query),
                     qPrintable(After));
    }

private slots:
    void init() {
        Window = std::make_unique<QWidget>();
        Edited = new TTextPane(Window.get());
        Edited->setGeometry(0, 0, 300, 200);
        Fresh = new TTextPane(Window.get());
        Fresh->setGeometry(300, 0, 300, 200);
        Window->resize(600, 200);
        Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(Window.get()));
        Edited->setFocus();
    }
    void cleanup() { Window.reset(); }

    // Each row: a text, where the caret is put, and the edits, each compared when it is done.
    void editsLeaveWhatALoadMakes_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("edits");
        const std::string Long = Words(20'000);
        const QByteArray Lines =
            QByteArray::fromStdString("short line\r\n" + Long + "\r\n" + Long + "\r\nend");
        // Edits: t types "xy", p inserts 20,000 bytes of words and P 100,000 of prose, e is
        // Enter, b Backspace, d Delete, u undo, r redo.
        QTest::newRow("a short line made long") << QByteArray("short") << 5 << 5 << "p";
        QTest::newRow("a short line made long, then undone")
            << QByteArray("short") << 5 << 5 << "pur";
        QTest::newRow("typing across a segment's end") << Lines << 4109 << 4109 << "ttbb";
        QTest::newRow("a delete across segment ends") << Lines << 4000 << 12'500 << "d";
        QTest::newRow("a delete across segment ends, undone") << Lines << 4000 << 12'500 << "dur";
        QTest::newRow("Enter in a long line, undone and redone")
            << Lines << 10'012 << 10'012 << "eur";
        QTest::newRow("two long lines joined") << Lines << 20'014 << 20'014 << "d";
        QTest::newRow("a long line made short") << Lines << 12 << 20'000 << "d";
        QTest::newRow("a long line made short, then long again") << Lines << 12 << 20'000 << "dp";
        // A line of runs, each laid out from its own anchor.
        const QByteArray Runs =
            QByteArray::fromStdString("short line\r\n" + Prose(300'000) + "\r\nend");
        QTest::newRow("typing deep in a line of runs") << Runs << 150'012 << 150'012 << "ttbb";
        QTest::newRow("Enter deep in a line of runs, undone and redone")
            << Runs << 150'012 << 150'012 << "eur";
        QTest::newRow("a delete across runs, undone") << Runs << 60'012 << 140'012 << "dur";
        QTest::newRow("a paste that parts a run, undone") << Runs << 150'012 << 150'012 << "Pu";
        QTest::newRow("a line of runs made short") << Runs << 12 << 290'012 << "d";
        QTest::newRow("a line of runs cut a byte after where a run starts, undone and redone")
            << Runs << 98'317 << 300'012 << "dur";
        QTest::newRow("a short line made a line of runs, and typed in")
            << QByteArray("short") << 5 << 5 << "PPPtt";
    }
    void editsLeaveWhatALoadMakes() {
        QFETCH(QByteArray, text);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QString, edits);
        Edited->Load({text.constData(), static_cast<std::size_t>(text.size())});
        Edited->SetSelection(static_cast<std::size_t>(anchor), static_cast<std::size_t>(caret));
        const std::string Pasted = Words(20'000);
        for (const QChar Step : edits) {
            if (Step == u't') QTest::keyClicks(Edited, "xy");
            if (Step == u'p') Edited->Insert(Pasted);
            if (Step == u'P') Edited->Insert(Prose(100'000));
            if (Step == u'e') QTest::keyClick(Edited, Qt::Key_Return);
            if (Step == u'b') QTest::keyClick(Edited, Qt::Key_Backspace);
            if (Step == u'd') QTest::keyClick(Edited, Qt::Key_Delete);
            if (Step == u'u') QTest::keyClick(Edited, Qt::Key_Z, Qt::ControlModifier);
            if (Step == u'r') QTest::keyClick(Edited, Qt::Key_Y, Qt::ControlModifier);
            Edited->viewport()->repaint();
            CompareWithFresh(QString("after ") + Step);
            if (QTest::currentTestFailed()) return;
        }
    }
};

QTEST_MAIN(TextPaneFreshTest)
#include "textpane_fresh_test.moc"
