// How long the window takes to show a conversion, and how its panes answer once they hold it:
//   window_bench FILE.xml   (QT_QPA_PLATFORM=offscreen works)
// Prints: Start until the panes are filled and the window answers again; peak and settled
// memory; Save of the HTML pane; a key typed in the middle of the log pane, handled and painted;
// the same with a screen reader reading along; Ctrl+End in the log pane; and memory once the
// panes are emptied.
#include "textpane.h"
#include "unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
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

} // namespace

int main(int argc, char** argv) {
    QApplication Application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_bench FILE.xml\n");
        return 2;
    }
    TForm1 Form;
    Form.show();
    Settle();
    const long StartUp = Memory().first;

    QElapsedTimer Clock;
    Clock.start();
    Form.ConvertFile(QString::fromLocal8Bit(argv[1]));
    const double Filled = Milliseconds(Clock);
    Settle();
    const double Answers = Milliseconds(Clock);
    const auto [Held, Peak] = Memory();

    auto* Html = Form.findChild<TTextPane*>("html");
    auto* Log = Form.findChild<TTextPane*>("log");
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
    for (int Key = 0; Key < 3; ++Key) {
        Clock.restart();
        QTest::keyClick(Log, Qt::Key_X);
        Log->viewport()->repaint();
        std::printf("key typed in the middle of the log pane (%d of 3): %.2f ms\n", Key + 1,
                    Milliseconds(Clock));
    }
    // What a screen reader asks after each key: where the caret is, the character typed, and
    // the word and the line it is in.
    QAccessibleTextInterface* Reader = QAccessible::queryAccessibleInterface(Log)->textInterface();
    for (int Key = 0; Key < 3; ++Key) {
        Clock.restart();
        QTest::keyClick(Log, Qt::Key_X);
        Log->viewport()->repaint();
        const int Caret = Reader->cursorPosition();
        int Start = 0, End = 0;
        Reader->characterCount();
        Reader->textAtOffset(Caret - 1, QAccessible::CharBoundary, &Start, &End);
        Reader->textAtOffset(Caret - 1, QAccessible::WordBoundary, &Start, &End);
        Reader->textAtOffset(Caret, QAccessible::LineBoundary, &Start, &End);
        std::printf("key typed with a screen reader reading the log pane (%d of 3): %.2f ms\n",
                    Key + 1, Milliseconds(Clock));
    }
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
    return 0;
}
