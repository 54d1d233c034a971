// The window's command line: a file named there is converted as Start followed by choosing it
// would, and --help and --version print without a display.
#include "textpane.h"
#include "unit1.h"
#include "window_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

const QString ExampleXml = QStringLiteral(XMLSAX_TEST_DATA "/example.xml");

// What a window shows and what its open dialog offers next: the text of any error report, both
// panes' bytes, and the folder and name the dialog opens with.
struct TOutcome {
    QString Report;
    std::string Html, Log;
    QString Folder, Name;
};

// Converts FName in a new window, through Start and the open dialog or through OpenFile, with OK
// on any report; then opens the dialog once more and notes where it opens.
TOutcome Convert(const QString& FName, bool ThroughStart) {
    TForm1 Form;
    Form.show();
    TOutcome Outcome;
    OnModal<QMessageBox>([&Outcome](QMessageBox* Report) {
        Outcome.Report = Report->text();
        Report->button(QMessageBox::Ok)->click();
    });
    auto* Start = Form.findChild<QPushButton*>("Button1");
    if (ThroughStart) {
        OnModal<QFileDialog>([FName](QFileDialog* Dialog) {
            Dialog->selectFile(FName);
            Dialog->findChild<QLineEdit*>("fileNameEdit")->setText(FName);
            QMetaObject::invokeMethod(Dialog, "accept");
        });
        Start->click();
    } else {
        Form.OpenFile(FName);
    }
    Outcome.Html = Form.findChild<TTextPane*>("html")->Bytes();
    Outcome.Log = Form.findChild<TTextPane*>("log")->Bytes();
    // A report that did not show is not waited for by the next dialog.
    for (QTimer* Timer : qApp->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        delete Timer;
    OnModal<QFileDialog>([&Outcome](QFileDialog* Dialog) {
        Outcome.Folder = Dialog->directory().absolutePath();
        Outcome.Name = Dialog->findChild<QLineEdit*>("fileNameEdit")->text();
        Dialog->reject();
    });
    Start->click();
    return Outcome;
}

} // namespace

class WindowOpenTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        for (QTimer* Timer : qApp->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            delete Timer;
    }

    void openFileDoesWhatStartDoes_data() {
        QTest::addColumn<QString>("FileName");
        QTest::addColumn<bool>("Converts");
        QTest::newRow("the example") << "list.xml" << true;
        QTest::newRow("a name outside ASCII") << "Lehrkräfte.xml" << true;
        QTest::newRow("a missing file") << "missing.xml" << false;
    }
    void openFileDoesWhatStartDoes() {
        QFETCH(QString, FileName);
        QFETCH(bool, Converts);
        QTemporaryDir Temp;
        QVERIFY(QFile::copy(ExampleXml, Temp.filePath("list.xml")));
        QVERIFY(QFile::copy(ExampleXml, Temp.filePath("Lehrkräfte.xml")));
        const QString FName = Temp.filePath(FileName);
        const TOutcome Started = Convert(FName, true);
        const TOutcome Opened = Convert(FName, false);
        QCOMPARE(Opened.Report, Started.Report);
        QCOMPARE(Opened.Report.isEmpty(), Converts);
        QCOMPARE(Opened.Html.empty(), !Converts);
        QCOMPARE(Opened.Log.empty(), !Converts);
        QVERIFY(Opened.Html == Started.Html);
        QVERIFY(Opened.Log == Started.Log);
        QCOMPARE(Opened.Folder, QDir(Temp.path()).absolutePath());
        QCOMPARE(Opened.Folder, Started.Folder);
        QCOMPARE(Opened.Name, FileName);
        QCOMPARE(Opened.Name, Started.Name);
    }

    // A name relative to the current folder names the same file afterwards, in the dialog too.
    void openFileTakesANameRelativeToTheCurrentFolder() {
        QTemporaryDir Temp;
        QVERIFY(QFile::copy(ExampleXml, Temp.filePath("list.xml")));
        const QString Before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(Temp.path()));
        const TOutcome Opened = Convert("list.xml", false);
        QVERIFY(QDir::setCurrent(Before));
        QVERIFY(Opened.Report.isEmpty());
        QVERIFY(Opened.Html == Convert(ExampleXml, false).Html);
        QCOMPARE(Opened.Folder, QDir(Temp.path()).absolutePath());
        QCOMPARE(Opened.Name, QString("list.xml"));
    }

#ifndef _WIN32
    // The program itself, with no display to connect to: what it prints and how it ends.
    void commandLine_data() {
        QTest::addColumn<QStringList>("Arguments");
        QTest::addColumn<int>("Status");
        QTest::addColumn<QString>("Output");
        QTest::addColumn<QString>("Errors");
        const QString Usage = "^Usage: \\S*xmlsax \\[options\\] \\[FILE\\]\\n(.*\\n)*"
                              "  -h, --help +.*\\n  -v, --version +.*\\n(.*\\n)*  FILE +.*\\n$";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << Usage << "^$";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << Usage << "^$";
        QTest::newRow("--help with a file") << QStringList{"--help", "x.xml"} << 0 << Usage << "^$";
        QTest::newRow("--version")
            << QStringList{"--version"} << 0 << "^xmlsax " XMLSAX_VERSION "\\n$"
            << "^$";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << "^xmlsax " XMLSAX_VERSION "\\n$"
                            << "^$";
        QTest::newRow("an unknown option") << QStringList{"--bogus"} << 1 << "^$"
                                           << "^Unknown option 'bogus'.\\n$";
        QTest::newRow("--help-all, not offered") << QStringList{"--help-all"} << 1 << "^$"
                                                 << "^Unknown option 'help-all'.\\n$";
        QTest::newRow("Qt's -platform, not taken")
            << QStringList{"-platform", "offscreen"} << 1 << "^$"
            << "^Unknown options: p, l, ";
        QTest::newRow("two files") << QStringList{"a.xml", "b.xml"} << 1 << "^$"
                                   << "^xmlsax takes one file at most.\\n$";
    }
    void commandLine() {
        QFETCH(QStringList, Arguments);
        QFETCH(int, Status);
        QFETCH(QString, Output);
        QFETCH(QString, Errors);
        QProcess Program;
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            Environment.remove(Name);
        Program.setProcessEnvironment(Environment);
        Program.start(XMLSAX_PROGRAM, Arguments);
        QVERIFY(Program.waitForFinished(30000));
        QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
        const QString Out = QString::fromUtf8(Program.readAllStandardOutput());
        const QString Err = QString::fromUtf8(Program.readAllStandardError());
        QVERIFY2(QRegularExpression(Output).match(Out).hasMatch(), qPrintable(Out));
        QVERIFY2(QRegularExpression(Errors).match(Err).hasMatch(), qPrintable(Err));
        QCOMPARE(Program.exitCode(), Status);
    }
#endif
};

QTEST_MAIN(WindowOpenTest)
#include "window_open_test.moc"
