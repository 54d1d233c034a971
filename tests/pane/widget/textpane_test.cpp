// The window's text pane, driven as a user would: keys, the input method, the mouse, the
// clipboard, the scroll bar, focus and a screen reader's interface, on the bytes it holds.
#include "panereadertext.h"
#include "textpane.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The length is passed along with the pointer, so a byte 0 inside the text does not end the copy.
// The comparisons of pane bytes in the tests below rest on this, as QByteArray compares by length
// and content.
QByteArray ToBytes(const std::string& Bytes) {
    return QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}

// UTF-16 units as they are, halves of surrogate pairs too.
QString Utf16(std::u16string_view Units) {
    // The units go in without any conversion, so a lone half such as 0xD800 reaches the clipboard
    // as it was written. The length comes from the view: a literal with a NUL inside has to be
    // given with its count, as the paste row with three units does, or the view would end at the
    // NUL.
    return QString(reinterpret_cast<const QChar*>(Units.data()),
                   static_cast<qsizetype>(Units.size()));
}

// Scripts of keys for the undo tables: a printable character is typed; these stand for keys.
const QMap<QChar, Qt::Key> ScriptKeys = {{u'<', Qt::Key_Left},
                                         {u'>', Qt::Key_Right},
                                         {u'#', Qt::Key_Backspace},
                                         {u'~', Qt::Key_Delete},
                                         {u'|', Qt::Key_Return}};

