// How long the window takes to show a conversion: from Start's conversion until the panes are
// filled and painted and the window answers again.
//   window_bench FILE.xml   (QT_QPA_PLATFORM=offscreen works)
#include "panetext.h"
#include "unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication Application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_bench FILE.xml\n");
        return 2;
    }
    TForm1 Form;
    Form.show();
    QApplication::processEvents();

    QElapsedTimer Clock;
    Clock.start();
    Form.ConvertFile(QString::fromLocal8Bit(argv[1]));
    const qint64 Filled = Clock.elapsed();
    // The window answers again when an event posted now is handled.
    bool Answered = false;
    QTimer::singleShot(0, [&] { Answered = true; });
    while (!Answered)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 Answers = Clock.elapsed();

    const auto* Html = Form.findChild<QPlainTextEdit*>("html");
    const auto* Log = Form.findChild<QPlainTextEdit*>("log");
    std::printf("panes filled in %lld ms, window answers after %lld ms (%d and %d lines)\n",
                static_cast<long long>(Filled), static_cast<long long>(Answers),
                PaneLineCount(*Html->document()), PaneLineCount(*Log->document()));
    return 0;
}
