// How long the window takes to show a conversion, and how its panes answer once they hold it:
//   window_bench FILE.xml   (QT_QPA_PLATFORM=offscreen works)
//   window_bench --reader FILE.xml   (a screen reader's bus: tests/pane/widget/with_reader_bus.sh)
// Prints: Start until the panes are filled and the window answers again; peak and settled
// memory; Save of the HTML pane; a key typed in the middle of the log pane, handled and painted;
// the same with a screen reader reading along; Ctrl+End in the log pane; and memory once the
// panes are emptied. Then, in the emptied HTML pane: a paste from another program of 97 MB in 3
// million lines, handled and painted; and memory after each of five rounds of undo and redo of a
// delete of the whole pane. Last, in the HTML pane, a text with a line of 5 MB of mixed scripts:
// how long it takes to show, the CPU time used over 3 s while the caret blinks at that line's
// end, a key typed there, and Up, Down, End, Ctrl+Left and Ctrl+Right there, a syllable composed
// and committed there, and an Enter typed in its middle and undone, each handled and painted;
// the same keys, the Enter and its undo in a 5 MB line with a space every 9,000 bytes only, and
// 100 KB inserted there; the Enter and its undo in a 5 MB word of letters and digits, where a
// row may end anywhere and nowhere else. For each of the first two lines,
// the view entering it the first time, each handled and painted: Ctrl+End and Page Up into its
// last rows, Page Down from the rows above into its first ones, the scroll bar dragged to its
// middle and Ctrl+Home from there; a key typed in the middle of a 5 MB line of one teacher row
// repeated. Last, Ctrl+Right and Ctrl+Left from the middle of a 5 MB word of
// Cyrillic letters. With --reader: the Start with a screen reader running, and keys typed in the
// middle of the log pane, each followed by the reader's questions.
#include "textpane.h"
#include "unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Resident and peak resident memory of this process, in MiB.
std::pair<long, long> Memory() {
    QFile Status("/proc/self/status");
    long Resident = 0, Peak = 0;
    if (!Status.open(QIODevice::ReadOnly)) return {0, 0};
    for (const QByteArray& Line : Status.readAll().split('\n')) {
        if (Line.startsWith("VmRSS:")) Resident = Line.mid(6).trimmed().split(' ')[0].toLong();
        if (Line.startsWith("VmHWM:")) Peak = Line.mid(6).trimmed().split(' ')[0].toLong();
    }
    return {Resident / 1024, Peak / 1024};
}