// What a screen reader reads of pane bytes: each CR LF one "\n".
QString ReaderText(const QByteArray& Bytes) {
    // Only a CR directly before an LF is folded, so a lone CR or LF keeps its own place:
    // "a\r\r\nb" becomes "a", CR, "\n", "b", four units. The size of the result for a prefix of
    // the bytes is the screen reader's offset of that prefix's end, provided the prefix stops
    // neither inside a character nor between a CR and its LF.
    return QString::fromUtf8(Bytes).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

// Qt Test runs the private slots as tests, each once for every row of the slot of the same name
// ending in _data. init and cleanup surround each such run, so a row gets a new window and pane
// and can't depend on the row before. The helpers stand outside the slots section, else they would
// be run as tests themselves. Positions are byte offsets into what the pane holds, which after a
// Load of text without a NUL is that text and a closing CR LF.
class TextPaneTest : public QObject {
    Q_OBJECT

private:
    // A pane between two line edits, for the focus to go somewhere on Tab.
    std::unique_ptr<QWidget> Window;
    // The three raw pointers are children of Window, which deletes them. They are set in init and
    // dangle once cleanup has reset Window, so nothing may use them between the two.
    QLineEdit* Before = nullptr;
    TTextPane* Pane = nullptr;
    QLineEdit* After = nullptr;

    // Pointer and length go in together, so bytes after a NUL reach the pane and the pane itself
    // decides where to stop. An empty array still leaves a CR LF in the pane; a test that needs a
    // pane with no bytes at all calls Clear instead.
    void Load(const QByteArray& Bytes) {
        Pane->Load({Bytes.constData(), static_cast<std::size_t>(Bytes.size())});
    }
    QByteArray Bytes() const { return ToBytes(Pane->Bytes()); }
    // The anchor comes first and the caret second, in bytes. An anchor greater than the caret
    // makes a backward selection, as 3 and 1 do over "abcd" to select "bc" with the caret before
    // the "b"; equal values give a caret alone.
    void Select(int AnchorAt, int CaretAt) {
        Pane->SetSelection(static_cast<std::size_t>(AnchorAt), static_cast<std::size_t>(CaretAt));
    }
    // Cast to int because the tables hold int columns and QCOMPARE wants the same type on both
    // sides. The texts here are far below the range of int.
    int Caret() const { return static_cast<int>(Pane->CaretPosition()); }
    int Anchor() const { return static_cast<int>(Pane->AnchorPosition()); }
    // A point of the viewport where a click puts the caret at byte Pos.
    QPoint PointOf(int Pos) const {
        // The caret rectangle's left edge and its vertical middle: the edge lies between two
        // characters, so a click there resolves to Pos, and the middle keeps clear of the rows
        // above and below. Pos has to be in view, since CursorRect gives a null rectangle for a
        // place that is not. Tests that want the character itself add one pixel to the right.
        const QRect Rect = Pane->CursorRect(static_cast<std::size_t>(Pos));
        return {Rect.x(), Rect.center().y()};
    }
    // Typed as keys: ASCII through keyClicks, other characters as keys that carry them.
    void Type(const QString& Typed) {
        // One character outside ASCII sends the whole string the second way. An empty string
        // counts as all ASCII and types nothing, which the rows without a script rely on.
        if (std::all_of(Typed.begin(), Typed.end(), [](QChar Ch) { return Ch.unicode() < 0x80; }))
            return QTest::keyClicks(Pane, Typed);
        // Split by code point, not by QChar, so that U+1F600 arrives as one key event whose text
        // is a whole surrogate pair. Split by unit it would come as two keys with half a character
        // each.
        for (const char32_t Point : Typed.toUcs4())
            QTest::sendKeyEvent(QTest::Click, Pane, Qt::Key_unknown, QString::fromUcs4(&Point, 1),
                                Qt::NoModifier);
    }
    // Goes through the script one UTF-16 unit at a time, so a script can hold only characters of a
    // single unit; "éé" is typed as two keys. The five characters in ScriptKeys can't be typed as
    // text this way.
    void Run(const QString& Script) {
        for (const QChar Ch : Script) {
            if (ScriptKeys.contains(Ch))
                QTest::keyClick(Pane, ScriptKeys.value(Ch));
            else
                Type(Ch);
        }
    }
    // Menu actions are found by object name, which does not change with the language of their
    // texts, and among the menu's own children only. A name that is not there gives null, which a
    // caller has to check before using it.
    QAction* Action(QMenu* Menu, const QString& Name) const {
        return Menu->findChild<QAction*>(Name, Qt::FindDirectChildrenOnly);
    }
    // Lines "line 0", "line 1" and on, each ended by CR LF.
    static QByteArray Numbered(int Count) {
        QByteArray Text;
        for (int I = 0; I < Count; ++I)
            Text += "line " + QByteArray::number(I) + "\r\n";
        return Text;
    }
    // Stands for the height of one row when tests reckon pages and the room left under the last
    // row. It is taken from the pane's own font, so the checks hold whatever font the platform
    // gives.
    int LineHeight() const { return Pane->fontMetrics().lineSpacing(); }

private slots:
    // A window of three widgets stacked without gaps: 24 pixels of line edit, 200 of pane, 24 of
    // line edit. They are created in that order, which is the order Tab goes through them, so Tab
    // from the pane reaches After and Shift+Tab reaches Before.
    void init() {
        Window = std::make_unique<QWidget>();
        Before = new QLineEdit(Window.get());
        Before->setGeometry(0, 0, 300, 24);
        Pane = new TTextPane(Window.get());
        Pane->setGeometry(0, 24, 300, 200);
        After = new QLineEdit(Window.get());
        After->setGeometry(0, 224, 300, 24);
        Window->resize(300, 248);
        Window->show();
        Window->activateWindow();
        // Keyboard focus is given only to a widget of the active window. Without this wait
        // setFocus could take effect later than the first keys or focus checks of a test.
        QVERIFY(QTest::qWaitForWindowActive(Window.get()));
        Pane->setFocus();
        QTRY_VERIFY(Pane->hasFocus());
        // The clipboard belongs to the application and outlives the window, so what one row copied
        // would still be there for the next. Rows that copy nothing expect an empty text, and the
        // menu rows expect paste to be disabled, only because of this.
        QGuiApplication::clipboard()->clear();
    }
    // Deletes the pane and both line edits with the window, while the application is still
    // running. The next init then starts with no widget of the row before.
    void cleanup() { Window.reset(); }

    // Typing

    void typing_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("caretAfter");
        QTest::newRow("ascii into an empty pane")
            << QByteArray() << 0 << 0 << "hello, world" << QByteArray("hello, world\r\n") << 12;
        QTest::newRow("in the middle")
            << QByteArray("ad") << 1 << 1 << "bc" << QByteArray("abcd\r\n") << 3;
        QTest::newRow("latin-1") << QByteArray("ab") << 1 << 1 << QString::fromUtf8("é")
                                 << QByteArray("a\xC3\xA9"
                                               "b\r\n")
                                 << 3;
        QTest::newRow("three bytes") << QByteArray("ab") << 1 << 1 << QString::fromUtf8("€€")
                                     << QByteArray("a\xE2\x82\xAC\xE2\x82\xAC"
                                                   "b\r\n")
                                     << 7;
        QTest::newRow("four bytes")
            << QByteArray("ab") << 2 << 2 << QString::fromUtf8("\xF0\x9F\x98\x80")
            << QByteArray("ab\xF0\x9F\x98\x80\r\n") << 6;
        // Anchor 3 and caret 1 select "bc" backward. The typed letter takes their place and the
        // caret stands after it at 2, the same result as for a forward selection.
        QTest::newRow("over a selection")
            << QByteArray("abcd") << 3 << 1 << "X" << QByteArray("aXd\r\n") << 2;
        // Bytes 1 to 5 are "b", CR LF and "c", so the typed letter joins two lines: "a", "X" and
        // "d" remain on one line. The CR LF at the end is the one that Load added.
        QTest::newRow("over a selection across lines")
            << QByteArray("ab\r\ncd") << 1 << 5 << "X" << QByteArray("aXd\r\n") << 2;
        // A lone LF is a character inside its line and stays one. Byte 2 is just after it, and the
        // typed letter leaves it alone: it is not turned into CR LF by an edit next to it. The
        // next row asks the same of a lone CR, with the caret before it.
        QTest::newRow("after a lone LF")
            << QByteArray("a\nb") << 2 << 2 << "x" << QByteArray("a\nxb\r\n") << 3;
        QTest::newRow("before a lone CR")
            << QByteArray("a\rb") << 1 << 1 << "x" << QByteArray("ax\rb\r\n") << 2;
        QTest::newRow("on the second line")
            << QByteArray("ab\r\ncd") << 4 << 4 << "x" << QByteArray("ab\r\nxcd\r\n") << 5;
        // Loaded, the pane holds four bytes, and byte 4 is the empty line after the closing CR LF.
        // Text typed there ends without a line end: the CR LF is added by Load, not by an edit.
        QTest::newRow("on the last, empty line")
            << QByteArray("ab") << 4 << 4 << "x" << QByteArray("ab\r\nx") << 5;
    }
    void typing() {
        QFETCH(QByteArray, start);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QString, typed);
        QFETCH(QByteArray, bytes);
        QFETCH(int, caretAfter);
        Load(start);
        Select(anchor, caret);
        Type(typed);
        // The bytes are compared whole, so a row also fails on a change far from the caret. Caret
        // and anchor must both be at the expected place, which shows that no selection is left
        // after typing.
        QCOMPARE(Bytes(), bytes);
        QCOMPARE(Caret(), caretAfter);
        QCOMPARE(Anchor(), caretAfter);
    }

    // Keys that edit, and keys that must not: Backspace and Delete take one character, or the
    // CR LF between two lines as one; Enter makes a CR LF; a key with Ctrl is never text.
    void editKeys_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("caretAfter");
        const Qt::KeyboardModifiers None = Qt::NoModifier, Ctrl = Qt::ControlModifier,
                                    Shift = Qt::ShiftModifier;
        QTest::newRow("backspace") << QByteArray("abc") << 2 << 2 << Qt::Key_Backspace << None
                                   << QByteArray("ac\r\n") << 1;
        // At byte 4 the two bytes before the caret are CR and LF. They go in one press and the
        // caret ends at 2; taking only the LF would leave a lone CR between "ab" and "cd".
        QTest::newRow("backspace joins lines")
            << QByteArray("ab\r\ncd") << 4 << 4 << Qt::Key_Backspace << None
            << QByteArray("abcd\r\n") << 2;
        QTest::newRow("backspace over two bytes")
            << QByteArray("a\xC3\xA9") << 3 << 3 << Qt::Key_Backspace << None << QByteArray("a\r\n")
            << 1;
        QTest::newRow("backspace over four bytes")
            << QByteArray("a\xF0\x9F\x98\x80"
                          "b")
            << 5 << 5 << Qt::Key_Backspace << None << QByteArray("ab\r\n") << 1;
        // The LF stands alone here, so only that one byte goes. In this row and the next the caret
        // moves from 2 to 1 and both letters stay; the joining of CR and LF into one step holds
        // only when they stand together.
        QTest::newRow("backspace over a lone LF")
            << QByteArray("a\nb") << 2 << 2 << Qt::Key_Backspace << None << QByteArray("ab\r\n")
            << 1;
        QTest::newRow("backspace over a lone CR")
            << QByteArray("a\rb") << 2 << 2 << Qt::Key_Backspace << None << QByteArray("ab\r\n")
            << 1;
        QTest::newRow("backspace at the start")
            << QByteArray("ab") << 0 << 0 << Qt::Key_Backspace << None << QByteArray("ab\r\n") << 0;
        QTest::newRow("backspace takes the selection")
            << QByteArray("abcd") << 1 << 3 << Qt::Key_Backspace << None << QByteArray("ad\r\n")
            << 1;
        QTest::newRow("shift backspace") << QByteArray("abc") << 2 << 2 << Qt::Key_Backspace
                                         << Shift << QByteArray("ac\r\n") << 1;
        // Back from byte 7 to the start of the word at 4, so the space before "bar" stays.
        // Ctrl+Delete at the start of the same text takes the space too: it goes forward to where
        // the next word starts, and "bar" is all that is left.
        QTest::newRow("ctrl backspace takes a word")
            << QByteArray("foo bar") << 7 << 7 << Qt::Key_Backspace << Ctrl
            << QByteArray("foo \r\n") << 4;
        QTest::newRow("delete") << QByteArray("abc") << 1 << 1 << Qt::Key_Delete << None
                                << QByteArray("ac\r\n") << 1;
        QTest::newRow("delete joins lines") << QByteArray("ab\r\ncd") << 2 << 2 << Qt::Key_Delete
                                            << None << QByteArray("abcd\r\n") << 2;
        QTest::newRow("delete over three bytes")
            << QByteArray("a\xE2\x82\xAC"
                          "b")
            << 1 << 1 << Qt::Key_Delete << None << QByteArray("ab\r\n") << 1;
        QTest::newRow("delete over a lone LF")
            << QByteArray("a\nb") << 1 << 1 << Qt::Key_Delete << None << QByteArray("ab\r\n") << 1;
        // The text holds a lone CR at byte 1 and a CR LF at 2. Delete takes the lone one only. Had
        // the pane read the two CRs together, or skipped to the LF, the lines would have been
        // joined.
        QTest::newRow("delete a lone CR before a CR LF")
            << QByteArray("a\r\r\nb") << 1 << 1 << Qt::Key_Delete << None
            << QByteArray("a\r\nb\r\n") << 1;
        // Byte 4 is the end of what the pane holds, after its closing CR LF. There is nothing to
        // take, and the line end before the caret must not go either.
        QTest::newRow("delete at the end")
            << QByteArray("ab") << 4 << 4 << Qt::Key_Delete << None << QByteArray("ab\r\n") << 4;
        QTest::newRow("delete takes the selection")
            << QByteArray("ab\r\ncd") << 5 << 1 << Qt::Key_Delete << None << QByteArray("ad\r\n")
            << 1;
        QTest::newRow("ctrl delete takes a word")
            << QByteArray("foo bar") << 0 << 0 << Qt::Key_Delete << Ctrl << QByteArray("bar\r\n")
            << 0;
        QTest::newRow("enter") << QByteArray("ab") << 1 << 1 << Qt::Key_Return << None
                               << QByteArray("a\r\nb\r\n") << 3;
        QTest::newRow("keypad enter")
            << QByteArray("ab") << 1 << 1 << Qt::Key_Enter
            << Qt::KeyboardModifiers(Qt::KeypadModifier) << QByteArray("a\r\nb\r\n") << 3;
        QTest::newRow("shift enter") << QByteArray("ab") << 1 << 1 << Qt::Key_Return << Shift
                                     << QByteArray("a\r\nb\r\n") << 3;
        QTest::newRow("enter over a selection") << QByteArray("abc") << 1 << 2 << Qt::Key_Return
                                                << None << QByteArray("a\r\nc\r\n") << 3;
        // Enter puts its own CR LF after the CR at byte 1, giving CR CR LF. The first CR remains a
        // lone character in its line, and the caret is at 2 plus 2 bytes, past the new line end.
        QTest::newRow("enter after a lone CR") << QByteArray("a\rb") << 2 << 2 << Qt::Key_Return
                                               << None << QByteArray("a\r\r\nb\r\n") << 4;
        // A key event with Ctrl can still carry a text or a control character. This row, Ctrl+Tab
        // and Escape check that none of it gets into the bytes and that the caret does not move.
        QTest::newRow("ctrl with a letter")
            << QByteArray("ab") << 1 << 1 << Qt::Key_B << Ctrl << QByteArray("ab\r\n") << 1;
        QTest::newRow("ctrl tab") << QByteArray("ab") << 1 << 1 << Qt::Key_Tab << Ctrl
                                  << QByteArray("ab\r\n") << 1;
        QTest::newRow("escape") << QByteArray("ab") << 1 << 1 << Qt::Key_Escape << None
                                << QByteArray("ab\r\n") << 1;
    }
    void editKeys() {
        QFETCH(QByteArray, start);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QByteArray, bytes);
        QFETCH(int, caretAfter);
        Load(start);
        Select(anchor, caret);
        // One press for each row. The same bytes, caret and anchor checks serve keys that edit and
        // keys that must do nothing, the latter by expecting the start text with its CR LF and the
        // caret where it was.
        QTest::keyClick(Pane, key, modifiers);
        QCOMPARE(Bytes(), bytes);
        QCOMPARE(Caret(), caretAfter);
        QCOMPARE(Anchor(), caretAfter);
    }

    // A composition shows in the pane without reaching its bytes until it is committed.
    void inputMethod_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("preedit");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<int>("replaceFrom");
        QTest::addColumn<int>("replaceLength");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("caretAfter");
        QTest::newRow("composed and committed")
            << QByteArray("ab") << 1 << "ni" << QString::fromUtf8("你") << 0 << 0
            << QByteArray("a\xE4\xBD\xA0"
                          "b\r\n")
            << 4;
        QTest::newRow("committed at once") << QByteArray() << 0 << "" << QString::fromUtf8("é") << 0
                                           << 0 << QByteArray("\xC3\xA9\r\n") << 2;
        QTest::newRow("replacing the character before")
            << QByteArray("ab") << 2 << ""
            << "X" << -1 << 1 << QByteArray("aX\r\n") << 2;
        // The replaced range counts UTF-16 units from the caret, not bytes. The caret at byte 3 is
        // at unit 2; going back 2 units reaches the start, and 1 unit is "é", which is two bytes.
        // So "éz" becomes "ez" with the caret at byte 1, after what was committed.
        QTest::newRow("replacing a character before, after two bytes")
            << QByteArray("\xC3\xA9z") << 3 << ""
            << "e" << -2 << 1 << QByteArray("ez\r\n") << 1;
        // An empty commit ends the composition. The composed "ka" disappears, no byte changes and
        // the caret is where it was before.
        QTest::newRow("cancelled") << QByteArray("ab") << 1 << "ka"
                                   << "" << 0 << 0 << QByteArray("ab\r\n") << 1;
        QTest::newRow("on the second line") << QByteArray("a\r\nb") << 4 << "s"
                                            << "S" << 0 << 0 << QByteArray("a\r\nbS\r\n") << 5;
    }
    void inputMethod() {
        QFETCH(QByteArray, start);
        QFETCH(int, caret);
        QFETCH(QString, preedit);
        QFETCH(QString, commit);
        QFETCH(int, replaceFrom);
        QFETCH(int, replaceLength);
        QFETCH(QByteArray, bytes);
        QFETCH(int, caretAfter);
        Load(start);
        Select(caret, caret);
        const QByteArray Unchanged = Bytes();
        const int CaretX = Pane->CursorRect().x();
        if (!preedit.isEmpty()) {
            // The Cursor attribute puts the input method's own caret after the last composed unit.
            // That is what lets the check below expect the drawn caret further right while Caret()
            // still gives the old byte.
            QInputMethodEvent Composing(
                preedit, {{QInputMethodEvent::Cursor, static_cast<int>(preedit.size()), 1, {}}});
            QApplication::sendEvent(Pane, &Composing);
            QCOMPARE(Bytes(), Unchanged);
            QCOMPARE(Caret(), caret);
            QVERIFY(Pane->CursorRect().x() > CaretX); // shown after the composed text
        }
        // Sent in each row, also where nothing was composed. The rows with an empty preedit
        // thereby cover an input method that commits at once, and those that replace text already
        // in the pane.
        QInputMethodEvent Committed;
        Committed.setCommitString(commit, replaceFrom, replaceLength);
        QApplication::sendEvent(Pane, &Committed);
        QCOMPARE(Bytes(), bytes);
        QCOMPARE(Caret(), caretAfter);
        // An input method gets the caret's place within its line, in UTF-16 units. The expected
        // value is the size of what follows the last "\n" before the caret: for "a", CR LF, "bS"
        // with the caret at 5 that is "bS", so 2. The call goes through QWidget, where
        // inputMethodQuery is public and virtual.
        QCOMPARE(static_cast<QWidget*>(Pane)->inputMethodQuery(Qt::ImCursorPosition).toInt(),
                 QString::fromUtf8(bytes.left(caretAfter)).section(u'\n', -1).size());
    }

    // A composition becomes text where it was composed before the caret moves elsewhere: by
    // a click, a key, a screen reader. The next one is composed where the caret went.
    void compositionCommitsBeforeMoving_data() {
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("caretAfter");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray Han("\xED\x95\x9C"), Geul("\xEA\xB8\x80"); // 한, 글
        const QByteArray Lines = "line 0\r\nline 1\r\nline 2\r\nline 3" + Han + "\r\n";
        QTest::newRow("a click") << "click" << 43 << Lines + "line 4\r\n" + Geul + "line 5\r\n";
        QTest::newRow("a key") << "home" << 24
                               << "line 0\r\nline 1\r\nline 2\r\n" + Geul + "line 3" + Han +
                                      "\r\nline 4\r\nline 5\r\n";
        QTest::newRow("a screen reader")
            << "reader" << 43 << Lines + "line 4\r\n" + Geul + "line 5\r\n";
        // All of the text after the commit is selected: 48 bytes with the closing CR LF, and 3 for
        // the syllable, so 51. The next commit replaces the selection and is the only thing left,
        // without a line end.
        QTest::newRow("select all") << "select all" << 51 << Geul;
    }
    void compositionCommitsBeforeMoving() {
        QFETCH(QString, move);
        QFETCH(int, caretAfter);
        QFETCH(QByteArray, bytes);
        Load("line 0\r\nline 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5");
        Select(30, 30); // the end of line 3
        const QPoint StartOfLine5 = PointOf(40);
        QInputMethodEvent Composing(QString::fromUtf8("\xED\x95\x9C"), {});
        QApplication::sendEvent(Pane, &Composing);
        if (move == "click") QTest::mouseClick(Pane->viewport(), Qt::LeftButton, {}, StartOfLine5);
        if (move == "home") QTest::keyClick(Pane, Qt::Key_Home);
        if (move == "reader")
            QAccessible::queryAccessibleInterface(Pane)->textInterface()->setCursorPosition(35);
        if (move == "select all") Pane->SelectAll();
        // Checked before the next composition begins, so it shows that the move itself had the
        // first one committed. The bytes at the end then show where the second was put.
        QCOMPARE(Caret(), caretAfter);
        QInputMethodEvent Next(QString::fromUtf8("\xEA\xB7\xB8"), {}); // 그
        QApplication::sendEvent(Pane, &Next);
        QInputMethodEvent Committed;
        Committed.setCommitString(QString::fromUtf8("\xEA\xB8\x80"));
        QApplication::sendEvent(Pane, &Committed);
        QCOMPARE(Bytes(), bytes);
    }

    // Text being composed is underlined, and drawn as the input method asks besides.
    void compositionIsUnderlined() {
        Load("ab");
        Select(2, 2);
        After->setFocus(); // no caret in the pictures
        QTRY_VERIFY(!Pane->hasFocus());
        QInputMethodEvent Composing("cd", {});
        QApplication::sendEvent(Pane, &Composing);
        // The first picture shows "cd" while composed, the second the same letters as text. Place,
        // font and colours being equal, the difference must come from how composed text is drawn.
        // The pictures are taken without focus, so that a blink can't be the difference.
        const QImage Composed = Pane->viewport()->grab().toImage();
        QInputMethodEvent Committed;
        Committed.setCommitString("cd");
        QApplication::sendEvent(Pane, &Committed);
        QCOMPARE(Bytes(), QByteArray("abcd\r\n"));
        QVERIFY(Composed != Pane->viewport()->grab().toImage());
    }
    void compositionIsFormatted() {
        Load("abcd");
        // Measures where the "d" of "abcd" stands, from byte 3 to byte 4, before the pane is
        // loaded with "ab" alone. The composed "cd" is drawn in the same place, and its format
        // covers one unit from unit 1, which is that "d".
        const int From = Pane->CursorRect(3).x(), To = Pane->CursorRect(4).x();
        Load("ab");
        Select(2, 2);
        After->setFocus();
        QTRY_VERIFY(!Pane->hasFocus());
        QTextCharFormat Marked;
        Marked.setBackground(Qt::red);
        QInputMethodEvent Composing(
            "cd", {{QInputMethodEvent::TextFormat, 1, 1, static_cast<QVariant>(Marked)}});
        QApplication::sendEvent(Pane, &Composing);
        const QImage Composed = Pane->viewport()->grab().toImage();
        int Red = 0;
        for (int Y = 0; Y < Composed.height(); ++Y) {
            for (int X = 0; X < Composed.width(); ++X) {
                // Only pure red pixels count, so text drawn over the background with blended edges
                // is passed over. Each red pixel must lie in the measured width, with one pixel to
                // spare on either side for rounding.
                if (Composed.pixelColor(X, Y) != QColor(Qt::red)) continue;
                ++Red;
                QVERIFY2(X >= From - 1 && X <= To + 1, qPrintable(QString::number(X)));
            }
        }
        // The loop above finds nothing to object to in a picture without any red. This check makes
        // a format that was not drawn a failure.
        QVERIFY(Red > 0);
    }

    // Caret moves, and the selection that Shift makes of them.
    void caretMoves_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("anchorAfter");
        QTest::addColumn<int>("caretAfter");
        const Qt::KeyboardModifiers None = Qt::NoModifier, Ctrl = Qt::ControlModifier,
                                    Shift = Qt::ShiftModifier,
                                    CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        const QByteArray Two("abc\r\ndef");                  // pane bytes "abc\r\ndef\r\n", 10
        const QByteArray Words("foo bar baz");               // 13 with its CR LF
        const QByteArray Wide("a\xC3\xA9\xF0\x9F\x98\x80z"); // a é 😀 z
        QTest::newRow("right") << Two << 0 << 0 << Qt::Key_Right << None << 1 << 1;
        // In the Wide text the characters start at bytes 0, 1, 3 and 7. One press passes both
        // bytes of "é", from 1 to 3, and the next row all four of the smiley, from 3 to 7.
        QTest::newRow("right over two bytes") << Wide << 1 << 1 << Qt::Key_Right << None << 3 << 3;
        QTest::newRow("right over four bytes") << Wide << 3 << 3 << Qt::Key_Right << None << 7 << 7;
        QTest::newRow("right over a line end") << Two << 3 << 3 << Qt::Key_Right << None << 5 << 5;
        QTest::newRow("right at the end") << Two << 10 << 10 << Qt::Key_Right << None << 10 << 10;
        QTest::newRow("right over a lone LF")
            << QByteArray("a\nb") << 1 << 1 << Qt::Key_Right << None << 2 << 2;
        // With a selection, an arrow without Shift only closes it: Right goes to its later end and
        // Left to its earlier one, whichever of them is the caret. For 1 to 3 Right gives 3 in
        // both directions, and not 4.
        QTest::newRow("right ends a selection") << Two << 1 << 3 << Qt::Key_Right << None << 3 << 3;
        QTest::newRow("right ends a backward selection")
            << Two << 3 << 1 << Qt::Key_Right << None << 3 << 3;
        QTest::newRow("left") << Two << 2 << 2 << Qt::Key_Left << None << 1 << 1;
        QTest::newRow("left over four bytes") << Wide << 7 << 7 << Qt::Key_Left << None << 3 << 3;
        QTest::newRow("left over a line end") << Two << 5 << 5 << Qt::Key_Left << None << 3 << 3;
        QTest::newRow("left at the start") << Two << 0 << 0 << Qt::Key_Left << None << 0 << 0;
        QTest::newRow("left starts a selection") << Two << 3 << 1 << Qt::Key_Left << None << 1 << 1;
        QTest::newRow("shift right") << Two << 1 << 1 << Qt::Key_Right << Shift << 1 << 2;
        QTest::newRow("shift right grows") << Two << 1 << 2 << Qt::Key_Right << Shift << 1 << 3;
        // The caret steps over CR LF as one even while selecting, from 3 to 5. A stop at 4 would
        // let a selection hold half of a line end.
        QTest::newRow("shift right over a line end")
            << Two << 2 << 3 << Qt::Key_Right << Shift << 2 << 5;
        QTest::newRow("shift left") << Two << 5 << 5 << Qt::Key_Left << Shift << 5 << 3;
        QTest::newRow("down") << Two << 1 << 1 << Qt::Key_Down << None << 6 << 6;
        QTest::newRow("up") << Two << 7 << 7 << Qt::Key_Up << None << 2 << 2;
        QTest::newRow("shift down") << Two << 2 << 2 << Qt::Key_Down << Shift << 2 << 7;
        QTest::newRow("shift up") << Two << 7 << 7 << Qt::Key_Up << Shift << 7 << 2;
        // The second line starts at byte 5, and the caret was at column 3, so it lands on 8. Where
        // the line below is shorter, as in the next row, it stops at that line's end: byte 10,
        // before the CR LF.
        QTest::newRow("down keeps the column")
            << QByteArray("abc\r\nabcdef") << 3 << 3 << Qt::Key_Down << None << 8 << 8;
        QTest::newRow("down to a shorter line")
            << QByteArray("abcdef\r\nab") << 6 << 6 << Qt::Key_Down << None << 10 << 10;
        QTest::newRow("down and down again keeps the column")
            << QByteArray("abcdef\r\nab\r\nabcdef") << 5 << 5 << Qt::Key_Down << None << 10 << 10;
        QTest::newRow("home") << Two << 7 << 7 << Qt::Key_Home << None << 5 << 5;
        QTest::newRow("end") << Two << 6 << 6 << Qt::Key_End << None << 8 << 8;
        QTest::newRow("shift home") << Two << 7 << 7 << Qt::Key_Home << Shift << 7 << 5;
        QTest::newRow("shift end") << Two << 1 << 1 << Qt::Key_End << Shift << 1 << 3;
        // A lone LF is one character in the bytes but shows as a break. End therefore stops before
        // it at 1, and Home in the row after stops behind it at 2, though the buffer counts both
        // pieces as one line.
        QTest::newRow("end stops at a lone LF, shown as a break")
            << QByteArray("a\nb\r\nc") << 0 << 0 << Qt::Key_End << None << 1 << 1;
        QTest::newRow("home after a lone LF")
            << QByteArray("a\nb") << 3 << 3 << Qt::Key_Home << None << 2 << 2;
        QTest::newRow("ctrl home") << Two << 7 << 7 << Qt::Key_Home << Ctrl << 0 << 0;
        QTest::newRow("ctrl end") << Two << 1 << 1 << Qt::Key_End << Ctrl << 10 << 10;
        QTest::newRow("ctrl shift home") << Two << 7 << 7 << Qt::Key_Home << CtrlShift << 7 << 0;
        QTest::newRow("ctrl shift end") << Two << 1 << 1 << Qt::Key_End << CtrlShift << 1 << 10;
        // Words of this text start at bytes 0, 4 and 8. Ctrl+Right passes the word and the space
        // after it, and from the space at 3 it reaches the same 4. Ctrl+Left goes to the start of
        // the word it is in, or of the one before when it stands at a start.
        QTest::newRow("ctrl right") << Words << 0 << 0 << Qt::Key_Right << Ctrl << 4 << 4;
        QTest::newRow("ctrl right from a space")
            << Words << 3 << 3 << Qt::Key_Right << Ctrl << 4 << 4;
        QTest::newRow("ctrl right over a line end")
            << QByteArray("foo\r\nbar") << 3 << 3 << Qt::Key_Right << Ctrl << 5 << 5;
        QTest::newRow("ctrl left") << Words << 11 << 11 << Qt::Key_Left << Ctrl << 8 << 8;
        QTest::newRow("ctrl left from inside a word")
            << Words << 6 << 6 << Qt::Key_Left << Ctrl << 4 << 4;
        QTest::newRow("ctrl shift right")
            << Words << 0 << 0 << Qt::Key_Right << CtrlShift << 0 << 4;
        QTest::newRow("ctrl shift left")
            << Words << 11 << 11 << Qt::Key_Left << CtrlShift << 11 << 8;
        // Right to left: the arrows move on screen, words are taken in the line's reading order.
        const QByteArray Hebrew("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"); // 4 letters
        const QByteArray Mixed("x \xD7\x90\xD7\x91 y");              // x, 2 letters, y
        const QByteArray Latin = Hebrew + " abc";
        const QByteArray HebrewWords = Hebrew + " \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";
        // The line reads from right to left, so Right on the screen goes back in the bytes: from
        // 8, the end, over the last letter's two bytes to 6. Left from the start goes on to 2.
        QTest::newRow("right to left: right goes back")
            << Hebrew << 8 << 8 << Qt::Key_Right << None << 6 << 6;
        QTest::newRow("right to left: left goes on")
            << Hebrew << 0 << 0 << Qt::Key_Left << None << 2 << 2;
        QTest::newRow("right to left: shift right")
            << Hebrew << 8 << 8 << Qt::Key_Right << Shift << 8 << 6;
        // The first line is four bytes with its line end, so the Hebrew line starts at 4. Right
        // there goes past the line's beginning, to the end of "ab" at 2 and not between CR and LF.
        // Left at the end of such a line goes the other way, from 8 over the CR LF to 10.
        QTest::newRow("right to left: right at the start goes to the line before")
            << "ab\r\n" + Hebrew << 4 << 4 << Qt::Key_Right << None << 2 << 2;
        QTest::newRow("right to left: left at the end goes to the next line")
            << Hebrew + "\r\nab" << 8 << 8 << Qt::Key_Left << None << 10 << 10;
        // Each word is four letters of two bytes, with a space between: the second word starts at
        // byte 9 and the text ends at 17. Both moves end at 9, Ctrl+Right going back to the word's
        // start and Ctrl+Left going on to it from 0.
        QTest::newRow("right to left: ctrl right goes back a word")
            << HebrewWords << 17 << 17 << Qt::Key_Right << Ctrl << 9 << 9;
        QTest::newRow("right to left: ctrl left goes on a word")
            << HebrewWords << 0 << 0 << Qt::Key_Left << Ctrl << 9 << 9;
        // From byte 1, after the "x", Right lands at 4, between the two Hebrew letters. The next
        // row goes back from 4 to 1 with Left, so the pair of moves undo each other across the
        // change of direction.
        QTest::newRow("mixed: right into a right-to-left run")
            << Mixed << 1 << 1 << Qt::Key_Right << None << 4 << 4;
        QTest::newRow("mixed: left out of it") << Mixed << 4 << 4 << Qt::Key_Left << None << 1 << 1;
        // Eight bytes of Hebrew and then " abc" make a line of 12 bytes that reads from right to
        // left. Right from 12 gives 8, the end of the Hebrew word, and Left from 8 gives 12 again.
        QTest::newRow("mixed: right from the end of a right-to-left line")
            << Latin << 12 << 12 << Qt::Key_Right << None << 8 << 8;
        QTest::newRow("mixed: left at the start of that run")
            << Latin << 8 << 8 << Qt::Key_Left << None << 12 << 12;
    }
    void caretMoves() {
        QFETCH(QByteArray, start);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, anchorAfter);
        QFETCH(int, caretAfter);
        Load(start);
        Select(anchor, caret);
        const QByteArray Unchanged = Bytes();
        QTest::keyClick(Pane, key, modifiers);
        QCOMPARE(Caret(), caretAfter);
        QCOMPARE(Anchor(), anchorAfter);
        // A move must not edit. Unchanged was read back after Load, so it already has the closing
        // CR LF.
        QCOMPARE(Bytes(), Unchanged);
    }

    // Page Down and Page Up move the caret and the view by about a page of rows.
    void pageKeys_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("move") << Qt::KeyboardModifiers(Qt::NoModifier);
        QTest::newRow("select") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }
    void pageKeys() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Load(Numbered(300));
        // Whole rows that fit in the viewport. The checks below leave a few rows of room around a
        // multiple of this, because a page move may keep some rows of the last page in view.
        const int Page = Pane->viewport()->height() / LineHeight();
        const auto LineOfCaret = [this] {
            return static_cast<int>(Pane->Buffer().LineOf(Pane->CaretPosition()));
        };
        QTest::keyClick(Pane, Qt::Key_PageDown, modifiers);
        const int Down = LineOfCaret();
        QVERIFY2(Down >= Page - 2 && Down <= Page + 1, qPrintable(QString::number(Down)));
        QVERIFY(Pane->TopLine() >= static_cast<std::size_t>(Page - 2));
        QVERIFY(!Pane->CursorRect().isNull()); // in view
        // Without Shift the anchor goes with the caret. With Shift it stays at 0, where Load put
        // it, so that the selection covers everything that was paged over.
        QCOMPARE(Anchor(), modifiers == Qt::NoModifier ? Caret() : 0);
        QTest::keyClick(Pane, Qt::Key_PageDown, modifiers);
        QVERIFY(LineOfCaret() >= 2 * Page - 4);
        QVERIFY(Pane->TopLine() >= static_cast<std::size_t>(2 * Page - 4));
        QTest::keyClick(Pane, Qt::Key_PageUp, modifiers);
        // Page Up from the second page must give the very line the first Page Down reached, not
        // one near it. The pages up and down have to be of one length, or the caret would drift as
        // a user goes back and forth.
        QCOMPARE(LineOfCaret(), Down);
        QVERIFY(!Pane->CursorRect().isNull());
        QTest::keyClick(Pane, Qt::Key_PageUp, modifiers);
        QCOMPARE(Caret(), 0);
        QCOMPARE(Pane->TopLine(), std::size_t(0));
    }

    // The mouse: a click puts the caret, a drag selects, Shift with a click extends.
    void mouseSelection_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("pressAt");
        QTest::addColumn<int>("releaseAt");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<int>("anchorAfter");
        QTest::addColumn<int>("caretAfter");
        const QByteArray Two("hello world\r\nsecond line");
        // "second line" starts at byte 13, after 11 letters and a CR LF. So 16 is three letters
        // into it, and the drag from 6 to 19 selects the end of one line, its line end and the
        // start of the next.
        QTest::newRow("click") << Two << 0 << 4 << 4 << false << 4 << 4;
        QTest::newRow("click on the second line") << Two << 0 << 16 << 16 << false << 16 << 16;
        QTest::newRow("click after two bytes")
            << QByteArray("\xC3\xA9t\xC3\xA9") << 0 << 3 << 3 << false << 3 << 3;
        QTest::newRow("drag forward") << Two << 0 << 2 << 8 << false << 2 << 8;
        QTest::newRow("drag backward") << Two << 0 << 8 << 2 << false << 8 << 2;
        QTest::newRow("drag across lines") << Two << 0 << 6 << 19 << false << 6 << 19;
        // The caret set before the click, at 3, becomes the anchor and the click at 9 the new
        // caret. In the row after, with the caret at 9 and the click at 1, the anchor keeps its
        // place and the selection runs backward.
        QTest::newRow("shift click extends") << Two << 3 << 9 << 9 << true << 3 << 9;
        QTest::newRow("shift click extends backward") << Two << 9 << 1 << 1 << true << 9 << 1;
    }
    void mouseSelection() {
        QFETCH(QByteArray, start);
        QFETCH(int, caret);
        QFETCH(int, pressAt);
        QFETCH(int, releaseAt);
        QFETCH(bool, shift);
        QFETCH(int, anchorAfter);
        QFETCH(int, caretAfter);
        Load(start);
        Select(caret, caret);
        const Qt::KeyboardModifiers Modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        QWidget* Viewport = Pane->viewport();
        QTest::mousePress(Viewport, Qt::LeftButton, Modifiers, PointOf(pressAt));
        // A plain click gets no move event between press and release, as with a hand held still.
        // The drags get a single move straight to their end.
        if (releaseAt != pressAt) QTest::mouseMove(Viewport, PointOf(releaseAt));
        QTest::mouseRelease(Viewport, Qt::LeftButton, Modifiers, PointOf(releaseAt));
        QCOMPARE(Anchor(), anchorAfter);
        QCOMPARE(Caret(), caretAfter);
    }

    // A double click selects the word under it; a drag after it grows the selection by words.
    void doubleClick_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("clickAt");
        QTest::addColumn<int>("dragTo");
        QTest::addColumn<int>("anchorAfter");
        QTest::addColumn<int>("caretAfter");
        const QByteArray Words("foo bar baz\r\nqux");
        QTest::newRow("a word") << Words << 5 << -1 << 4 << 7;
        QTest::newRow("the first word") << Words << 1 << -1 << 0 << 3;
        QTest::newRow("on the second line") << Words << 14 << -1 << 13 << 16;
        // The "h" is at byte 2 and the "é" takes bytes 3 and 4, so the word ends at 8. The click
        // falls on the "é" itself, and the selection has to be in bytes, not in characters.
        QTest::newRow("a word of several bytes")
            << QByteArray("x h\xC3\xA9llo y") << 3 << -1 << 2 << 8;
        // The first word is 4 to 7, and the drag ends in "baz", 8 to 11, so all of both words is
        // selected. Dragged backward to byte 1, the anchor moves over to 7, the end of the first
        // word, and the caret goes to 0: the word clicked first stays selected either way.
        QTest::newRow("dragged forward by words") << Words << 5 << 9 << 4 << 11;
        QTest::newRow("dragged backward by words") << Words << 5 << 1 << 7 << 0;
    }
    void doubleClick() {
        QFETCH(QByteArray, start);
        QFETCH(int, clickAt);
        QFETCH(int, dragTo);
        QFETCH(int, anchorAfter);
        QFETCH(int, caretAfter);
        Load(start);
        QWidget* Viewport = Pane->viewport();
        // PointOf gives the edge between two characters. One pixel to the right lies on the
        // character at clickAt, so the word meant is the one that holds it, also at a word's first
        // letter.
        const QPoint Point = PointOf(clickAt) + QPoint(1, 0);
        QTest::mouseDClick(Viewport, Qt::LeftButton, {}, Point);
        if (dragTo >= 0) QTest::mouseMove(Viewport, PointOf(dragTo) + QPoint(1, 0));
        QTest::mouseRelease(Viewport, Qt::LeftButton, {}, dragTo >= 0 ? PointOf(dragTo) : Point);
        QCOMPARE(Anchor(), anchorAfter);
        QCOMPARE(Caret(), caretAfter);
        QCOMPARE(Bytes(), start + "\r\n");
    }

    // The pane holds eight bytes, the six loaded and the closing CR LF. Select All takes that last
    // line end too, and the selected bytes are given as they are held, with CR LF.
    void selectAll() {
        Load("ab\r\ncd");
        Select(1, 1);
        QTest::keyClick(Pane, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(Anchor(), 0);
        QCOMPARE(Caret(), 8);
        QCOMPARE(ToBytes(Pane->SelectedBytes()), QByteArray("ab\r\ncd\r\n"));
    }

    // A selection is drawn (without the focus, so that no caret blinks meanwhile).
    void selectionShows() {
        Load("selected text");
        After->setFocus();
        QTRY_VERIFY(!Pane->hasFocus());
        const QImage Plain = Pane->viewport()->grab().toImage();
        Select(0, 8);
        const QImage Selected = Pane->viewport()->grab().toImage();
        QVERIFY(Selected != Plain);
        Select(0, 0);
        // Compared pixel by pixel with the first picture, so taking the selection away must leave
        // nothing of it drawn. A caret at 0 in both pictures is not seen, as the focus is
        // elsewhere.
        QCOMPARE(Pane->viewport()->grab().toImage(), Plain);
    }

    // A selection set from outside starts at characters, never inside a CR LF.
    void selectionAtCharacters_data() {
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("expected");
        // "a" "é" CR LF "😀" CR LF: offsets 0, 1, 3, 5, 9 start characters or lines.
        QTest::newRow("a start") << 1 << 1;
        // An offset inside a character or a line end is taken back to its start: 2 is the second
        // byte of "é" and becomes 1, 4 is the LF and becomes 3, 8 is the last byte of the smiley
        // and becomes 5. An offset past the end becomes 11, the size of the held text.
        QTest::newRow("inside two bytes") << 2 << 1;
        QTest::newRow("inside a CR LF") << 4 << 3;
        QTest::newRow("inside four bytes") << 8 << 5;
        QTest::newRow("past the end") << 99 << 11;
    }
    void selectionAtCharacters() {
        QFETCH(int, at);
        QFETCH(int, expected);
        Load("a\xC3\xA9\r\n\xF0\x9F\x98\x80");
        Select(at, at);
        QCOMPARE(Anchor(), expected);
        QCOMPARE(Caret(), expected);
        Type("x");
        // The typed letter shows where the caret really is. Put in at an offset that was not taken
        // back, it would split a character or a line end, and the bytes would differ.
        QCOMPARE(Bytes(), QByteArray("a\xC3\xA9\r\n\xF0\x9F\x98\x80\r\n").insert(expected, 'x'));
    }

    // A triple click selects the whole line with its line end, as Qt's text widgets do; a drag
    // after it grows the selection by lines. A third click away from the other two is a click.
    void tripleClick_data() {
        QTest::addColumn<int>("clickAt");
        QTest::addColumn<int>("moveBy"); // of the third click
        QTest::addColumn<int>("dragTo");
        QTest::addColumn<int>("anchorAfter");
        QTest::addColumn<int>("caretAfter");
        // "foo bar" CR LF "baz qux" CR LF "end" CR LF: lines start at 0, 9, 18; 23 bytes.
        QTest::newRow("a line") << 11 << 0 << -1 << 9 << 18;
        QTest::newRow("the first line") << 1 << 0 << -1 << 0 << 9;
        QTest::newRow("the last line") << 19 << 0 << -1 << 18 << 23;
        QTest::newRow("dragged down by lines") << 2 << 0 << 19 << 0 << 23;
        QTest::newRow("dragged up by lines") << 20 << 0 << 2 << 23 << 0;
        // The third press is 40 pixels to the right of the other two. The value -2 marks that the
        // row has no fixed result: the test asks the pane itself which byte lies at that point.
        QTest::newRow("a third click elsewhere") << 11 << 40 << -1 << -2 << -2;
    }
    void tripleClick() {
        QFETCH(int, clickAt);
        QFETCH(int, moveBy);
        QFETCH(int, dragTo);
        QFETCH(int, anchorAfter);
        QFETCH(int, caretAfter);
        const QByteArray Start("foo bar\r\nbaz qux\r\nend");
        Load(Start);
        QWidget* Viewport = Pane->viewport();
        const QPoint Point = PointOf(clickAt) + QPoint(1, 0);
        const QPoint Third = Point + QPoint(moveBy, 0);
        QTest::mouseDClick(Viewport, Qt::LeftButton, {}, Point);
        // A press right after the double click is the third click, as no events are waited for in
        // between. The release comes last, so that with dragTo set the move happens while the
        // button is down.
        QTest::mousePress(Viewport, Qt::LeftButton, {}, Third);
        if (dragTo >= 0) QTest::mouseMove(Viewport, PointOf(dragTo) + QPoint(1, 0));
        QTest::mouseRelease(Viewport, Qt::LeftButton, {},
                            dragTo >= 0 ? PointOf(dragTo) + QPoint(1, 0) : Third);
        if (anchorAfter == -2) { // a plain click there
            const int At = static_cast<int>(Pane->PositionAt(Third));
            QCOMPARE(Anchor(), At);
            QCOMPARE(Caret(), At);
        } else {
            QCOMPARE(Anchor(), anchorAfter);
            QCOMPARE(Caret(), caretAfter);
        }
        QCOMPARE(Bytes(), Start + "\r\n");
    }

    // Dragging past the bottom of the view scrolls it and selects on.
    void dragScrolls() {
        Load(Numbered(300));
        QWidget* Viewport = Pane->viewport();
        QTest::mousePress(Viewport, Qt::LeftButton, {}, PointOf(1));
        // Twenty moves to the same point, five pixels below the viewport, sent without a pause.
        // The view must have gone down at least 20 lines by the end, so each move has to scroll
        // even when the mouse stays in place.
        for (int I = 0; I < 20; ++I)
            QTest::mouseMove(Viewport, {20, Viewport->height() + 5});
        QTest::mouseRelease(Viewport, Qt::LeftButton, {}, {20, Viewport->height() + 5});
        QVERIFY(Pane->TopLine() >= 20);
        QCOMPARE(Anchor(), 1);
        QVERIFY(Pane->Buffer().LineOf(Pane->CaretPosition()) >= Pane->TopLine());
        QVERIFY(!Pane->CursorRect().isNull());
    }

    // A drag held still past the top or the bottom keeps scrolling and selecting, and stops
    // when the button is let go.
    void dragHeldScrolls_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("down");
        QTest::newRow("past the bottom") << 0 << true;
        QTest::newRow("past the top") << 200 << false;
    }
    void dragHeldScrolls() {
        QFETCH(int, top);
        QFETCH(bool, down);
        Load(Numbered(300));
        Pane->verticalScrollBar()->setValue(top);
        QWidget* Viewport = Pane->viewport();
        const int Pressed = static_cast<int>(Pane->Buffer().LineStart(top + 3)) + 1;
        QTest::mousePress(Viewport, Qt::LeftButton, {}, PointOf(Pressed));
        const QPoint Past(20, down ? Viewport->height() + 5 : -5);
        // The only move in the test. The scrolling waited for below can't come from further mouse
        // events; it has to go on by itself while the button is held.
        QTest::mouseMove(Viewport, Past);
        const auto Scrolled = [&] { return std::abs(static_cast<int>(Pane->TopLine()) - top); };
        QTRY_VERIFY(Scrolled() >= 10);
        QCOMPARE(Anchor(), Pressed);
        QVERIFY(!Pane->CursorRect().isNull());
        QVERIFY(down ? Caret() > Pressed : Caret() < Pressed);
        QTest::mouseRelease(Viewport, Qt::LeftButton, {}, Past);
        // Read after the release, then compared after 300 ms in which events and timers run. A
        // timer still going after the release would have moved the top line in that time.
        const std::size_t Stopped = Pane->TopLine();
        QTest::qWait(300);
        QCOMPARE(Pane->TopLine(), Stopped);
    }

    // Held further past the edge, a drag scrolls faster: 10 pixels past the bottom scroll a row
    // every 49 ms, 100 pixels a row every millisecond.
    void dragHeldFurtherScrollsFaster() {
        Load(Numbered(3000));
        QWidget* Viewport = Pane->viewport();
        // Rows a second, over the time the wait took: a loaded machine may take longer.
        const auto RowsASecond = [&](int Past) {
            // Both measurements start from the top, so that the second is not cut short by the end
            // of the text. At a row a millisecond, 300 ms take some 300 of the 3,000 lines.
            Pane->verticalScrollBar()->setValue(0);
            QTest::mousePress(Viewport, Qt::LeftButton, {}, PointOf(1));
            QTest::mouseMove(Viewport, {20, Viewport->height() + Past});
            // Read after the move event, which may scroll a row by itself. Only rows that pass
            // while the mouse is held still are counted.
            const std::size_t From = Pane->TopLine();
            QElapsedTimer Clock;
            Clock.start();
            QTest::qWait(300);
            const double Rows = static_cast<double>(Pane->TopLine() - From);
            const double Rate = Rows * 1000 / static_cast<double>(Clock.elapsed());
            QTest::mouseRelease(Viewport, Qt::LeftButton, {}, {20, Viewport->height() + Past});
            return Rate;
        };
        const double Near = RowsASecond(10), Far = RowsASecond(100);
        // The far drag is compared with four times this rate, which would hold for a rate of 0
        // too. At 49 ms a row the near drag does about 20 rows a second, so 2 leaves room for a
        // slow machine.
        QVERIFY2(Near >= 2, QByteArray::number(Near));
        QVERIFY2(Far >= 4 * Near, QByteArray::number(Far) + " against " + QByteArray::number(Near));
    }

    // In a line scrolled part way out of view, a click and the caret's place still agree.
    // The rows of a wrapped line above the top row are not drawn into the pane's margin.
    void marginAboveAScrolledLineStaysClear() {
        // Each five letters become four and a space, so the line is 600 short words of 3,000 bytes
        // in all and wraps into many rows. The pane can then be scrolled by rows within its one
        // line.
        Load(QByteArray(3000, 'w').replace(QByteArray("wwwww"), "wwww "));
        QWheelEvent Event(QPointF(10, 10), Pane->mapToGlobal(QPointF(10, 10)), {}, {0, -120},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Pane->viewport(), &Event);
        // Without rows of the same line above the view there would be nothing that could be drawn
        // into the margin, and the pixel checks would prove nothing.
        QVERIFY(Pane->TopLineRow() > 0);
        const QImage Shot = Pane->viewport()->grab().toImage();
        const QRgb Base = Pane->palette().color(QPalette::Base).rgb();
        // The top three rows of pixels over the whole width must have the plain background colour.
        // Text that begins above the top row and is not clipped would leave marks there.
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < Shot.width(); ++X)
                QCOMPARE(Shot.pixel(X, Y), Base);
    }

    void clickInScrolledLine() {
        const QByteArray Line = QByteArray(3000, 'w').replace(QByteArray("wwwww"), "wwww ");
        Load(Line);
        QWheelEvent Event(QPointF(10, 10), Pane->mapToGlobal(QPointF(10, 10)), {}, {0, -240},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Pane->viewport(), &Event);
        QCOMPARE(Pane->TopLine(), std::size_t(0));
        QVERIFY(Pane->TopLineRow() > 0);
        // Byte 0 is in a row above the view. It may be reported as not shown or as lying above the
        // viewport, and either will do, as long as it is not given a place in view.
        QVERIFY(Pane->CursorRect(0).isNull() || Pane->CursorRect(0).y() < 0);
        // Looks for the first byte whose row starts four or more pixels down. Places out of view
        // have a null rectangle with y 0 and are passed over. Two bytes are added to get away from
        // the row's start, where a click could also mean the end of the row above.
        int Shown = -1;
        for (int Pos = 0; Pos < Line.size() && Shown < 0; ++Pos)
            if (Pane->CursorRect(Pos).y() >= 4) Shown = Pos + 2;
        QVERIFY(Shown > 0);
        const QRect Rect = Pane->CursorRect(Shown);
        QTest::mouseClick(Pane->viewport(), Qt::LeftButton, {}, PointOf(Shown));
        QCOMPARE(Caret(), Shown);
        QCOMPARE(Pane->CursorRect(), Rect); // and nothing scrolled
        QVERIFY(Pane->TopLineRow() > 0);
    }

    // A click under the last line puts the caret at the end.
    void clickBelowText() {
        // The pane holds eight bytes, and the closing CR LF leaves an empty last line. The click,
        // near the lower right corner and far below that line, goes to its one place, byte 8.
        Load("ab\r\ncd");
        QTest::mouseClick(Pane->viewport(), Qt::LeftButton, {},
                          {Pane->viewport()->width() - 5, Pane->viewport()->height() - 5});
        QCOMPARE(Caret(), 8);
    }

    // An edit out of view scrolls back to the caret.
    void editShowsCaret() {
        Load(Numbered(300));
        Select(8, 8);
        Pane->verticalScrollBar()->setValue(100);
        QVERIFY(Pane->CursorRect().isNull());
        Type("x");
        QCOMPARE(Pane->TopLine(), std::size_t(1));
        QVERIFY(!Pane->CursorRect().isNull());
        QCOMPARE(Bytes().left(15), QByteArray("line 0\r\nxline 1"));
    }

    // The clipboard

    void copyAndCut_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QByteArray>("bytes");
        const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
        // The "ö" is two bytes, at 7 and 8, so the text ends at 9 and the pane holds 11. Bytes 1
        // to 7 are "ne", the line end and "tw"; cutting them joins "o" and "ö".
        const QByteArray Start("one\r\ntw\xC3\xB6");
        QTest::newRow("copy") << Start << 1 << 7 << Qt::Key_C << Ctrl
                              << QString::fromUtf8("ne\r\ntw") << Start + "\r\n";
        QTest::newRow("copy backward") << Start << 9 << 5 << Qt::Key_C << Ctrl
                                       << QString::fromUtf8("tw\xC3\xB6") << Start + "\r\n";
        // The clipboard was emptied in init, so an empty text means that the key left it alone. A
        // copy that stored an empty selection would look the same here, but the cut of nothing
        // also shows that no byte goes.
        QTest::newRow("copy nothing")
            << Start << 2 << 2 << Qt::Key_C << Ctrl << QString() << Start + "\r\n";
        QTest::newRow("ctrl insert")
            << Start << 0 << 3 << Qt::Key_Insert << Ctrl << "one" << Start + "\r\n";
        QTest::newRow("cut") << Start << 1 << 7 << Qt::Key_X << Ctrl << "ne\r\ntw"
                             << QByteArray("o\xC3\xB6\r\n");
        QTest::newRow("shift delete") << Start << 0 << 5 << Qt::Key_Delete
                                      << Qt::KeyboardModifiers(Qt::ShiftModifier) << "one\r\n"
                                      << QByteArray("tw\xC3\xB6\r\n");
        QTest::newRow("cut nothing")
            << Start << 2 << 2 << Qt::Key_X << Ctrl << QString() << Start + "\r\n";
    }
    void copyAndCut() {
        QFETCH(QByteArray, start);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, copied);
        QFETCH(QByteArray, bytes);
        Load(start);
        Select(anchor, caret);
        QTest::keyClick(Pane, key, modifiers);
        // The line end is expected as CR LF on the clipboard too, and the letters as text decoded
        // from UTF-8, not as bytes.
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QCOMPARE(Bytes(), bytes);
    }

    // Text from another program: its line ends, whichever they are, become CR LF.
    void pasteFromOutside_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("one line") << "xy" << QByteArray("axyb\r\n");
        QTest::newRow("LF") << "x\ny\n" << QByteArray("ax\r\ny\r\nb\r\n");
        QTest::newRow("CR LF") << "x\r\ny" << QByteArray("ax\r\nyb\r\n");
        QTest::newRow("CR") << "x\ry" << QByteArray("ax\r\nyb\r\n");
        QTest::newRow("a tab stays") << "x\ty" << QByteArray("ax\tyb\r\n");
        QTest::newRow("not ASCII") << QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80")
                                   << QByteArray("a\xC3\xA9\xF0\x9F\x98\x80"
                                                 "b\r\n");
        // The first CR is followed by another CR and so is a line end by itself; the second forms
        // one end with its LF. That makes two, where turning each of the three characters into an
        // end would make three.
        QTest::newRow("CR CR LF") << "x\r\r\ny" << QByteArray("ax\r\n\r\nyb\r\n");
        // LF before CR is no pair. Each counts as a line end of its own, which gives an empty line
        // between "x" and "y".
        QTest::newRow("LF CR") << "x\n\ry" << QByteArray("ax\r\n\r\nyb\r\n");
        QTest::newRow("CR at the end") << "x\r" << QByteArray("ax\r\nb\r\n");
        QTest::newRow("LF at the start") << "\nx" << QByteArray("a\r\nxb\r\n");
        QTest::newRow("line and paragraph separators")
            << Utf16(u"x\u2028y\u2029\r\u2028") << QByteArray("ax\r\ny\r\n\r\n\r\nb\r\n");
        // The count of 3 carries the NUL into the string, and the 7 carries it into the expected
        // bytes: "a", "x", NUL, "y", "b", CR, LF. Pasted text is not cut at a NUL, as loaded text
        // is.
        QTest::newRow("NUL stays") << Utf16({u"x\0y", 3}) << QByteArray("ax\0yb\r\n", 7);
        // U+000B, U+000C and U+0085 are treated as line ends by some programs, but not by the
        // pane. U+0085 takes two bytes in UTF-8, U+007F one.
        QTest::newRow("other controls stay") << Utf16(u"\u000B\u000C\u0085\u007F")
                                             << QByteArray("a\v\f\xC2\x85\x7F"
                                                           "b\r\n");
        // Characters on both sides of the step from two bytes to three: U+07FF is the last that
        // fits in two and U+0800 the first that needs three. U+FEFF is kept and not dropped as a
        // byte order mark.
        QTest::newRow("two and three bytes")
            << Utf16(u"\u00FF\u0100\u07FF\u0800\uFEFF\uFFFF")
            << QByteArray("a\xC3\xBF\xC4\x80\xDF\xBF\xE0\xA0\x80\xEF\xBB\xBF\xEF\xBF\xBF"
                          "b\r\n");
        QTest::newRow("last character") << Utf16(u"\U0010FFFF")
                                        << QByteArray("a\xF4\x8F\xBF\xBF"
                                                      "b\r\n");
        // Six units of which only the "x" is a character. None of the others has a low half right
        // behind a high one, so each gives a "?" of its own: one before the "x" and four after it.
        // UTF-8 has no bytes for a lone half.
        QTest::newRow("half a pair")
            << Utf16(u"\xD800x\xDC00\xDC00\xD800\xD83D") << QByteArray("a?x???\?b\r\n");
        // The first unit is a high half followed by another high half, so it alone becomes a "?".
        // The second must not be used up with it, since it forms the smiley with the third.
        QTest::newRow("half a pair before a pair") << Utf16(u"\xD800\xD83D\xDE00")
                                                   << QByteArray("a?\xF0\x9F\x98\x80"
                                                                 "b\r\n");
        // Three bytes for each unit, as much room as a paste may need.
        QTest::newRow("three bytes each")
            << QString(40, QChar(0x20AC))
            << "a" + QByteArray("\xE2\x82\xAC").repeated(40) + "b\r\n";
        // Line ends at every place in a group of eight units, and a text of more than a block.
        QString Lines;
        QByteArray LineBytes;
        // Lengths of 0 to 19 shift the line ends against groups of eight by every amount. A length
        // that 3 divides gets CR LF and the others LF, so a pair also falls in different places.
        // One round is 230 bytes with each end as CR LF, and 400 rounds are 92,000.
        for (int Length = 0; Length < 20; ++Length) {
            Lines += QString(Length, u'x') + Utf16(Length % 3 ? u"\n" : u"\r\n");
            LineBytes += QByteArray(Length, 'x') + "\r\n";
        }
        QTest::newRow("line ends among plain text") << Lines << "a" + LineBytes + "b\r\n";
        QTest::newRow("more than a block") << Lines.repeated(400) + Utf16(u"\u00E9")
                                           << "a" + LineBytes.repeated(400) +
                                                  "\xC3\xA9"
                                                  "b\r\n";
    }
    void pasteFromOutside() {
        QFETCH(QString, pasted);
        QFETCH(QByteArray, bytes);
        Load("ab");
        Select(1, 1);
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(Pane, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Bytes(), bytes);
        // Starts over with the same text for the second key, so that Shift+Insert is held to the
        // same bytes as Ctrl+V. The clipboard is not set again; a paste must leave it as it is.
        Load("ab");
        Select(1, 1);
        QTest::keyClick(Pane, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(Bytes(), bytes);
    }

    // What the pane copies pastes back as the very bytes, lone CR and LF and all.
    void ownCopyPastesBack_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("lone LF") << QByteArray("a\nb");
        QTest::newRow("lone CR") << QByteArray("a\rb\r");
        QTest::newRow("CR before CR LF") << QByteArray("a\r\r\nb");
        // U+2028, U+2029, U+E00D and U+FEFF. Pasted from another program, the first two would
        // become line ends. Copied from the pane itself they have to come back as they were, so
        // the pane must know its own copies from foreign text.
        QTest::newRow("markers") << QByteArray("\xE2\x80\xA8\xE2\x80\xA9\xEE\x80\x8D\xEF\xBB\xBF");
        QTest::newRow("tab") << QByteArray("a\tb");
    }
    void ownCopyPastesBack() {
        QFETCH(QByteArray, start);
        Load(start);
        const QByteArray Whole = Bytes();
        QTest::keyClick(Pane, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Pane, Qt::Key_X, Qt::ControlModifier);
        // Cutting everything takes the closing CR LF along and none is put back. Whole, pasted
        // once, must therefore give exactly Whole, and pasted again at the caret behind it exactly
        // two of it.
        QCOMPARE(Bytes(), QByteArray());
        QTest::keyClick(Pane, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Bytes(), Whole);
        QTest::keyClick(Pane, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Bytes(), Whole + Whole);
    }

    // The X selection: what is selected is offered, and a middle click pastes it.
    void middleClickPastesSelection() {
        Load("abc\r\nxyz");
        QClipboard* Clipboard = QGuiApplication::clipboard();
        Clipboard->setText("clip");
        // Clipboard and X selection are two stores. On a platform with the clipboard only, this
        // shows that the middle button does nothing, and the rest of the test is skipped, since it
        // needs the second store.
        if (!Clipboard->supportsSelection()) {
            // Without one, a middle click must not paste the clipboard instead.
            QTest::mouseClick(Pane->viewport(), Qt::MiddleButton, {}, PointOf(1));
            QCOMPARE(Bytes(), QByteArray("abc\r\nxyz\r\n"));
            QSKIP("the platform has no X selection");
        }
        Select(5, 5);
        // The selection is made with a key, as a user would, and runs from byte 5 to the end of
        // its line. The clipboard still holds "clip", so the pasted "xyz" can only have come from
        // the selection.
        QTest::keyClick(Pane, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(Clipboard->text(QClipboard::Selection), QString("xyz"));
        QTest::mouseClick(Pane->viewport(), Qt::MiddleButton, {}, PointOf(1));
        QCOMPARE(Bytes(), QByteArray("axyzbc\r\nxyz\r\n"));
    }

    // The X selection is what was selected, also after the selection is gone and the text has
    // changed, until something else is selected.
    void xSelectionKeepsWhatWasSelected() {
        QClipboard* Clipboard = QGuiApplication::clipboard();
        if (!Clipboard->supportsSelection()) QSKIP("the platform has no X selection");
        Load("abc\r\nxyz");
        // Two letters from outside and a third with Shift+Right. The offered text has to follow
        // the selection as it grows, to all of "xyz".
        Select(5, 7);
        QTest::keyClick(Pane, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(Clipboard->text(QClipboard::Selection), QString("xyz"));
        QTest::mouseClick(Pane->viewport(), Qt::LeftButton, {}, PointOf(1));
        QCOMPARE(Clipboard->text(QClipboard::Selection), QString("xyz"));
        // The click has put the caret at 1, so the text is now "a--bc" and the second line. Then
        // Ctrl+End and Backspace take the closing CR LF. Offsets and bytes have changed, while the
        // X selection must still give what was selected before.
        QTest::keyClicks(Pane, "--");
        QTest::keyClick(Pane, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(Pane, Qt::Key_Backspace);
        QCOMPARE(Clipboard->text(QClipboard::Selection), QString("xyz"));
        QTest::mouseClick(Pane->viewport(), Qt::MiddleButton, {}, PointOf(0));
        QCOMPARE(Bytes(), QByteArray("xyza--bc\r\nxyz"));
    }

    // What was selected stays the X selection after it is deleted, and after the pane's text is
    // loaded anew, which frees the storage that held it.
    void xSelectionOutlivesTheText() {
        QClipboard* Clipboard = QGuiApplication::clipboard();
        if (!Clipboard->supportsSelection()) QSKIP("the platform has no X selection");
        // 250,003 bytes, and the selection adds the closing CR LF. A text of this size makes it a
        // real question whether the offer holds the bytes or only points to them.
        const QByteArray Whole = QByteArray("abc\r\n").repeated(50000) + "end";
        Load(Whole);
        QTest::keyClick(Pane, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Pane, Qt::Key_Delete);
        QCOMPARE(Bytes(), QByteArray());
        // Read as raw bytes of the plain text format and not through text(), so nothing on the way
        // can convert the line ends. It is read once after the deletion and once after the pane
        // holds other text.
        QCOMPARE(Clipboard->mimeData(QClipboard::Selection)->data("text/plain"), Whole + "\r\n");
        Load(QByteArray("other").repeated(100000));
        QCOMPARE(Clipboard->mimeData(QClipboard::Selection)->data("text/plain"), Whole + "\r\n");
    }

    // Undo and redo

    void undoRedo_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("redoModifiers");
        QTest::addColumn<Qt::Key>("redoKey");
        QTest::newRow("ctrl shift z") << (Qt::ControlModifier | Qt::ShiftModifier) << Qt::Key_Z;
        QTest::newRow("ctrl y") << Qt::KeyboardModifiers(Qt::ControlModifier) << Qt::Key_Y;
    }
    void undoRedo() {
        QFETCH(Qt::KeyboardModifiers, redoModifiers);
        QFETCH(Qt::Key, redoKey);
        Load("ab");
        Select(1, 1);
        QTest::keyClicks(Pane, "xyz");
        QTest::keyClick(Pane, Qt::Key_Z, Qt::ControlModifier);
        // One undo takes back all three letters, as they were typed without a move between them,
        // and nothing is left to undo. The redo gives them back together and puts the caret after
        // them, at 4.
        QCOMPARE(Bytes(), QByteArray("ab\r\n"));
        QCOMPARE(Caret(), 1);
        QVERIFY(!Pane->CanUndo());
        QTest::keyClick(Pane, redoKey, redoModifiers);
        QCOMPARE(Bytes(), QByteArray("axyzb\r\n"));
        QCOMPARE(Caret(), 4);
        QVERIFY(!Pane->CanRedo());
        QTest::keyClick(Pane, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(Pane, Qt::Key_Z, Qt::ControlModifier); // nothing more to undo
        QCOMPARE(Bytes(), QByteArray("ab\r\n"));
        QTest::keyClick(Pane, redoKey, redoModifiers);
        QTest::keyClick(Pane, redoKey, redoModifiers); // nothing more to redo
        QCOMPARE(Bytes(), QByteArray("axyzb\r\n"));
    }

    // Which keys make one step to undo. In the scripts '<' and '>' are Left and Right, '#' is
    // Backspace, '~' Delete and '|' Enter; other characters are typed.
    void undoSteps_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("undone");
        QTest::addColumn<int>("caretUndone");
        QTest::newRow("typed characters")
            << QByteArray() << 0 << "abc" << QByteArray("abc\r\n") << QByteArray("\r\n") << 0;
        // Left ends the step: "a" and "b" are one, and the "c" typed between them another. Undo
        // takes the "c" only and leaves the caret where it stood, at 1.
        QTest::newRow("typed after a move")
            << QByteArray() << 0 << "ab<c" << QByteArray("acb\r\n") << QByteArray("ab\r\n") << 1;
        // Left and Right bring the caret back to where the typing stopped, yet the "c" is still a
        // step of its own. It is the move that ends a step, not the place of the next letter.
        QTest::newRow("typed after a move away and back")
            << QByteArray() << 0 << "ab<>c" << QByteArray("abc\r\n") << QByteArray("ab\r\n") << 2;
        QTest::newRow("backspaces") << QByteArray("hello") << 5 << "###" << QByteArray("he\r\n")
                                    << QByteArray("hello\r\n") << 5;
        // Two Deletes at byte 0 undo as one. The caret goes to 2, behind the "he" that came back,
        // and not to 0 where it was while deleting.
        QTest::newRow("deletes") << QByteArray("hello") << 0 << "~~" << QByteArray("llo\r\n")
                                 << QByteArray("hello\r\n") << 2;
        QTest::newRow("typed after a backspace")
            << QByteArray("hello") << 5 << "#x" << QByteArray("hellx\r\n") << QByteArray("hell\r\n")
            << 4;
        // The line end is a step apart from the letter typed after it, so one undo leaves the new
        // empty line. The caret is then at 4, after the first CR LF of the two.
        QTest::newRow("typed after enter")
            << QByteArray() << 0 << "ab|c" << QByteArray("ab\r\nc\r\n") << QByteArray("ab\r\n\r\n")
            << 4;
        QTest::newRow("enter") << QByteArray("ab") << 1 << "|" << QByteArray("a\r\nb\r\n")
                               << QByteArray("ab\r\n") << 1;
        QTest::newRow("backspace over a CR LF")
            << QByteArray("ab\r\ncd") << 4 << "#" << QByteArray("abcd\r\n")
            << QByteArray("ab\r\ncd\r\n") << 4;
        QTest::newRow("multibyte typing") << QByteArray("ab") << 1 << QString::fromUtf8("éé")
                                          << QByteArray("a\xC3\xA9\xC3\xA9"
                                                        "b\r\n")
                                          << QByteArray("ab\r\n") << 1;
    }
    void undoSteps() {
        QFETCH(QByteArray, start);
        QFETCH(int, caret);
        QFETCH(QString, script);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, undone);
        QFETCH(int, caretUndone);
        Load(start);
        Select(caret, caret);
        Run(script);
        QCOMPARE(Bytes(), bytes);
        QTest::keyClick(Pane, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Bytes(), undone);
        QCOMPARE(Caret(), caretUndone);
        QCOMPARE(Anchor(), caretUndone);
        // One redo for one undo brings back the state after the whole script, also in the rows
        // where the script made several steps, since only the last had been undone.
        QTest::keyClick(Pane, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Bytes(), bytes);
    }

    // Undo leaves the caret after what it brings back, with nothing selected, as Qt's own panes
    // do; whichever way the selection went before the edit.
    void undoPutsCaretAfterRestored_data() {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("script");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("caretUndone");
        const QString None;
        // The pane holds 14 bytes: 7 for "hello" with its line end, 5 for "world" and 2 for the
        // closing line end. Everything comes back, and the caret goes behind the last byte.
        QTest::newRow("all deleted") << 0 << 14 << None << Qt::Key_Delete << 14;
        QTest::newRow("all deleted, selected backward") << 14 << 0 << None << Qt::Key_Delete << 14;
        QTest::newRow("part deleted, selected backward") << 9 << 2 << None << Qt::Key_Delete << 9;
        QTest::newRow("part cut") << 2 << 9 << None << Qt::Key_X << 9;
        // The key is only a mark here for no key press, and the script types instead. Replacing
        // the selection and both letters must be one step, as a single undo has to bring back the
        // start text.
        QTest::newRow("typed over, selected backward") << 9 << 2 << "xy" << Qt::Key_unknown << 9;
        QTest::newRow("backspace over a selection") << 2 << 9 << None << Qt::Key_Backspace << 9;
    }
    void undoPutsCaretAfterRestored() {
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QString, script);
        QFETCH(Qt::Key, key);
        QFETCH(int, caretUndone);
        Load("hello\r\nworld");
        const QByteArray Start = Bytes();
        Select(anchor, caret);
        // Only the X key gets Ctrl, to cut; pressed without it, it would type a letter. A row has
        // either a key or a script, and the empty script of the others types nothing.
        if (key == Qt::Key_X)
            QTest::keyClick(Pane, key, Qt::ControlModifier);
        else if (key != Qt::Key_unknown)
            QTest::keyClick(Pane, key);
        Run(script);
        QVERIFY(Bytes() != Start);
        QTest::keyClick(Pane, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Bytes(), Start);
        QCOMPARE(Caret(), caretUndone);
        QCOMPARE(Anchor(), caretUndone);
        QVERIFY(!Pane->CursorRect().isNull());
    }

    // Undo and redo bring back the bytes that were there, not copies of them: the storage the
    // text holds stays as it was after the first round, however many rounds follow.
    void undoRedoHoldsNoCopies_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("loaded") << "load";
        QTest::newRow("pasted") << "paste";
        QTest::newRow("typed") << "type";
    }
    void undoRedoHoldsNoCopies() {
        QFETCH(QString, source);
        // The three sources fill different storage: loaded bytes, a pasted block, and many small
        // pieces typed one by one. Clear is used before the last two because loading an empty text
        // would leave a CR LF.
        const QByteArray Lines = Numbered(20000);
        if (source == "load") {
            Load(Lines);
        } else if (source == "paste") {
            Pane->Clear();
            QGuiApplication::clipboard()->setText(QString::fromLatin1(Lines));
            QTest::keyClick(Pane, Qt::Key_V, Qt::ControlModifier);
        } else {
            Pane->Clear();
            // More than a block of added bytes in all the rounds, if they were copies.
            Run(QString("typed line|").repeated(1300));
        }
        const QByteArray Whole = Bytes();
        QVERIFY(Whole.size() > 1000);
        std::size_t Held = 0;
        for (int Round = 0; Round < 5; ++Round) {
            // The first round deletes everything, which makes the step. The later rounds redo that
            // same step, so from then on each round is one redo and one undo with no new edit.
            if (Round == 0) {
                QTest::keyClick(Pane, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(Pane, Qt::Key_Delete);
            } else {
                QTest::keyClick(Pane, Qt::Key_Y, Qt::ControlModifier);
            }
            QCOMPARE(Bytes(), QByteArray());
            QTest::keyClick(Pane, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(Bytes(), Whole);
            QCOMPARE(Pane->Buffer().Check(), std::string());
            // Taken after the first delete and undo, so what those two needed is part of the
            // measure. From the second round on, any growth means that an undo or a redo wrote
            // bytes again.
            if (Round == 0) Held = Pane->Buffer().AddedCapacity();
            QCOMPARE(Pane->Buffer().AddedCapacity(), Held);
        }
    }

    // The context menu offers what can be done now.
    void contextMenuEnabled_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("undos");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("enabled");
        // Nothing to select, copy or undo, and the clipboard was emptied in init, so every action
        // is off. Where the pane has text, even without a selection, Select All is on.
        QTest::newRow("empty") << QByteArray() << 0 << 0 << "" << 0 << "" << QStringList{};
        QTest::newRow("text") << QByteArray("ab") << 1 << 1 << "" << 0 << ""
                              << QStringList{"select-all"};
        QTest::newRow("a selection")
            << QByteArray("ab") << 0 << 1 << "" << 0 << ""
            << QStringList{"edit-cut", "edit-copy", "edit-delete", "select-all"};
        QTest::newRow("text on the clipboard") << QByteArray("ab") << 1 << 1 << "" << 0 << "x"
                                               << QStringList{"edit-paste", "select-all"};
        QTest::newRow("an edit") << QByteArray("ab") << 1 << 1 << "x" << 0 << ""
                                 << QStringList{"edit-undo", "select-all"};
        QTest::newRow("an edit undone") << QByteArray("ab") << 1 << 1 << "x" << 1 << ""
                                        << QStringList{"edit-redo", "select-all"};
        // The Left between "x" and "y" makes them two steps. With one undone there is a step in
        // each direction, so undo and redo are both offered.
        QTest::newRow("two edits, one undone")
            << QByteArray("ab") << 1 << 1 << "x<y" << 1 << ""
            << QStringList{"edit-undo", "edit-redo", "select-all"};
    }
    void contextMenuEnabled() {
        QFETCH(QByteArray, start);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QString, script);
        QFETCH(int, undos);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, enabled);
        // Loading an empty text would leave a CR LF in the pane, and with it something to select.
        // Clear is the way to a pane without a byte.
        if (start.isEmpty())
            Pane->Clear();
        else
            Load(start);
        Run(script);
        for (int I = 0; I < undos; ++I)
            Pane->Undo();
        Select(anchor, caret);
        if (!clipboard.isEmpty()) QGuiApplication::clipboard()->setText(clipboard);
        // The test owns the menu and deletes it at the end of the row. It is built last, after
        // edits, selection and clipboard are in place, as the actions are checked in the state
        // they were created with.
        const std::unique_ptr<QMenu> Menu(Pane->CreateContextMenu());
        for (const char* Name : {"edit-undo", "edit-redo", "edit-cut", "edit-copy", "edit-paste",
                                 "edit-delete", "select-all"}) {
            QAction* Found = Action(Menu.get(), Name);
            QVERIFY2(Found, Name);
            QVERIFY(!Found->text().isEmpty());
            // The comparison runs both ways: an action in the row's list has to be on and each of
            // the others off. The message names the action that differs.
            QVERIFY2(Found->isEnabled() == enabled.contains(Name), Name);
        }
    }

    // Each action of the context menu does what its key does.
    void contextMenuActions_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("anchorAfter");
        QTest::addColumn<int>("caretAfter");
        QTest::addColumn<QString>("clipboard");
        const QByteArray Start("abc\r\ndef\r\n");
        // Bytes 1 to 6 are "bc", the line end and "d", so "a" and "ef" join to one line. The
        // clipboard held "P" before; cut and copy replace it, and the other rows expect the "P"
        // untouched.
        QTest::newRow("cut") << "edit-cut"
                             << "" << 1 << 6 << QByteArray("aef\r\n") << 1 << 1 << "bc\r\nd";
        QTest::newRow("copy") << "edit-copy"
                              << "" << 1 << 6 << Start << 1 << 6 << "bc\r\nd";
        QTest::newRow("paste") << "edit-paste"
                               << "" << 1 << 6 << QByteArray("aPef\r\n") << 2 << 2 << "P";
        QTest::newRow("delete") << "edit-delete"
                                << "" << 1 << 6 << QByteArray("aef\r\n") << 1 << 1 << "P";
        QTest::newRow("select all") << "select-all"
                                    << "" << 1 << 1 << Start << 0 << 10 << "P";
        QTest::newRow("undo") << "edit-undo"
                              << "xy" << 0 << 0 << Start << 0 << 0 << "P";
        // The two letters are typed, undone by the test and brought back by the action. The caret
        // ends behind them at 2, though the row had set it to 0 before the menu was made.
        QTest::newRow("redo") << "edit-redo"
                              << "xy" << 0 << 0 << QByteArray("xyabc\r\ndef\r\n") << 2 << 2 << "P";
    }
    void contextMenuActions() {
        QFETCH(QString, action);
        QFETCH(QString, script);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QByteArray, bytes);
        QFETCH(int, anchorAfter);
        QFETCH(int, caretAfter);
        QFETCH(QString, clipboard);
        Load("abc\r\ndef");
        Run(script);
        if (action == "edit-redo") Pane->Undo();
        QGuiApplication::clipboard()->setText("P");
        Select(anchor, caret);
        const std::unique_ptr<QMenu> Menu(Pane->CreateContextMenu());
        Action(Menu.get(), action)->trigger();
        QCOMPARE(Bytes(), bytes);
        QCOMPARE(Anchor(), anchorAfter);
        QCOMPARE(Caret(), caretAfter);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    // A right click opens the menu.
    void contextMenuOpens() {
        Load("abc");
        QContextMenuEvent Event(QContextMenuEvent::Mouse, PointOf(1),
                                Pane->viewport()->mapToGlobal(PointOf(1)));
        QApplication::sendEvent(Pane->viewport(), &Event);
        QMenu* Menu = nullptr;
        // Waits until the menu exists as a child of the pane and is visible, for it may open only
        // once the event loop runs. The assignment is inside the condition because the macro
        // evaluates it again on each try.
        QTRY_VERIFY((Menu = Pane->findChild<QMenu*>()) && Menu->isVisible());
        QVERIFY(Action(Menu, "select-all")->isEnabled());
        Menu->close();
        QTRY_VERIFY(!Pane->findChild<QMenu*>()); // it goes when it closes
    }

    // Scrolling

    // The wheel scrolls by the platform's lines a notch, and by notches only when whole.
    void wheel_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("notches"); // down
        QTest::newRow("a notch down") << 0 << QList<int>{-120} << 1;
        QTest::newRow("two notches down") << 0 << QList<int>{-240} << 2;
        QTest::newRow("a notch up") << 50 << QList<int>{120} << -1;
        // Two events of 60 make the 120 of a full notch. The pane has to keep the first half until
        // the second comes; rounding each by itself would scroll nothing, or too much.
        QTest::newRow("half notches add up") << 0 << QList<int>{-60, -60} << 1;
        QTest::newRow("a half notch is nothing yet") << 0 << QList<int>{-60} << 0;
        QTest::newRow("not above the top") << 1 << QList<int>{120} << -1;
    }
    void wheel() {
        QFETCH(int, top);
        QFETCH(QList<int>, deltas);
        QFETCH(int, notches);
        Load(Numbered(300));
        Pane->verticalScrollBar()->setValue(top);
        const QPointF At(10, 10);
        for (const int Delta : deltas) {
            QWheelEvent Event(At, Pane->viewport()->mapToGlobal(At), {}, {0, Delta}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(Pane->viewport(), &Event);
        }
        const int Expected = std::max(0, top + notches * QApplication::wheelScrollLines());
        QCOMPARE(Pane->TopLine(), std::size_t(Expected));
        // View and bar are two states that must agree. If only the view had moved, the next use of
        // the bar would make it jump back.
        QCOMPARE(Pane->verticalScrollBar()->value(), Expected);
        QCOMPARE(Caret(), 0); // scrolling leaves the caret
    }

    // The scroll bar counts lines; at its maximum the last line is at the bottom.
    void scrollBar_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("short lines") << Numbered(100);
        QTest::newRow("a long wrapped last line")
            << Numbered(100) + QByteArray(3000, 'w').replace(QByteArray("wwwww"), "wwww ");
    }
    void scrollBar() {
        QFETCH(QByteArray, text);
        Load(text);
        QScrollBar* Bar = Pane->verticalScrollBar();
        Bar->setValue(10);
        QCOMPARE(Pane->TopLine(), std::size_t(10));
        QCOMPARE(Pane->TopLineRow(), 0);
        const std::size_t End = Pane->Buffer().Size();
        QVERIFY(Pane->CursorRect(End).isNull());
        Bar->setValue(Bar->maximum());
        QCOMPARE(Bar->value(), Bar->maximum());
        // The last row fits, with less than a row free under it.
        const QRect Last = Pane->CursorRect(End);
        QVERIFY(!Last.isNull());
        QVERIFY(Last.bottom() < Pane->viewport()->height());
        // Less than a row may be free under the last one: the bar's range ends where the text ends
        // and does not run on into empty space. With the check before it, the last row is whole
        // and at the bottom.
        QVERIFY(Pane->viewport()->height() - Last.bottom() <= LineHeight());
        // One less shows it lower down, cut off or out of view.
        Bar->setValue(Bar->maximum() - 1);
        const QRect Lower = Pane->CursorRect(End);
        // One step back from the maximum has to make a difference. If the end stayed where it was,
        // the bar would have a step at its end that does nothing.
        QVERIFY(Lower.isNull() || Lower.y() > Last.y());
        Bar->setValue(Bar->maximum());
        QCOMPARE(Pane->CursorRect(End), Last);
        QCOMPARE(Caret(), 0);
    }

    // In a line of many rows the bar moves a row at a time: an arrow scrolls one row, the
    // slider's middle is the line's middle, and each step of it is the next row. Ctrl+End and
    // Ctrl+Home take the bar to its ends. A line of many runs has its rows guessed where the view
    // has not been, and is laid out no further than the view has been in it.
    void scrollBarInLongLine_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("laidOutAtMost"); // UTF-16 units; 0 for no bound
        QTest::newRow("50 KB") << 50000 << 0;
        QTest::newRow("a few rows") << 3000 << 0;
        QTest::newRow("600 KB, in runs") << 600000 << 300000;
    }
    void scrollBarInLongLine() {
        QFETCH(int, bytes);
        QFETCH(int, laidOutAtMost);
        // Four letters and a space, over and over, so the rows break at spaces and are alike all
        // through the line. The line's middle by rows is then near its middle by bytes.
        const QByteArray Line = QByteArray(bytes, 'w').replace(QByteArray("wwwww"), "wwww ");
        Load("first\r\n" + Line + "\r\nlast");
        QScrollBar* Bar = Pane->verticalScrollBar();
        const std::size_t End = Pane->Buffer().Size();
        // The arrow, from the top of the line, goes down its rows one by one.
        Bar->setValue(1);
        QCOMPARE(Pane->TopLine(), std::size_t(1));
        QCOMPARE(Pane->TopLineRow(), 0);
        for (int Row = 1; Row <= 3; ++Row) {
            Bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            QCOMPARE(Pane->TopLine(), std::size_t(1));
            QCOMPARE(Pane->TopLineRow(), Row);
        }
        Bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(Pane->TopLineRow(), 2);
        // A line of 3,000 bytes has too few rows for the checks of the middle and the thirds. The
        // row is there for the single steps alone.
        if (bytes < 10000) return;
        // Its rows have places on the bar, and the middle of the bar is inside the line.
        QVERIFY(Bar->maximum() > bytes / 100);
        Bar->setValue(Bar->maximum() / 2);
        QCOMPARE(Pane->TopLine(), std::size_t(1));
        const int Middle = Pane->TopLineRow();
        QVERIFY(Middle > 10);
        QVERIFY(Pane->CursorRect(End).isNull());
        // A single step from the middle of the bar, in a place the view had not been before. It
        // must lead to the very next row, whether the rows above are known or guessed.
        Bar->setValue(Bar->value() + 1);
        QCOMPARE(Pane->TopLineRow(), Middle + 1);
        QVERIFY(!Pane->CursorRect(Pane->PositionAt({10, 10})).isNull());
        // At its maximum the last line is at the bottom; one less shows it lower or not.
        Bar->setValue(Bar->maximum());
        const QRect Last = Pane->CursorRect(End);
        QVERIFY(!Last.isNull());
        QVERIFY(Pane->viewport()->height() - Last.bottom() <= LineHeight());
        Bar->setValue(Bar->maximum() - 1);
        const QRect Lower = Pane->CursorRect(End);
        QVERIFY(Lower.isNull() || Lower.y() > Last.y());
        QCOMPARE(Caret(), 0);
        // Dragged, the slider stays where it is let go, and the view shows the rows there.
        Bar->setSliderDown(true);
        // Laying out the rows at the new place can show that the guess of their number was off and
        // change the bar's range. The value must stay the one the slider was put at, or the slider
        // would move away under the mouse.
        Bar->setSliderPosition(Bar->maximum() / 3);
        QCOMPARE(Bar->value(), Bar->maximum() / 3);
        Bar->setSliderDown(false);
        QCOMPARE(Pane->TopLine(), std::size_t(1));
        const std::size_t Third = Pane->PositionAt({10, 10});
        const auto Bytes = static_cast<std::size_t>(Line.size());
        // A third of the bar should show about a third of the line. Between a sixth and a half is
        // accepted: for 600,000 bytes from 100,000 to 300,000, as rows that are only guessed can't
        // give an exact place.
        QVERIFY2(Third > Bytes / 6 && Third < Bytes / 2, qPrintable(QString::number(Third)));
        QTest::keyClick(Pane, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(Bar->value(), Bar->maximum());
        QVERIFY(!Pane->CursorRect().isNull());
        QTest::keyClick(Pane, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(Bar->value(), 0);
        QCOMPARE(Pane->TopLine(), std::size_t(0));
        // Checked at the end, after the view has been at the line's start, middle, third and end
        // and the caret at both ends of the text. All of that together may lay out no more than
        // half of the 600,000 units.
        if (laidOutAtMost > 0)
            QVERIFY2(Pane->UnitsLaidOut() <= static_cast<std::uint64_t>(laidOutAtMost),
                     qPrintable(QString::number(Pane->UnitsLaidOut())));
    }

    // A text of many long lines is shown without laying all of them out; the bar still
    // reaches each of them, and its end shows the end of the text.
    void scrollBarOverLongLines() {
        QByteArray Text;
        // Fifty lines of 20,000 bytes are a million units. Fewer than 100,000 may be laid out to
        // show the first page, which is less than five lines, so the bar's range can't come from
        // counting the rows of all.
        for (int Line = 0; Line < 50; ++Line)
            Text += QByteArray(20000, 'w').replace(QByteArray("wwwww"), "wwww ") + "\r\n";
        Load(Text);
        QTest::qWait(0);
        Pane->viewport()->repaint();
        QVERIFY2(Pane->UnitsLaidOut() < 100000, qPrintable(QString::number(Pane->UnitsLaidOut())));
        QScrollBar* Bar = Pane->verticalScrollBar();
        Bar->setValue(Bar->maximum() / 2);
        // Half of the bar has to be somewhere in the middle of the fifty lines, between 10 and 40.
        // The room is wide because most of the lines' rows are estimated.
        QVERIFY(Pane->TopLine() > 10 && Pane->TopLine() < 40);
        Bar->setValue(Bar->maximum());
        const QRect Last = Pane->CursorRect(Pane->Buffer().Size());
        QVERIFY(!Last.isNull());
        QVERIFY(Pane->viewport()->height() - Last.bottom() <= 2 * LineHeight());
        Bar->setValue(0);
        QCOMPARE(Pane->TopLine(), std::size_t(0));
        QCOMPARE(Pane->TopLineRow(), 0);
    }

    // The caret blinks while the pane has the focus, and is hidden without it.
    void blinkingCaret() {
        if (QGuiApplication::styleHints()->cursorFlashTime() <= 0)
            QSKIP("the platform's caret does not blink");
        Load("abc");
        // Waits for hidden, shown and hidden again, which takes the blinking to be running. It
        // also leaves the caret hidden, so that the key press after it has something to show.
        QTRY_VERIFY(!Pane->IsCaretShown());
        QTRY_VERIFY(Pane->IsCaretShown());
        QTRY_VERIFY(!Pane->IsCaretShown());
        QTest::keyClick(Pane, Qt::Key_Right); // a key shows it at once
        QVERIFY(Pane->IsCaretShown());
        After->setFocus();
        QTRY_VERIFY(!Pane->hasFocus());
        QVERIFY(!Pane->IsCaretShown());
        // A whole flash period without the focus. If the blinking still ran in the background, the
        // caret could come back in this time.
        QTest::qWait(QGuiApplication::styleHints()->cursorFlashTime());
        QVERIFY(!Pane->IsCaretShown());
        Pane->setFocus();
        QTRY_VERIFY(Pane->hasFocus());
        QVERIFY(Pane->IsCaretShown());
    }

    // The frame shows the focus as the style's own text edit shows it, and is redrawn when
    // the focus comes and goes.
    void focusFrame() {
        QCOMPARE(Pane->frameStyle(), QFrame::StyledPanel | QFrame::Sunken);
        QVERIFY(Pane->frameWidth() > 0);
        // Qt's own text edit of the same size and place, in the same window, put below the pane.
        // It draws the frame that the current style gives to text edits, so no colours have to be
        // written down here.
        auto* Reference = new QPlainTextEdit(Window.get());
        Reference->setGeometry(Pane->geometry());
        Reference->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Reference->lower();
        Reference->show();
        // Grabs the widget and paints everything inside the frame black, since text, caret and
        // scroll bar may differ. The black rectangle is inset by the frame's width on each side,
        // so both widgets have to have the same width for the pictures to match.
        const auto Frame = [](QWidget* Widget, int Width) {
            QImage Image = Widget->grab().toImage();
            QPainter Painter(&Image); // the inside is not the frame's
            Painter.fillRect(Image.rect().adjusted(Width, Width, -Width, -Width), Qt::black);
            return Image;
        };
        const int Width = Pane->frameWidth();
        QCOMPARE(Reference->frameWidth(), Width);
        QCOMPARE(Frame(Pane, Width), Frame(Reference, Width));
        Reference->setFocus();
        QTRY_VERIFY(Reference->hasFocus());
        // Only one of the two widgets can have the focus, so the focused picture of Qt's is kept
        // before the pane takes the focus for its own.
        const QImage ReferenceFocused = Frame(Reference, Width);
        Pane->setFocus();
        QTRY_VERIFY(Pane->hasFocus());
        QCOMPARE(Frame(Pane, Width), ReferenceFocused);
    }
    void focusRepaintsFrame() {
        struct TPaints : QObject {
            int Count = 0;
            bool eventFilter(QObject*, QEvent* Event) override {
                if (Event->type() == QEvent::Paint) ++Count;
                return false;
            }
        } Paints;
        QTest::qWait(50); // the first paint
        // Installed on the pane and not on its viewport: the frame belongs to the pane itself,
        // while the text is painted in the viewport. A repaint of the text alone does not count.
        Pane->installEventFilter(&Paints);
        After->setFocus();
        QTRY_VERIFY(Paints.Count > 0);
        // Set back so that the second check sees only paints that follow the focus coming in. The
        // filter returns false, so the paints it counts still take place.
        Paints.Count = 0;
        Pane->setFocus();
        QTRY_VERIFY(Paints.Count > 0);
        Pane->removeEventFilter(&Paints);
    }

    // A click in the text gives the pane the focus.
    void clickFocuses() {
        After->setFocus();
        QTRY_VERIFY(After->hasFocus());
        Load("abc");
        QTest::mouseClick(Pane->viewport(), Qt::LeftButton, {}, PointOf(2));
        QTRY_VERIFY(Pane->hasFocus());
        QCOMPARE(Caret(), 2);
        QVERIFY(Pane->IsCaretShown());
    }

    // Tab and Shift+Tab move the focus on; the pane never takes a tab from a key.
    void tabLeavesPane_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("focus");
        QTest::newRow("tab") << Qt::Key_Tab << Qt::KeyboardModifiers(Qt::NoModifier) << "after";
        QTest::newRow("shift tab")
            << Qt::Key_Backtab << Qt::KeyboardModifiers(Qt::ShiftModifier) << "before";
        // Shift+Tab reaches a widget as Backtab or as the Tab key with Shift, depending on the
        // platform. Both must lead back to the widget before the pane.
        QTest::newRow("shift with the tab key")
            << Qt::Key_Tab << Qt::KeyboardModifiers(Qt::ShiftModifier) << "before";
    }
    void tabLeavesPane() {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, focus);
        Before->setObjectName("before");
        After->setObjectName("after");
        Load("ab");
        Select(1, 1);
        QTest::keyClick(Pane, key, modifiers);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(Bytes(), QByteArray("ab\r\n"));
    }

    // Long lines wrap at the viewport's width, at a space where there is one.
    void wrapping_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("atSpaces");
        QByteArray Words;
        for (int I = 0; I < 40; ++I)
            Words += "word" + QByteArray::number(I) + " ";
        QTest::newRow("words") << Words << true;
        QTest::newRow("one long word") << QByteArray(400, 'x') << false;
    }
    void wrapping() {
        QFETCH(QByteArray, line);
        QFETCH(bool, atSpaces);
        Load(line);
        QCOMPARE(Pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        const int Width = Pane->viewport()->width();
        int Rows = 1, FirstBreak = 0;
        for (int Pos = 1; Pos <= line.size(); ++Pos) {
            // Each place is compared with the one a byte before it. A greater y means that a new
            // row starts at Pos, and y must not get smaller. The step by single bytes is right
            // because both texts are ASCII.
            const QRect Here = Pane->CursorRect(Pos), Before = Pane->CursorRect(Pos - 1);
            if (Here.isNull()) break; // below the view
            QVERIFY(Here.right() < Width);
            QVERIFY(Here.y() >= Before.y());
            if (Here.y() > Before.y()) {
                ++Rows;
                if (FirstBreak == 0) FirstBreak = Pos;
                // The character before a new row has to be a space: the space stays at the end of
                // the row it breaks, and the word goes to the next.
                if (atSpaces) QCOMPARE(line.at(Pos - 1), ' ');
            }
        }
        QVERIFY(Rows >= 3);
        // End goes to the end of the row, before the space it breaks at; within a word, the
        // end of a row is the start of the next, as in Qt's own text widgets.
        QTest::keyClick(Pane, Qt::Key_End);
        QCOMPARE(Caret(), atSpaces ? FirstBreak - 1 : FirstBreak);
        QTest::keyClick(Pane, Qt::Key_Home);
        // In the text of words, End left the caret before the space, still in the first row, so
        // Home returns to 0. In the single long word, End left it at the break, which counts as
        // the start of the second row, so Home does not move it.
        QCOMPARE(Caret(), atSpaces ? 0 : FirstBreak);
        // Down goes to the next row of the same line.
        Select(0, 0);
        QTest::keyClick(Pane, Qt::Key_Down);
        QVERIFY(Caret() >= FirstBreak);
        QCOMPARE(Pane->CursorRect().y(), Pane->CursorRect(FirstBreak).y());
        QCOMPARE(Pane->Buffer().LineOf(Pane->CaretPosition()), std::size_t(0));
        // A narrower pane wraps into more rows.
        const int Bottom = Pane->CursorRect(line.size()).y();
        // At two thirds of the width the same text needs more rows, so its end moves down or out
        // of view. This shows that a resize lays the text out anew without a load or an edit.
        Pane->resize(Pane->width() * 2 / 3, Pane->height());
        QVERIFY(Pane->CursorRect(line.size()).isNull() ||
                Pane->CursorRect(line.size()).y() > Bottom);
    }

    // A file dropped on a pane goes to the window.
    void dropsGoToWindow() {
        // Both widgets have a flag of their own, and either would catch the drop. With both off,
        // Qt offers the file to the parent, which is how the window gets it.
        QVERIFY(!Pane->acceptDrops());
        QVERIFY(!Pane->viewport()->acceptDrops());
    }

    // A screen reader's view: an editable text, counted in UTF-16 units, in which a line end
    // is one "\n", as in Qt's own text widgets.
    void accessibleText() {
        Load("h\xC3\xA9llo\r\n\xF0\x9F\x98\x80x");
        QAccessibleInterface* Face = QAccessible::queryAccessibleInterface(Pane);
        QVERIFY(Face);
        QCOMPARE(Face->role(), QAccessible::EditableText);
        QVERIFY(Face->state().editable);
        QVERIFY(Face->state().multiLine);
        QAccessibleTextInterface* Text = Face->textInterface();
        QVERIFY(Text);
        // Fifteen bytes read as ten units: "h", "é", two "l" and "o" are 0 to 4, the line end 5,
        // the smiley 6 and 7, "x" 8 and the closing line end 9. The offsets below all follow from
        // this.
        QCOMPARE(Text->characterCount(), 10);
        QCOMPARE(Text->text(0, 5), QString::fromUtf8("h\xC3\xA9llo"));
        QCOMPARE(Text->text(6, 9), QString::fromUtf8("\xF0\x9F\x98\x80x"));
        QCOMPARE(Text->text(0, 10), QString::fromUtf8("h\xC3\xA9llo\n\xF0\x9F\x98\x80x\n"));
        // Byte 1 is unit 1, and byte 12, after the four bytes of the smiley, is unit 8. Back the
        // other way, unit 9 is byte 13, because "é" adds one byte, the line end one and the smiley
        // two.
        Select(1, 12); // after "h", after the smiley
        QCOMPARE(Text->cursorPosition(), 8);
        QCOMPARE(Text->selectionCount(), 1);
        int Start = -1, End = -1;
        Text->selection(0, &Start, &End);
        QCOMPARE(Start, 1);
        QCOMPARE(End, 8);
        Text->setCursorPosition(9); // after "x"
        QCOMPARE(Caret(), 13);
        QCOMPARE(Text->selectionCount(), 0);
        // Units 2 to 6 are "llo" and the "\n". In the bytes the selection holds the whole CR LF,
        // though the reader counts it as one.
        Text->setSelection(0, 2, 6);
        QCOMPARE(ToBytes(Pane->SelectedBytes()), QByteArray("llo\r\n"));
        QVERIFY(!Text->characterRect(1).isEmpty());
        // Line by line, each with its line end.
        int Start2 = -1, End2 = -1;
        QCOMPARE(Text->textAtOffset(2, QAccessible::LineBoundary, &Start2, &End2),
                 QString::fromUtf8("h\xC3\xA9llo\n"));
        // The end is exclusive and counts the line end as part of its line: "héllo" and "\n" are
        // units 0 to 6, and the next line starts at the same 6.
        QCOMPARE(End2, 6);
        QCOMPARE(Text->textAfterOffset(2, QAccessible::LineBoundary, &Start2, &End2),
                 QString::fromUtf8("\xF0\x9F\x98\x80x\n"));
        QCOMPARE(Start2, 6);
        QCOMPARE(Text->textBeforeOffset(7, QAccessible::LineBoundary, &Start2, &End2),
                 QString::fromUtf8("h\xC3\xA9llo\n"));
        QCOMPARE(Start2, 0);
    }

    void accessibleEditing_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("insert") << "insert" << 1 << 1 << "X"
                                << QByteArray("hXi\r\n\xF0\x9F\x98\x80\r\n");
        // The reader gives a line end as a single "\n"; in the pane it has to become CR LF, as in
        // text pasted from outside. Offset 2 is before the line end that was already there, and
        // that one stays behind the "Y".
        QTest::newRow("insert lines")
            << "insert" << 2 << 2 << "\nY" << QByteArray("hi\r\nY\r\n\xF0\x9F\x98\x80\r\n");
        QTest::newRow("delete") << "delete" << 0 << 1 << ""
                                << QByteArray("i\r\n\xF0\x9F\x98\x80\r\n");
        // One unit to the reader, from 2 to 3, but two bytes in the pane. Both must go, and the
        // lines are joined.
        QTest::newRow("delete a line end")
            << "delete" << 2 << 3 << "" << QByteArray("hi\xF0\x9F\x98\x80\r\n");
        // The smiley is two units, 3 to 5, and four bytes. The reader's range has to be turned
        // into bytes before the text is replaced.
        QTest::newRow("replace four bytes")
            << "replace" << 3 << 5 << "Z" << QByteArray("hi\r\nZ\r\n");
    }
    void accessibleEditing() {
        QFETCH(QString, operation);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        Load("hi\r\n\xF0\x9F\x98\x80");
        QAccessibleEditableTextInterface* Edit =
            QAccessible::queryAccessibleInterface(Pane)->editableTextInterface();
        QVERIFY(Edit);
        if (operation == "insert") Edit->insertText(start, text);
        if (operation == "delete") Edit->deleteText(start, end);
        if (operation == "replace") Edit->replaceText(start, end, text);
        QCOMPARE(Bytes(), bytes);
    }

    // A long line is laid out in parts: a key typed at its end lays out a bounded part of it
    // again, a paint of what is laid out lays out nothing, and a blink repaints the caret only.
    void longLineLayout() {
        if (QGuiApplication::styleHints()->cursorFlashTime() <= 0)
            QSKIP("the platform's caret does not blink");
        QByteArray Line;
        // One piece is 24 bytes but only 14 units, with accents and ideographs among the letters,
        // so 300,000 bytes are 175,000 units. The bounds below are in units.
        while (Line.size() < 300000)
            Line += "word \xC3\xA9t\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97 ";
        Load(Line);
        QTest::qWait(0); // the scroll bar shows, and the view is laid out at its new width
        QTest::keyClick(Pane, Qt::Key_End, Qt::ControlModifier);
        // Ctrl+End goes to the empty line after the closing CR LF. Left steps back over that line
        // end, to the last place in the long line, where the typing is to happen.
        QTest::keyClick(Pane, Qt::Key_Left); // at the end of the long line
        Pane->viewport()->repaint();
        const std::uint64_t Shown = Pane->UnitsLaidOut();
        Pane->viewport()->repaint();
        QCOMPARE(Pane->UnitsLaidOut(), Shown);
        QTest::keyClick(Pane, Qt::Key_X);
        Pane->viewport()->repaint();
        // A key may lay out up to 9,000 units again, while the whole line is 175,000. The paint is
        // forced first, so that layout put off until the next paint is counted too.
        QVERIFY2(Pane->UnitsLaidOut() - Shown <= 9000,
                 qPrintable(QString::number(Pane->UnitsLaidOut() - Shown)));
        struct TPaints : QObject {
            QList<QRect> Rects;
            bool eventFilter(QObject*, QEvent* Event) override {
                if (Event->type() == QEvent::Paint)
                    Rects.append(static_cast<QPaintEvent*>(Event)->rect());
                return false;
            }
        } Paints;
        const std::uint64_t Typed = Pane->UnitsLaidOut();
        Pane->viewport()->installEventFilter(&Paints);
        // The paint asked for by the typed key may still be due. The test waits for a first blink,
        // throws away what was painted until then, and collects only the paints of the blinks that
        // follow.
        const bool Was = Pane->IsCaretShown();
        QTRY_VERIFY(Pane->IsCaretShown() != Was);
        Paints.Rects.clear(); // from here on only blinks ask for paints
        QTRY_VERIFY(Pane->IsCaretShown() == Was);
        QTRY_VERIFY(!Paints.Rects.isEmpty());
        QTRY_VERIFY(Pane->IsCaretShown() != Was);
        QTRY_VERIFY(Paints.Rects.size() >= 2);
        Pane->viewport()->removeEventFilter(&Paints);
        const QRect Caret = Pane->CursorRect();
        for (const QRect& Rect : std::as_const(Paints.Rects)) {
            // A caret is a pixel or two wide, and 8 leaves some room around it. A blink that
            // repainted its row or the view would ask for a far wider rectangle, and each
            // rectangle also has to touch the caret's place.
            QVERIFY(Rect.width() <= 8);
            QVERIFY(Rect.intersects(Caret.adjusted(-1, 0, 1, 0)));
        }
        QCOMPARE(Pane->UnitsLaidOut(), Typed);
        QCOMPARE(Bytes(), Line + "x\r\n");
    }

    // Composing in a long line lays out the segment it is shown in again, not the whole line. The
    // commit, an edit, finds the next run's anchor anew too, as in a text that repeats a piece
    // the rows after an edit may all move: a run and an anchor's window more.
    void compositionInLongLine() {
        QByteArray Line;
        while (Line.size() < 300000)
            Line += "word ";
        Load(Line);
        QTest::qWait(0);
        // 150,000 is a multiple of five, so the caret stands at the start of a word in the middle
        // of the line. The paint after it lays out the view there, and the count starts only then.
        Select(150000, 150000);
        Pane->viewport()->repaint();
        const std::uint64_t Shown = Pane->UnitsLaidOut();
        const int CaretX = Pane->CursorRect().x();
        // The second composition replaces the first, as when a syllable is built up letter by
        // letter. After each one the caret must be drawn to the right of where it was, though no
        // byte has changed yet.
        for (const QString& Composed : {QString("g"), QString("ga")}) {
            QInputMethodEvent Composing(Composed, {});
            QApplication::sendEvent(Pane, &Composing);
            Pane->viewport()->repaint();
            QVERIFY(Pane->CursorRect().x() > CaretX);
        }
        QInputMethodEvent Committed;
        Committed.setCommitString(QString::fromUtf8("\xEA\xB0\x80"));
        QApplication::sendEvent(Pane, &Committed);
        Pane->viewport()->repaint();
        QVERIFY2(Pane->UnitsLaidOut() - Shown <= 120000, // the whole line is 300,000
                 qPrintable(QString::number(Pane->UnitsLaidOut() - Shown)));
        // Only the committed syllable is in the bytes; "g" and "ga" left nothing behind. Its three
        // bytes put the caret at 150,003.
        QCOMPARE(Bytes(), Line.left(150000) + "\xEA\xB0\x80" + Line.mid(150000) + "\r\n");
        QCOMPARE(Caret(), 150003);
    }

    // A word move over a long word of a long line reads a bounded part of it.
    void wordMoveInLongWord_data() {
        QTest::addColumn<QByteArray>("letters"); // repeated to 300,000 bytes
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("caretAfter");
        // The whole line is one word without a stop, so Ctrl+Right goes from the middle to the end
        // of the line's text, 300,000, and Ctrl+Left to 0. The pane can't look for the word's end
        // in what it has laid out alone.
        QTest::newRow("ctrl right") << QByteArray("w") << Qt::Key_Right << 300000;
        QTest::newRow("ctrl left") << QByteArray("w") << Qt::Key_Left << 0;
        const QByteArray Cyrillic("\xD0\xB6\xD0\xB0\xD1\x80"),
            Devanagari("\xE0\xA4\xA6\xE0\xA5\x87");
        QTest::newRow("ctrl right, Cyrillic") << Cyrillic << Qt::Key_Right << 300000;
        QTest::newRow("ctrl left, Cyrillic") << Cyrillic << Qt::Key_Left << 0;
        // The mark is a character of its own that belongs to the letter before it. A search that
        // took it for the end of a word would stop after a few bytes.
        QTest::newRow("ctrl right, a letter and its mark") << Devanagari << Qt::Key_Right << 300000;
        QTest::newRow("ctrl left, a letter and its mark") << Devanagari << Qt::Key_Left << 0;
        // As in a name of a program: an underscore joins the letters on either side in a word.
        QTest::newRow("ctrl right, letters and underscores")
            << QByteArray("ab_") << Qt::Key_Right << 300000;
        QTest::newRow("ctrl left, letters and underscores")
            << QByteArray("ab_") << Qt::Key_Left << 0;
        // Ideographs with their commas, and Thai, where the moves stop at white space alone.
        const QByteArray Chinese("\xE6\xBC\xA2\xEF\xBC\x8C"), Thai("\xE0\xB8\x81\xE0\xB8\xB2");
        QTest::newRow("ctrl right, ideographs") << Chinese << Qt::Key_Right << 300000;
        QTest::newRow("ctrl left, ideographs") << Chinese << Qt::Key_Left << 0;
        QTest::newRow("ctrl right, Thai") << Thai << Qt::Key_Right << 300000;
        QTest::newRow("ctrl left, Thai") << Thai << Qt::Key_Left << 0;
    }
    void wordMoveInLongWord() {
        QFETCH(QByteArray, letters);
        QFETCH(Qt::Key, key);
        QFETCH(int, caretAfter);
        // Each piece has 1, 3 or 6 bytes. All of these divide 300,000 and 150,000, so the text has
        // its full length in each row and the caret starts between two pieces, not inside a
        // character.
        Load(letters.repeated(300000 / letters.size()));
        Select(150000, 150000);
        Pane->viewport()->repaint();
        const std::uint64_t Shown = Pane->UnitsLaidOut();
        QTest::keyClick(Pane, key, Qt::ControlModifier);
        QCOMPARE(Caret(), caretAfter);
        QVERIFY2(Pane->UnitsLaidOut() - Shown <= 30000,
                 qPrintable(QString::number(Pane->UnitsLaidOut() - Shown)));
    }

    // An edit that adds or removes lines above a long line keeps what is laid out of it.
    void editAboveLongLine_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("a line added") << Qt::Key_Return;
        QTest::newRow("a line removed") << Qt::Key_Backspace;
    }
    void editAboveLongLine() {
        QFETCH(Qt::Key, key);
        QByteArray Long;
        while (Long.size() < 300000)
            Long += "word ";
        Load("ab\r\ncd\r\n" + Long);
        QTest::qWait(0);
        QScrollBar* Bar = Pane->verticalScrollBar();
        Bar->setValue(Bar->maximum() / 2);
        Pane->viewport()->repaint();
        // The row at the top with the bar in the middle, kept from before the edit. The visit also
        // has this part of the line laid out, and the test asks whether that work survives the
        // edit.
        const int Row = Pane->TopLineRow();
        Bar->setValue(0);
        Select(5, 5); // in "cd"
        if (key == Qt::Key_Backspace) Select(4, 4);
        const std::uint64_t Edited = Pane->UnitsLaidOut();
        QTest::keyClick(Pane, key);
        const int Line = key == Qt::Key_Return ? 3 : 1;
        Bar->setValue(Bar->maximum() / 2);
        Pane->viewport()->repaint();
        QCOMPARE(Pane->TopLine(), std::size_t(Line));
        // A line more or less changes the bar's range, so half of it may be one row off. Otherwise
        // the same part of the long line must be shown.
        QVERIFY(std::abs(Pane->TopLineRow() - Row) <= 1);
        // The line is 300,000 units long. Had the edit thrown away its layout because its line
        // number changed, going back to its middle would cost more than this allows.
        QVERIFY2(Pane->UnitsLaidOut() - Edited <= 20000,
                 qPrintable(QString::number(Pane->UnitsLaidOut() - Edited)));
    }

    // Where a long line is laid out in parts, the caret, the mouse, the keys and edits go
    // across the joins as anywhere else.
    void longLineJoins_data() {
        QTest::addColumn<QByteArray>("unit");
        // Qt's layouts place a click inside characters of combining marks at the row's end.
        QTest::addColumn<bool>("clicks");
        QTest::newRow("words") << QByteArray("word ") << true;
        QTest::newRow("no spaces") << QByteArray("ab\xC3\xA9\xE6\xBC\xA2") << true;
        QTest::newRow("four bytes") << QByteArray("a\xF0\x9F\x98\x80") << true;
        // An "e" with two marks is five bytes and three code points but one character on the
        // screen. The caret has to step over all of it, also where a part ends close by.
        QTest::newRow("combining marks") << QByteArray("e\xCC\x81\xCC\xA7") << false;
    }
    void longLineJoins() {
        QFETCH(QByteArray, unit);
        QFETCH(bool, clicks);
        QByteArray Line;
        while (Line.size() < 20000)
            Line += unit;
        Load(Line);
        // Where each character, as drawn, starts.
        std::vector<int> Starts;
        const QString Shown = QString::fromUtf8(Line);
        // Qt's search for characters as drawn gives the places the caret may stop at, found in the
        // whole line and without the pane. They are turned into byte offsets one after another,
        // and the loop ends at the end of the text.
        QTextBoundaryFinder Finder(QTextBoundaryFinder::Grapheme, Shown);
        for (int At = 0, Bytes = 0; At >= 0 && At < Shown.size();) {
            Starts.push_back(Bytes);
            const auto Next = static_cast<int>(Finder.toNextBoundary());
            Bytes += static_cast<int>(Shown.mid(At, Next - At).toUtf8().size());
            At = Next;
        }
        // The first start greater than Pos. Pos has to lie before the last start, or there would
        // be nothing to return; the places used here stop shortly after 13,000 in a line of 20,000
        // bytes.
        const auto NextStart = [&](int Pos) {
            return *std::upper_bound(Starts.begin(), Starts.end(), Pos);
        };
        // Right through the first joins: each character once, each shown where a click
        // finds it again; then back with Left.
        const int From = NextStart(3000), To = 13000;
        Select(From, From);
        int Previous = Caret();
        QRect Before = Pane->CursorRect();
        while (Caret() < To) {
            // The heights of two places can be compared only while the view stands still. When a
            // step has scrolled it, the check of the order on the screen is left out for that
            // step.
            const int TopRow = Pane->TopLineRow();
            QTest::keyClick(Pane, Qt::Key_Right);
            QCOMPARE(Caret(), NextStart(Previous));
            const QRect Here = Pane->CursorRect();
            QVERIFY(!Here.isNull());
            // Each step to the right has to show further right in the same row, or in a lower row.
            // A character drawn twice or left out at a join would break this order or the count of
            // the steps.
            if (Pane->TopLineRow() == TopRow)
                QVERIFY(Here.y() > Before.y() || (Here.y() == Before.y() && Here.x() > Before.x()));
            if (clicks)
                QCOMPARE(static_cast<int>(Pane->PositionAt({Here.x(), Here.center().y()})),
                         Caret());
            Previous = Caret();
            Before = Here;
        }
        while (Caret() > From) {
            QTest::keyClick(Pane, Qt::Key_Left);
            // Going back, the place that was left must be the next start after the new one.
            // Together with the way there, this shows that Left and Right stop at the same places.
            QCOMPARE(NextStart(Caret()), Previous);
            Previous = Caret();
        }
        // Down goes a row at a time, to the row under the caret where that is in view.
        const int X = Pane->CursorRect().x();
        while (Caret() < To) {
            // The row below is asked of the pane by a point two pixels under the caret, at the x
            // the moves down began with. With less than four pixels left at the bottom there is no
            // such row in view, and -1 says that only the direction can be checked.
            const QRect Here = Pane->CursorRect();
            const int Below = Here.bottom() + 2;
            const int Expected = Below < Pane->viewport()->height() - 4
                                     ? static_cast<int>(Pane->PositionAt({X, Below}))
                                     : -1;
            QTest::keyClick(Pane, Qt::Key_Down);
            QVERIFY(Caret() > Previous);
            if (Expected >= 0) QCOMPARE(Caret(), Expected);
            QVERIFY(!Pane->CursorRect().isNull());
            Previous = Caret();
        }
        // Edits across them keep every byte.
        Select(NextStart(4000), NextStart(12000));
        // The expected text is worked out with the anchor and caret that the pane reports, so both
        // have to be exact byte offsets. The range from about 4,000 to 12,000 reaches over more
        // than one part of the line.
        QByteArray Expected = Line + "\r\n";
        Expected.replace(Anchor(), Caret() - Anchor(), "x");
        Type("x");
        QCOMPARE(Bytes(), Expected);
        QTest::keyClick(Pane, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Bytes(), Line + "\r\n");
    }

    // A selection that starts at or near a join of a long line's parts is drawn from there:
    // none of it above its first row, and some of it after its start.
    void selectionAcrossJoins() {
        QByteArray Line;
        while (Line.size() < 20000)
            Line += "word ";
        Load(Line);
        const QRgb Highlight = Pane->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        // Looks for one pixel of the exact highlight colour in a band of the picture. The band is
        // cut to the picture's edges first, as a rectangle from the caret can reach beyond them.
        const auto Highlighted = [&](const QImage& Shot, QRect Band) {
            for (int Y = std::max(Band.top(), 0); Y <= std::min(Band.bottom(), Shot.height() - 1);
                 ++Y)
                for (int X = std::max(Band.left(), 0); X < std::min(Band.right(), Shot.width());
                     ++X)
                    if (Shot.pixel(X, Y) == Highlight) return true;
            return false;
        };
        for (int From = 4000; From < 4300; From += 5) { // rows start there, and a part
            // The caret alone first, 100 bytes further on: this takes away the last round's
            // selection, so that each round is drawn from its own start. Steps of five keep From
            // at the start of a word.
            Select(From + 100, From + 100);
            Select(From, From + 100);
            const QRect Start = Pane->CursorRect(From);
            // The row of the start has to lie below the top row, or there would be no band above
            // it in which a wrongly drawn highlight could show.
            QVERIFY(Start.y() > LineHeight());
            const QImage Shot = Pane->viewport()->grab().toImage();
            QVERIFY2(!Highlighted(Shot, QRect(0, 0, Shot.width(), Start.y() - 1)),
                     qPrintable(QString::number(From)));
            // A box of 8 by 4 pixels, two pixels inside the first selected character. It lies in
            // the selected part of the row, so the highlight colour must be there behind or beside
            // the letter.
            QVERIFY(Highlighted(Shot, QRect(Start.x() + 2, Start.y() + 2, 8, 4)));
        }
    }

    // Offsets both ways, at every character start, in texts with line ends of every kind.
    void accessibleOffsets_data() {
        QTest::addColumn<QByteArray>("loaded");
        QTest::newRow("one line") << QByteArray("abc");
        QTest::newRow("line ends") << QByteArray("ab\r\ncd\r\n\r\nef");
        QTest::newRow("a last empty line") << QByteArray("ab\r\n");
        QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc\r\r\nd\n\r");
        QTest::newRow("wide characters")
            << QByteArray("\xC3\xA9\r\n\xF0\x9F\x98\x80\r\n\xE2\x82\xAC");
    }
    void accessibleOffsets() {
        QFETCH(QByteArray, loaded);
        Load(loaded);
        const QByteArray Held = Bytes();
        QAccessibleTextInterface* Text =
            QAccessible::queryAccessibleInterface(Pane)->textInterface();
        QCOMPARE(Text->characterCount(), ReaderText(Held).size());
        QCOMPARE(Text->text(0, Text->characterCount()), ReaderText(Held));
        // Goes through each byte position up to and including the end. Those inside a character or
        // between a CR and its LF are left out, since the reader has no offset for them. A CR
        // without an LF behind it is an ordinary place.
        for (int Pos = 0; Pos <= Held.size(); ++Pos) {
            const bool InCharacter =
                Pos < Held.size() && (static_cast<unsigned char>(Held[Pos]) & 0xC0) == 0x80;
            const bool InLineEnd =
                Pos > 0 && Held[Pos - 1] == '\r' && Pos < Held.size() && Held[Pos] == '\n';
            if (InCharacter || InLineEnd) continue;
            // The offset wanted is worked out from the bytes before Pos alone, without the pane.
            // It is then used in both directions: the caret set in bytes and read in units, and
            // set in units and read in bytes.
            const int Offset = static_cast<int>(ReaderText(Held.left(Pos)).size());
            Select(Pos, Pos);
            QCOMPARE(Text->cursorPosition(), Offset);
            Select(0, 0);
            Text->setCursorPosition(Offset);
            QCOMPARE(Caret(), Pos);
            Text->setSelection(0, 0, Offset);
            int Start = -1, End = -1;
            Text->selection(0, &Start, &End);
            QCOMPARE(End, Pos > 0 ? Offset : 0);
            QCOMPARE(Text->text(Offset, Text->characterCount()), ReaderText(Held.mid(Pos)));
        }
    }

    // Words, sentences, characters and lines, before, at and after each offset, are those that
    // Qt's own text interface finds in the whole text.
    void accessibleBoundaries_data() {
        QTest::addColumn<QByteArray>("loaded");
        QTest::newRow("words and sentences")
            << QByteArray("One two.  Three, four!\r\n\r\nFive six\r\n seven");
        QTest::newRow("wide characters")
            << QByteArray("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 x\r\n\xD7\xA9\xD7\x9C \xD7\x9D.");
        QTest::newRow("lone CR and LF") << QByteArray("a b\rc d\ne\r\n");
    }
    void accessibleBoundaries() {
        QFETCH(QByteArray, loaded);
        Load(loaded);
        QAccessibleTextInterface* Text =
            QAccessible::queryAccessibleInterface(Pane)->textInterface();
        const QList<QAccessible::TextBoundaryType> Types = {
            QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
            QAccessible::LineBoundary, QAccessible::ParagraphBoundary};
        for (const QAccessible::TextBoundaryType Type : Types) {
            // The end itself is asked about too, as a reader does with the caret behind the last
            // character.
            const int Count = Text->characterCount();
            for (int At = 0; At <= Count; ++At) {
                const QString Where = QString("boundary %1 at %2").arg(Type).arg(At);
                // Start and end begin at -2, a value that neither side returns on purpose. An
                // output that one of the two leaves unset is thus told apart from a -1 that means
                // nothing was found.
                int Start = -2, End = -2, WantedStart = -2, WantedEnd = -2;
                // At the end, Qt's own search for a word or a sentence never returns.
                const bool Endless = At == Count && (Type == QAccessible::WordBoundary ||
                                                     Type == QAccessible::SentenceBoundary);
                if (Endless) {
                    Text->textAtOffset(At, Type, &Start, &End);
                    QCOMPARE(End, Count);
                } else {
                    // The call with the class name in it runs Qt's own implementation, past the
                    // pane's override, on the text that the same interface gives. So the pane's
                    // quicker search is held to Qt's answer for the same offset, and both the text
                    // and its range must agree.
                    QCOMPARE(Text->textAtOffset(At, Type, &Start, &End),
                             Text->QAccessibleTextInterface::textAtOffset(At, Type, &WantedStart,
                                                                          &WantedEnd));
                    QVERIFY2(Start == WantedStart && End == WantedEnd, qPrintable(Where));
                }
                QCOMPARE(Text->textBeforeOffset(At, Type, &Start, &End),
                         Text->QAccessibleTextInterface::textBeforeOffset(At, Type, &WantedStart,
                                                                          &WantedEnd));
                QVERIFY2(Start == WantedStart && End == WantedEnd, qPrintable(Where));
                QCOMPARE(Text->textAfterOffset(At, Type, &Start, &End),
                         Text->QAccessibleTextInterface::textAfterOffset(At, Type, &WantedStart,
                                                                         &WantedEnd));
                QVERIFY2(Start == WantedStart && End == WantedEnd, qPrintable(Where));
            }
        }
    }

    // An edit is told to a screen reader in its offsets: what it removed, what it inserted,
    // with a lone CR or LF that it joins into a line end, or parts from one.
    void accessibleEdits_data() {
        QTest::addColumn<QByteArray>("loaded");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("inserted");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("removedText");
        QTest::addColumn<QString>("insertedText");
        QTest::newRow("typed on the third line")
            << QByteArray("ab\r\ncd\r\nef") << 9 << 0 << QByteArray("x") << 7 << ""
            << "x";
        QTest::newRow("a new line")
            << QByteArray("ab\r\ncd") << 5 << 0 << QByteArray("\r\n") << 4 << ""
            << "\n";
        QTest::newRow("a line end deleted")
            << QByteArray("ab\r\ncd\r\nef") << 6 << 2 << QByteArray() << 5 << "\n"
            << "";
        QTest::newRow("lines replaced")
            << QByteArray("ab\r\ncd\r\nef") << 1 << 8 << QByteArray("X\r\nY") << 1 << "b\ncd\ne"
            << "X\nY";
        QTest::newRow("after a lone CR")
            << QByteArray("a\rb") << 2 << 0 << QByteArray("x") << 2 << ""
            << "x";
        QTest::newRow("before a lone LF")
            << QByteArray("a\nb") << 1 << 0 << QByteArray("x") << 1 << ""
            << "x";
        // Without the "b" the lone CR meets the lone LF, and the two now read as one "\n". For the
        // reader, "a", CR, "b", LF, "c" has become "a", LF, "c": the CR and the "b" are gone from
        // offset 1, though a single byte was deleted.
        QTest::newRow("a lone CR and LF joined")
            << QByteArray("a\rb\nc") << 2 << 1 << QByteArray() << 1 << "\rb"
            << "";
        // A CR put before the lone LF makes a CR LF, which still reads as one "\n". The bytes have
        // changed and the reader's text has not, so both parts of the change are empty.
        QTest::newRow("a CR joined to a lone LF")
            << QByteArray("a\nb") << 1 << 0 << QByteArray("\r") << 1 << ""
            << "";
        // Byte 2 is between the lone CR and the CR LF. The first CR is a unit of its own and stays
        // one, so the change is just the "x" at offset 2.
        QTest::newRow("between a lone CR and a line end")
            << QByteArray("a\r\r\nb") << 2 << 0 << QByteArray("x") << 2 << ""
            << "x";
        QTest::newRow("wide characters")
            << QByteArray("\xF0\x9F\x98\x80\r\n\xC3\xA9") << 6 << 2 << QByteArray("\xE2\x82\xAC")
            << 3 << QString::fromUtf8("\xC3\xA9") << QString::fromUtf8("\xE2\x82\xAC");
    }
    void accessibleEdits() {
        QFETCH(QByteArray, loaded);
        QFETCH(int, pos);
        QFETCH(int, count);
        QFETCH(QByteArray, inserted);
        QFETCH(int, offset);
        QFETCH(QString, removedText);
        QFETCH(QString, insertedText);
        TPaneBuffer Text;
        Text.Load({loaded.constData(), static_cast<std::size_t>(loaded.size())});
        const QString Before = ReaderText(ToBytes(Text.Text(0, Text.Size())));
        const auto Pos = static_cast<std::size_t>(pos), Count = static_cast<std::size_t>(count);
        // Made before the replacement, because it has to see the bytes that are about to go and
        // those around them. Change is then asked after it, with the new text and the size of what
        // was put in.
        const TReaderEdit Edit(Text, Pos, Count);
        Text.Replace(Pos, Count, {inserted.constData(), static_cast<std::size_t>(inserted.size())});
        const TReaderEdit::TChange Changed =
            Edit.Change(Text, static_cast<std::size_t>(inserted.size()));
        QCOMPARE(Changed.Offset, offset);
        QCOMPARE(Changed.Removed, removedText);
        QCOMPARE(Changed.Inserted, insertedText);
        // Applies the reported change to the old reader's text and compares it with the new one
        // read from the bytes. A reader that follows the text by such changes alone would have the
        // right text afterwards.
        QCOMPARE(QString(Before).replace(offset, removedText.size(), insertedText),
                 ReaderText(ToBytes(Text.Text(0, Text.Size()))));
    }

    // Up and down after a screen reader has moved the caret keep the column it moved it to.
    void readerMoveSetsTheColumn_data() {
        QTest::addColumn<QString>("move");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("caretAfter");
        // Moved to line 1, column 1, after the column of byte 5 was kept by a Down.
        QTest::newRow("caret, then down") << "caret" << Qt::Key_Down << 17;
        QTest::newRow("caret, then up") << "caret" << Qt::Key_Up << 1;
        QTest::newRow("selection, then down") << "selection" << Qt::Key_Down << 17;
    }
    void readerMoveSetsTheColumn() {
        QFETCH(QString, move);
        QFETCH(Qt::Key, key);
        QFETCH(int, caretAfter);
        Load("abcdef\r\nabcdef\r\nabcdef");
        Select(5, 5);
        QTest::keyClick(Pane, Qt::Key_Down);
        // Each line is 8 bytes, so Down from column 5 gives 13, and the pane now keeps that
        // column. Offset 8 of the reader is column 1 of the same line, byte 9. Down from there
        // must give 17; with the old column it would be 21.
        QCOMPARE(Caret(), 13);
        QAccessibleTextInterface* Text =
            QAccessible::queryAccessibleInterface(Pane)->textInterface();
        if (move == "caret") Text->setCursorPosition(8);
        // The caret is the end of the selection, offset 8, so it is at byte 9 as in the other
        // rows. The key without Shift then moves from there and drops the selection.
        if (move == "selection") Text->setSelection(0, 7, 8);
        QCOMPARE(Caret(), 9);
        QTest::keyClick(Pane, key);
        QCOMPARE(Caret(), caretAfter);
    }

    // A big text: the end is reached at once, and an edit in the middle goes to its place.
    void bigText() {
        constexpr int Count = 300000;
        const QByteArray Text = Numbered(Count);
        Load(Text);
        // 300,000 numbered lines, the empty one that the CR LF added by Load ends, and the empty
        // one behind it. The caret at the very end is on the last of these.
        QCOMPARE(Pane->Buffer().LineCount(), std::size_t(Count + 2));
        QTest::keyClick(Pane, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(Caret(), Text.size() + 2);
        QVERIFY(Pane->TopLine() > std::size_t(Count - 30));
        QVERIFY(!Pane->CursorRect().isNull());
        // The line end in the pattern makes sure that the whole number matches. The caret goes
        // five bytes in, between the space and the "1"; two letters and Enter are put there, and
        // Delete takes the "1" that follows.
        const int Middle = Text.indexOf("line 150000\r\n");
        Select(Middle + 5, Middle + 5);
        QTest::keyClicks(Pane, "ab");
        QTest::keyClick(Pane, Qt::Key_Return);
        QTest::keyClick(Pane, Qt::Key_Delete);
        QByteArray Expected = Text + "\r\n";
        // The edits as one replacement: the one byte "1" gives way to "ab" and a CR LF. Comparing
        // all the bytes shows that none of the other lines was touched.
        Expected.replace(Middle + 5, 1, "ab\r\n");
        QCOMPARE(Bytes(), Expected);
        QCOMPARE(Pane->Buffer().LineCount(), std::size_t(Count + 3));
        QVERIFY(!Pane->CursorRect().isNull());
        QTest::keyClick(Pane, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(Pane->TopLine(), std::size_t(0));
    }

    // What the pane holds of the bytes it is given: each invalid sequence one "?", all up to
    // the first byte 0, and otherwise the bytes and a CR LF; a character that a text widget
    // would take for a marker or a separator stays as it is, in its line.
    void loadKeepsBytes_data() {
        QTest::addColumn<QByteArray>("loaded");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("lines");
        // For texts the pane takes as they are: the same bytes with a CR LF, saved as one line.
        // The length is taken from the literal, so a text with a NUL can't use it and is written
        // out with its size below.
        const auto Row = [](const char* Name, const QByteArray& Loaded) {
            QTest::newRow(Name) << Loaded << Loaded + "\r\n" << 1;
        };
        Row("U+2028", "a\xE2\x80\xA8"
                      "b");
        Row("U+2029", "a\xE2\x80\xA9"
                      "b");
        Row("U+E00D", "a\xEE\x80\x8D"
                      "b");
        Row("U+FDD0", "a\xEF\xB7\x90"
                      "b");
        Row("U+FDD1", "a\xEF\xB7\x91"
                      "b");
        Row("U+FEFF", "\xEF\xBB\xBF"
                      "a");
        Row("lone CR", "a\rb");
        Row("lone LF", "a\nb");
        Row("CR at the end", "a\r");
        Row("LF at the start", "\na");
        Row("LF CR", "a\n\rb");
        Row("last character", "\xF4\x8F\xBF\xBF");
        // A text that already ends in CR LF gets another one, and with it an empty third line.
        // Load does not look at how the text ends.
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n\r\n") << 3;
        QTest::newRow("empty") << QByteArray() << QByteArray("\r\n") << 1;
        // The text stops at the NUL, and then no CR LF is added: "ab" alone is held, yet it counts
        // as one line to save. With the NUL first nothing is held and no line is saved, and after
        // a CR LF no further line begins.
        QTest::newRow("NUL") << QByteArray("ab\0cd\r\n", 7) << QByteArray("ab") << 1;
        QTest::newRow("NUL first") << QByteArray("\0ab", 3) << QByteArray() << 0;
        QTest::newRow("NUL after a line") << QByteArray("ab\r\n\0", 5) << QByteArray("ab\r\n") << 1;
        QTest::newRow("overlong two bytes") << QByteArray("a\xC0\xAF"
                                                          "b")
                                            << QByteArray("a?b\r\n") << 1;
        QTest::newRow("overlong three bytes") << QByteArray("a\xE0\x80\xAF"
                                                            "b")
                                              << QByteArray("a?b\r\n") << 1;
        QTest::newRow("overlong four bytes") << QByteArray("a\xF0\x80\x80\xAF"
                                                           "b")
                                             << QByteArray("a?b\r\n") << 1;
        QTest::newRow("surrogate") << QByteArray("a\xED\xA0\x80"
                                                 "b")
                                   << QByteArray("a?b\r\n") << 1;
        QTest::newRow("past U+10FFFF") << QByteArray("a\xF4\x90\x80\x80"
                                                     "b")
                                       << QByteArray("a?b\r\n") << 1;
        // Two continuation bytes without a first byte are one invalid sequence and give one "?".
        // FF and FE, which can't occur in UTF-8 at all, give one each.
        QTest::newRow("lone continuation bytes") << QByteArray("a\x80\xBF"
                                                               "b")
                                                 << QByteArray("a?b\r\n") << 1;
        QTest::newRow("cut short") << QByteArray("a\xE2\x82"
                                                 "b")
                                   << QByteArray("a?b\r\n") << 1;
        QTest::newRow("cut short at the end")
            << QByteArray("a\xF0\x9F\x98") << QByteArray("a?\r\n") << 1;
        QTest::newRow("invalid byte") << QByteArray("\xFF\xFE") << QByteArray("??\r\n") << 1;
        // C3 calls for a second byte, but a CR follows. Only the C3 becomes a "?"; the CR is not
        // taken along with it, so the line end stays and the lines are two.
        QTest::newRow("invalid before a CR LF")
            << QByteArray("a\xC3\r\nb") << QByteArray("a?\r\nb\r\n") << 2;
    }
    void loadKeepsBytes() {
        QFETCH(QByteArray, loaded);
        QFETCH(QByteArray, bytes);
        QFETCH(int, lines);
        Load(loaded);
        QCOMPARE(Bytes(), bytes);
        // Save writes each line and a CR LF: the very bytes again, and a CR LF after a last
        // line that a NUL cut short.
        const TPaneBuffer& Text = Pane->Buffer();
        QCOMPARE(Text.SavedLineCount(), std::size_t(lines));
        QByteArray Saved;
        for (std::size_t Line = 0; Line < Text.SavedLineCount(); ++Line)
            Saved += ToBytes(Text.Text(Text.LineStart(Line),
                                       Text.LineEnd(Line) - Text.LineStart(Line))) +
                     "\r\n";
        // Saving writes a line end after every line, so what is held without one at its end gets
        // it there: "ab", cut at a NUL, is saved with a CR LF. An empty text saves nothing.
        QCOMPARE(Saved, bytes.isEmpty() || bytes.endsWith("\r\n") ? bytes : bytes + "\r\n");
        // Shown and edited next to it, it stays.
        Select(0, 0);
        // Typing a letter and taking it back has to leave all bytes as they were, also the odd
        // characters right behind the caret. An edit that decoded its surroundings and wrote them
        // again could change them.
        Type("x");
        QTest::keyClick(Pane, Qt::Key_Backspace);
        QCOMPARE(Bytes(), bytes);
    }
};

// Expands to a main that makes a QApplication and runs the test slots. The include after it brings
// in what moc generates for the class, which is needed here because the class with its Q_OBJECT is
// declared in a source file and not in a header.
QTEST_MAIN(TextPaneTest)
#include "textpane_test.moc"