// Runs the event loop until every event posted so far, painting included, is handled.
void Settle() {
    bool Answered = false;
    QTimer::singleShot(0, [&] { Answered = true; });
    while (!Answered)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double Milliseconds(const QElapsedTimer& Clock) {
    return static_cast<double>(Clock.nsecsElapsed()) / 1e6;
}

// Text as another program offers it: Lines lines ended by LF, 97 MB of UTF-8 for 3 million, of
// names in several scripts.
QString PastedText(int Lines, std::size_t& Size) {
    static const char* const Names[] = {"Ana Mart\xC3\xADnez",
                                        "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m",
                                        "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5"
                                        "\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2",
                                        "\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x8D",
                                        "Jan Nov\xC3\xA1k",
                                        "Ole Hansen"};
    std::string Bytes;
    Bytes.reserve(static_cast<std::size_t>(Lines) * 33);
    char Number[16];
    for (int Line = 0; Line < Lines; ++Line) {
        const std::size_t Start = Bytes.size();
        std::snprintf(Number, sizeof Number, "%07d ", Line);
        Bytes += Number;
        Bytes += Names[Line % std::size(Names)];
        // Lines of 32 and 33 bytes, 32.3 on average with the LF.
        Bytes.append(Start + (Line % 3 == 0 ? 32 : 31) - Bytes.size(), '.');
        Bytes += '\n';
    }
    Size = Bytes.size();
    return QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}

// The CPU time this process has used, in seconds.
double ProcessSeconds() {
    timespec Now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

// A few short lines, one of 5 MB of words in mixed scripts (with runs that have no spaces, as
// Chinese has none), and a few short lines again.
std::string LongLineText() {
    static const char* const Words[] = {
        "Anna ",
        "\xD0\x82\xD0\xBE\xD1\x80\xD1\x92\xD0\xB5 ",                         // Cyrillic
        "\xCE\xA3\xCF\x89\xCE\xBA\xCF\x81\xCE\xAC\xCF\x84\xCE\xB7\xCF\x82 ", // Greek
        "\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF ",                                 // Arabic
        "\xD7\x93\xD7\x95\xD7\x93 ",                                         // Hebrew
        "\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x8D\xE7\x8E\x8B\xE8\x8F\xB2",      // Chinese
        "\xE0\xA4\xA6\xE0\xA5\x87\xE0\xA4\xB5\xE0\xA4\xA8\xE0\xA4\xBE ",     // Devanagari
        "\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ",                 // emoji
    };
    std::string Text;
    for (int Line = 0; Line < 20; ++Line)
        Text += "<p>line " + std::to_string(Line) + "</p>\r\n";
    for (std::size_t Word = 0; Text.size() < 5'000'000; ++Word)
        Text += Words[Word % std::size(Words)];
    Text += "\r\n";
    for (int Line = 0; Line < 20; ++Line)
        Text += "<p>line " + std::to_string(Line) + "</p>\r\n";
    return Text;
}

// Types three keys into Pane, each handled, painted and followed by Also, and prints the time of
// each after What.
template <class TAlso>
void TypeThreeKeys(TTextPane* Pane, const char* What, TAlso Also) {
    QElapsedTimer Clock;
    for (int Key = 0; Key < 3; ++Key) {
        Clock.start();
        QTest::keyClick(Pane, Qt::Key_X);
        Pane->viewport()->repaint();
        Also();
        std::printf("%s (%d of 3): %.2f ms\n", What, Key + 1, Milliseconds(Clock));
    }
}

// What a screen reader asks after each key: where the caret is, the character typed, and the
// word and the line it is in.
void AskAsAReader(QAccessibleTextInterface* Reader) {
    const int Caret = Reader->cursorPosition();
    int Start = 0, End = 0;
    Reader->characterCount();
    Reader->textAtOffset(Caret - 1, QAccessible::CharBoundary, &Start, &End);
    Reader->textAtOffset(Caret - 1, QAccessible::WordBoundary, &Start, &End);
    Reader->textAtOffset(Caret, QAccessible::LineBoundary, &Start, &End);
}

// Times an Enter typed at Pos, in the middle of a long line, and its undo, each handled and
// painted.
void TimeEnterAndUndo(TTextPane* Pane, std::size_t Pos, const char* What) {
    Pane->SetSelection(Pos, Pos);
    Settle();
    QElapsedTimer Clock;
    Clock.start();
    QTest::keyClick(Pane, Qt::Key_Return);
    Pane->viewport()->repaint();
    std::printf("%s: Enter typed in its middle, handled and painted: %.0f ms\n", What,
                Milliseconds(Clock));
    Clock.restart();
    QTest::keyClick(Pane, Qt::Key_Z, Qt::ControlModifier);
    Pane->viewport()->repaint();
    std::printf("%s: that Enter undone, handled and painted: %.0f ms\n", What, Milliseconds(Clock));
}

// Times keys that move the caret in a long line, each handled and painted.
void TimeKeys(TTextPane* Pane, const char* What) {
    const std::pair<Qt::Key, Qt::KeyboardModifiers> Keys[] = {{Qt::Key_Up, Qt::NoModifier},
                                                              {Qt::Key_Down, Qt::NoModifier},
                                                              {Qt::Key_End, Qt::NoModifier},
                                                              {Qt::Key_Left, Qt::ControlModifier},
                                                              {Qt::Key_Right, Qt::ControlModifier}};
    const char* const Names[] = {"Up", "Down", "End", "Ctrl+Left", "Ctrl+Right"};
    QElapsedTimer Clock;
    for (std::size_t Key = 0; Key < std::size(Keys); ++Key) {
        Clock.start();
        QTest::keyClick(Pane, Keys[Key].first, Keys[Key].second);
        Pane->viewport()->repaint();
        std::printf("%s: %s, handled and painted: %.2f ms\n", What, Names[Key],
                    Milliseconds(Clock));
    }
}

// Times a syllable composed in two steps and committed, as an input method sends it, each step
// handled and painted.
void TimeComposing(TTextPane* Pane, const char* What) {
    QElapsedTimer Clock;
    const QString Steps[] = {QStringLiteral("g"), QStringLiteral("ga")};
    for (const QString& Step : Steps) {
        Clock.start();
        QInputMethodEvent Composing(Step, {});
        QApplication::sendEvent(Pane, &Composing);
        Pane->viewport()->repaint();
        std::printf("%s: composing \"%s\", handled and painted: %.2f ms\n", What, qPrintable(Step),
                    Milliseconds(Clock));
    }
    Clock.start();
    QInputMethodEvent Committed;
    Committed.setCommitString(QString::fromUtf8("\xEA\xB0\x80"));
    QApplication::sendEvent(Pane, &Committed);
    Pane->viewport()->repaint();
    std::printf("%s: the syllable committed, handled and painted: %.2f ms\n", What,
                Milliseconds(Clock));
}

// Times the view entering the long line of Bytes, line 20, the first time, in three ways (from
// below, from above and by the bar), each from a pane loaded afresh with the caret at the start,
// handled and painted; and the load.
void TimeEntering(TTextPane* Pane, const std::string& Bytes, const char* What) {
    constexpr std::size_t LongLine = 20;
    QElapsedTimer Clock;
    const auto Timed = [&](const char* Action, auto Act) {
        Clock.start();
        Pane->Load(Bytes);
        Pane->viewport()->repaint();
        const double Loaded = Milliseconds(Clock);
        Settle();
        Clock.start();
        Act();
        Pane->viewport()->repaint();
        std::printf("%s: loaded and shown in %.2f ms, then entered by %s, handled and painted: "
                    "%.2f ms\n",
                    What, Loaded, Action, Milliseconds(Clock));
    };
    Timed("Ctrl+End and Page Up", [&] {
        QTest::keyClick(Pane, Qt::Key_End, Qt::ControlModifier);
        while (Pane->TopLine() > LongLine)
            QTest::keyClick(Pane, Qt::Key_PageUp);
    });
    Timed("Page Down", [&] {
        while (Pane->TopLine() < LongLine)
            QTest::keyClick(Pane, Qt::Key_PageDown);
    });
    Timed("the scroll bar dragged to its middle", [&] {
        QScrollBar* Bar = Pane->verticalScrollBar();
        Bar->setSliderDown(true);
        Bar->setSliderPosition(Bar->maximum() / 2);
        Bar->setSliderDown(false);
    });
    Clock.start();
    QTest::keyClick(Pane, Qt::Key_Home, Qt::ControlModifier);
    Pane->viewport()->repaint();
    std::printf("%s: Ctrl+Home from its middle, handled and painted: %.2f ms\n", What,
                Milliseconds(Clock));
}

} // namespace

int main(int argc, char** argv) {
    QApplication Application(argc, argv);
    const bool WithReader = argc == 3 && std::strcmp(argv[1], "--reader") == 0;
    if (argc != 2 && !WithReader) {
        std::fprintf(stderr, "usage: window_bench [--reader] FILE.xml\n");
        return 2;
    }
    TForm1 Form;
    Form.show();
    Settle();
    // Qt joins the accessibility bus once the event loop runs.
    if (WithReader && !QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000)) {
        std::fprintf(stderr, "window_bench --reader: no screen reader's bus; run it under "
                             "tests/pane/widget/with_reader_bus.sh\n");
        return 77;
    }
    const long StartUp = Memory().first;

    QElapsedTimer Clock;
    Clock.start();
    Form.ConvertFile(QString::fromLocal8Bit(argv[argc - 1]));
    const double Filled = Milliseconds(Clock);
    Settle();
    const double Answers = Milliseconds(Clock);
    const auto [Held, Peak] = Memory();

    auto* Html = Form.findChild<TTextPane*>("html");
    auto* Log = Form.findChild<TTextPane*>("log");
    if (WithReader) {
        // A screen reader that was running before the Start, as a user of one has it, which
        // asks its questions after each key from the first on.
        std::printf("start with a screen reader running: window answers after %.0f ms\n", Answers);
        Log->setFocus();
        Log->SetSelection(Log->Buffer().Size() / 2, Log->Buffer().Size() / 2);
        Settle();
        QAccessibleTextInterface* Reader =
            QAccessible::queryAccessibleInterface(Log)->textInterface();
        TypeThreeKeys(Log, "key typed with a screen reader running since the Start",
                      [Reader] { AskAsAReader(Reader); });
        // The whole log deleted, which the reader is told of, bounded as a message must be.
        Clock.restart();
        QTest::keyClick(Log, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Log, Qt::Key_Delete);
        Log->viewport()->repaint();
        AskAsAReader(Reader);
        Settle();
        std::printf("Ctrl+A and Delete in the log pane with the screen reader: %.0f ms, peak "
                    "%ld MiB against %ld MiB after the Start\n",
                    Milliseconds(Clock), Memory().second, Peak);
        return 0;
    }
    std::printf(
        "start: panes filled in %.0f ms, window answers after %.0f ms (%zu and %zu lines)\n",
        Filled, Answers, Html->Buffer().SavedLineCount(), Log->Buffer().SavedLineCount());
    std::printf("memory: %ld MiB at start-up, peak %ld MiB, %ld MiB held after the Start\n",
                StartUp, Peak, Held);

    // Save writes what the Save button writes, without its dialog.
    QTemporaryDir Folder;
    Clock.restart();
    {
        QFile Out(Folder.filePath("page.html"));
        if (!Out.open(QIODevice::WriteOnly)) return 1;
        const TPaneBuffer& Pane = Html->Buffer();
        for (std::string_view Part : Pane.Parts())
            Out.write(Part.data(), static_cast<qint64>(Part.size()));
        if (Pane.SavedLineCount() == Pane.LineCount()) Out.write("\r\n");
    }
    std::printf("save of the HTML pane: %.0f ms\n", Milliseconds(Clock));

    Log->setFocus();
    Log->SetSelection(Log->Buffer().Size() / 2, Log->Buffer().Size() / 2);
    Settle();
    TypeThreeKeys(Log, "key typed in the middle of the log pane", [] {});
    QAccessibleTextInterface* Reader = QAccessible::queryAccessibleInterface(Log)->textInterface();
    TypeThreeKeys(Log, "key typed with a screen reader reading the log pane",
                  [Reader] { AskAsAReader(Reader); });
    Clock.restart();
    QTest::keyClick(Log, Qt::Key_End, Qt::ControlModifier);
    Log->viewport()->repaint();
    std::printf("Ctrl+End in the log pane: %.2f ms\n", Milliseconds(Clock));

    Clock.restart();
    Html->Clear();
    Log->Clear();
    Settle();
    std::printf("panes emptied in %.0f ms; %ld MiB held then\n", Milliseconds(Clock),
                Memory().first);

    const int PastedLines = 3'000'000;
    {
        std::size_t Size = 0;
        const QString Pasted = PastedText(PastedLines, Size);
        QGuiApplication::clipboard()->setText(Pasted);
        Html->setFocus();
        Settle();
        Clock.restart();
        QTest::keyClick(Html, Qt::Key_V, Qt::ControlModifier);
        Html->viewport()->repaint();
        std::printf(
            "paste of %.0f MB in %d lines into the HTML pane, handled and painted: %.0f ms\n",
            static_cast<double>(Size) / 1e6, PastedLines, Milliseconds(Clock));
    }
    QGuiApplication::clipboard()->clear();
    Settle();

    // Ctrl+A, Delete and Ctrl+Z, then Ctrl+Y and Ctrl+Z: each round deletes the whole pane and
    // brings it back.
    const double Whole = static_cast<double>(Html->Buffer().Size()) / 1e6;
    const int Rounds = 5;
    long FirstHeld = 0, LastHeld = 0;
    for (int Round = 1; Round <= Rounds; ++Round) {
        if (Round == 1) {
            QTest::keyClick(Html, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(Html, Qt::Key_Delete);
        } else {
            QTest::keyClick(Html, Qt::Key_Y, Qt::ControlModifier);
        }
        Settle();
        QTest::keyClick(Html, Qt::Key_Z, Qt::ControlModifier);
        Settle();
        LastHeld = Memory().first;
        if (Round == 1) FirstHeld = LastHeld;
        std::printf("undo and redo of a delete of the whole HTML pane (%.0f MB), round %d of %d: "
                    "%ld MiB held\n",
                    Whole, Round, Rounds, LastHeld);
    }
    std::printf("memory after the last undo and redo round: %.1f %% of the first round's\n",
                100.0 * static_cast<double>(LastHeld) / static_cast<double>(FirstHeld));
    const std::string Long = LongLineText();
    Form.activateWindow();
    if (!QTest::qWaitForWindowActive(&Form)) std::fprintf(stderr, "the window is not active\n");
    Html->setFocus();
    Clock.restart();
    Html->Load(Long);
    Html->SetSelection(Html->Buffer().LineEnd(20), Html->Buffer().LineEnd(20));
    Settle();
    Html->viewport()->repaint();
    std::printf("5 MB line: shown in %.0f ms\n", Milliseconds(Clock));
    struct TPaints : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* Event) override {
            if (Event->type() == QEvent::Paint) ++Count;
            return false;
        }
    } Paints;
    Html->viewport()->installEventFilter(&Paints);
    const double Before = ProcessSeconds();
    Clock.restart();
    {
        // An event loop of its own: QTest::qWait would wake up every few milliseconds.
        QEventLoop Idle;
        QTimer::singleShot(3000, &Idle, &QEventLoop::quit);
        Idle.exec();
    }
    const double Idle = (ProcessSeconds() - Before) / (Milliseconds(Clock) / 1000);
    Html->viewport()->removeEventFilter(&Paints);
    std::printf("5 MB line: idle CPU with the caret blinking at its end: %.2f %% of a core over 3 "
                "s (%d paints)\n",
                Idle * 100, Paints.Count);
    TypeThreeKeys(Html, "5 MB line: key typed at its end", [] {});
    TimeKeys(Html, "5 MB line");
    TimeComposing(Html, "5 MB line");
    TimeEnterAndUndo(Html, Html->Buffer().LineStart(20) + 2'500'000, "5 MB line");

    // The same with a line of 5 MB in which a space comes every 9,000 bytes only.
    std::string Rare;
    for (std::size_t Byte = 1; Rare.size() < 5'000'000; ++Byte)
        Rare += Byte % 9000 == 0 ? ' ' : "iWmabcdefghij"[Byte % 13];
    Clock.restart();
    Html->Load(Rare);
    Html->SetSelection(Html->Buffer().LineEnd(0) - 20000, Html->Buffer().LineEnd(0) - 20000);
    Settle();
    Html->viewport()->repaint();
    std::printf("5 MB line with rare spaces: shown in %.0f ms\n", Milliseconds(Clock));
    TimeKeys(Html, "5 MB line with rare spaces");
    TimeEnterAndUndo(Html, 2'500'000, "5 MB line with rare spaces");
    {
        const std::string Pasted = Rare.substr(1000, 100'000);
        Html->SetSelection(2'500'000, 2'500'000);
        Settle();
        Clock.restart();
        Html->Insert(Pasted);
        Html->viewport()->repaint();
        std::printf("5 MB line with rare spaces: 100 KB of it inserted in its middle, handled and "
                    "painted: %.0f ms\n",
                    Milliseconds(Clock));
    }
    // Nowhere a row may end but anywhere: letters and digits at random, one word of 5 MB.
    std::string Random;
    for (unsigned Seed = 7; Random.size() < 5'000'000;) {
        Seed = Seed * 1103515245 + 12345;
        Random +=
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[(Seed >> 16) % 62];
    }
    Html->Load(Random);
    TimeEnterAndUndo(Html, 2'500'000, "5 MB word of letters and digits");
    TimeEntering(Html, Long, "5 MB line");
    std::string Around;
    for (int Line = 0; Line < 20; ++Line)
        Around += "<p>line " + std::to_string(Line) + "</p>\r\n";
    TimeEntering(Html, Around + Rare + "\r\n" + Around, "5 MB line with rare spaces");

    // One line of 5 MB of teacher rows, the same row over and over, typed into in its middle:
    // each key finds the rows after it anew, as they all may move.
    std::string Rows = "<table>";
    while (Rows.size() < 5'000'000)
        Rows += "<tr><td>Smith</td><td>John</td><td>42</td></tr> ";
    Html->Load(Rows);
    Html->SetSelection(2'500'000, 2'500'000);
    Settle();
    Html->viewport()->repaint();
    TypeThreeKeys(Html, "5 MB line of one row repeated: key typed in its middle", [] {});

    // One word of 5 MB of Cyrillic letters, the caret in its middle.
    std::string Word;
    while (Word.size() < 5'000'000)
        Word += "\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4\xD0\xB5\xD0\xB6";
    Html->Load("one " + Word + " two");
    Html->SetSelection(2'500'000, 2'500'000);
    Settle();
    Html->viewport()->repaint();
    for (const auto& [Key, Name] :
         {std::pair{Qt::Key_Right, "Ctrl+Right"}, {Qt::Key_Left, "Ctrl+Left"}}) {
        Html->SetSelection(2'500'000, 2'500'000);
        Html->viewport()->repaint();
        Clock.restart();
        QTest::keyClick(Html, Key, Qt::ControlModifier);
        Html->viewport()->repaint();
        std::printf("5 MB word of Cyrillic letters: %s from its middle, handled and painted: "
                    "%.2f ms\n",
                    Name, Milliseconds(Clock));
    }
    return 0;
}
