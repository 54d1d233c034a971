// The main window, driven as a user would: buttons, keys, the file dialogs and the error report.
#include "panetext.h"
#include "teachers.h"
#include "unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

// An unreadable or absent file gives the text "<unreadable>" and not an empty array, so that a
// comparison with an empty file's content cannot pass when the file was never made.
QByteArray ReadBytes(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<unreadable>");
}

const QString ExampleXml = QStringLiteral(XMLSAX_TEST_DATA "/example.xml");

// True only when the file opens and takes the whole of Bytes in one write. An existing file is
// truncated first. Callers wrap this in QVERIFY, so that no test goes on with an input that was
// not written.
bool WriteBytes(const QString& Path, const QByteArray& Bytes) {
    QFile File(Path);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

// The address space this process uses now, in bytes.
rlim_t AddressSpaceInUse() {
    // Reads the VmSize line that Linux keeps for the process, which counts in kB. "VmSize:  204800
    // kB" loses its seven-character label, is trimmed and split, and its first word gives 204800 *
    // 1024 = 209715200. The result is 0 when the file cannot be opened or has no such line.
    QFile Status("/proc/self/status");
    if (!Status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith("VmSize:"))
            return Line.mid(7).trimmed().split(' ').value(0).toULongLong() * 1024;
    return 0;
}

// Runs Act on the next modal window of type T as soon as it shows.
template <class T>
void OnModal(std::function<void(T*)> Act) {
    // Must be called before the action that opens the dialog: a modal dialog runs its own event
    // loop inside that action, so the caller gets no turn until it closes. The timer fires inside
    // that loop. Its parent is qApp, so that cleanup() can find a timer whose dialog never came.
    auto* Timer = new QTimer(qApp);
    QObject::connect(Timer, &QTimer::timeout, [Timer, Act] {
        // A modal window of another type, or none at all, leaves the timer running for the next
        // try, 5 ms later.
        if (auto* Modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before Act runs, since Act may itself spin an event loop or arm another
            // OnModal, and must not be called twice for one dialog. Deletion is deferred because
            // this code runs in the timer's own signal.
            Timer->stop();
            Timer->deleteLater();
            Act(Modal);
        }
    });
    Timer->start(5);
}

// Types Name into an open file dialog and accepts it.
void AcceptWith(QFileDialog* Dialog, const QString& Name) {
    // "fileNameEdit" is the object name of the line edit in Qt's own file dialog; a native system
    // dialog has no such child. A failing QVERIFY here marks the test as failed but returns only
    // from this helper.
    auto* Edit = Dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(Edit);
    // A name chosen before stays selected in the file list unless the dialog is told.
    Dialog->selectFile(Name);
    // Set after selectFile, so that the full name stands in the field whatever the selection put
    // there.
    Edit->setText(Name);
    // Called by name through the meta-object, as accept() is protected in QFileDialog.
    QMetaObject::invokeMethod(Dialog, "accept");
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, and once
// per row for a slot that has a _data partner. So every test starts with a new form, empty panes
// and an empty folder. The tests reach widgets only by object name and arm a dialog handler before
// the click or key that opens the dialog. A handler runs while that click is still in progress, so
// it may capture the test's locals by reference.
class WindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> Form;
    // Replacing the pointer in init() removes the previous test's folder with all its files.
    std::unique_ptr<QTemporaryDir> Temp;
    QStringList Titles; // of the dialogs that opened, rejected at once

    template <class T>
    T* Find(const char* Name) const {
        // Null when the form has no child of that type and name. The callers use the result
        // unchecked, so a widget renamed in the form must be renamed here too.
        return Form->findChild<T*>(Name);
    }
    QPlainTextEdit* Html() const { return Find<QPlainTextEdit>("html"); }
    QPlainTextEdit* Log() const { return Find<QPlainTextEdit>("log"); }
    QString TempPath(const QString& Name) const { return Temp->filePath(Name); }

    void Start(const QString& FName) {
        // Armed first, because click() returns only after the dialog has closed and the file has
        // been handled. That is why tests may look at the panes directly after Start().
        OnModal<QFileDialog>([FName](QFileDialog* Dialog) { AcceptWith(Dialog, FName); });
        Find<QPushButton>("Button1")->click();
    }
    void Save(const QString& FName) {
        OnModal<QFileDialog>([FName](QFileDialog* Dialog) { AcceptWith(Dialog, FName); });
        Find<QPushButton>("Button2")->click();
    }
    // Without a window manager, the window is not made active again when a dialog closes.
    void Reactivate() {
        Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    }
    // Any dialog that opens is noted and cancelled.
    void RecordDialogs() {
        // OnModal serves one dialog only, so the handler arms a new one each time. reject() comes
        // before that: it hides the dialog, and the next poll cannot note the same one twice. The
        // last timer stays armed until cleanup() deletes it.
        OnModal<QDialog>([this](QDialog* Dialog) {
            Titles << Dialog->windowTitle();
            Dialog->reject();
            RecordDialogs();
        });
    }

private slots:
    void init() {
        Temp = std::make_unique<QTemporaryDir>();
        Titles.clear();
        Form = std::make_unique<TForm1>();
        Form->show();
        // Keyboard focus and access keys work only in an active window, so no test may begin
        // before this.
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    }
    void cleanup() {
        // The form goes first, then any handler still waiting. A timer left behind would act on
        // the first fitting dialog of a later test. Only direct children of qApp are deleted,
        // which is where OnModal puts its timers.
        Form.reset();
        for (QTimer* Timer : qApp->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            delete Timer;
    }

    void layoutFollowsTheTable() {
        QCOMPARE(Form->windowTitle(), QString("XML transformation with SAX"));
        QCOMPARE(Form->pos(), QPoint(290, 175));
        QCOMPARE(Form->size(), QSize(400, 300));
        QCOMPARE(Find<QPushButton>("Button1")->geometry(), QRect(8, 8, 75, 25));
        QCOMPARE(Html()->geometry(), QRect(8, 40, 232, 226));
        QCOMPARE(Log()->geometry(), QRect(248, 40, 150, 227));
        QCOMPARE(Find<QPushButton>("Button2")->geometry(), QRect(8, 272, 75, 25));
        QCOMPARE(Find<QPushButton>("Button3")->geometry(), QRect(320, 272, 75, 25));
        auto* Label = Find<QLabel>("Label1");
        QCOMPARE(Label->pos(), QPoint(255, 18));
        QCOMPARE(Label->text(), QString("Log:"));
        // The label must be at least as wide as its text needs, whatever font the system uses, or
        // the text would be cut.
        QVERIFY(Label->width() >= Label->sizeHint().width());
        // The ampersand marks the access key, here A and not S, since S belongs to "&Save".
        // accessKeys() relies on these letters.
        QCOMPARE(Find<QPushButton>("Button1")->text(), QString("St&art"));
        QCOMPARE(Find<QPushButton>("Button2")->text(), QString("&Save"));
        QCOMPARE(Find<QPushButton>("Button3")->text(), QString("&Exit"));
        QVERIFY(Find<QPushButton>("Button1")->isDefault());
        QCOMPARE(Html()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(Html()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(Log()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(Log()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(Html()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(Log()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // The positions are fixed: a larger window must leave the panes where they are.
        Form->resize(700, 500);
        QCOMPARE(Html()->geometry(), QRect(8, 40, 232, 226));
    }

    void iconHasSixImagesOf32Bits() {
        QImageReader Reader(QStringLiteral(XMLSAX_RESOURCES "/MAINICON.ico"));
        QCOMPARE(Reader.imageCount(), 6);
        QList<int> Sizes;
        for (int I = 0; I < Reader.imageCount(); ++I) {
            // Each image is selected by its index before it is read, so Sizes holds them in file
            // order, which has to run from the largest to the smallest.
            QVERIFY(Reader.jumpToImage(I));
            const QImage Image = Reader.read();
            QCOMPARE(Image.width(), Image.height());
            QVERIFY(Image.hasAlphaChannel());
            QCOMPARE(Image.depth(), 32);
            Sizes << Image.width();
        }
        QCOMPARE(Sizes, (QList<int>{256, 128, 64, 48, 32, 16}));
    }

    void tabMovesAlongTheTabOrder() {
        const QList<QWidget*> Order = {Find<QPushButton>("Button1"), Html(), Log(),
                                       Find<QPushButton>("Button2"), Find<QPushButton>("Button3")};
        Order.first()->setFocus();
        for (int I = 1; I < Order.size(); ++I) {
            // The key goes to whatever has the focus now, so one wrong step shows at once and is
            // not hidden by the next.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), Order[I]);
        }
        // One step back from the last button, Order[4], must lead to Order[3], the save button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), Order[3]);
        // Tab pressed inside a pane must move on and not be typed into it.
        QVERIFY(Html()->toPlainText().isEmpty());
        QVERIFY(Log()->toPlainText().isEmpty());
    }

    void startThenSaveWritesTheWorkedExample() {
        Start(ExampleXml);
        QCOMPARE(PaneLineCount(*Html()->document()), 38);
        QCOMPARE(PaneLineCount(*Log()->document()), 28);
        QCOMPARE(Html()->document()->findBlockByNumber(12).text(),
                 QString("  <tr class=\"gray\">"));
        QCOMPARE(Log()->document()->firstBlock().text(), QString("Start of document"));
        Save(TempPath("page.html"));
        const QByteArray Saved = ReadBytes(TempPath("page.html"));
        QCOMPARE(Saved.size(), 542);
        // The saved page is the expected one plus one CR LF: the pane keeps a line end after the
        // text it was given, as the rows of paneShowsAndSavesBytes_data() show too. With 542 bytes
        // saved, example.html has 540.
        QCOMPARE(Saved, ReadBytes(QStringLiteral(XMLSAX_TEST_DATA "/example.html")) + "\r\n");
    }

    void savingAnEmptyPaneWritesNothing() {
        // A pane that was never filled saves as zero bytes. This differs from the "empty text" row
        // further down, where a pane set from empty bytes saves as a single CR LF.
        Save(TempPath("empty.html"));
        QVERIFY(QFileInfo::exists(TempPath("empty.html")));
        QCOMPARE(ReadBytes(TempPath("empty.html")), QByteArray());
    }

    void cancelledOpenLeavesPanesEmpty() {
        // The panes are filled first, so that finding them empty later proves that a cancelled
        // dialog clears them.
        Start(ExampleXml);
        QVERIFY(!Html()->toPlainText().isEmpty());
        OnModal<QFileDialog>([](QFileDialog* Dialog) { Dialog->reject(); });
        Find<QPushButton>("Button1")->click();
        QVERIFY(Html()->toPlainText().isEmpty());
        QVERIFY(Log()->toPlainText().isEmpty());
    }

    void missingFileShowsTheErrorReport() {
        QString Text;
        OnModal<QMessageBox>([&Text](QMessageBox* Report) {
            Text = Report->text();
            // The report is titled with the program's file name without its folder and last
            // suffix.
            QCOMPARE(Report->windowTitle(),
                     QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
            QCOMPARE(Report->defaultButton(), Report->button(QMessageBox::Ok));
            QVERIFY(Report->button(QMessageBox::Cancel));
            QVERIFY(Report->informativeText().contains("data corruption"));
            Report->button(QMessageBox::Ok)->click();
        });
        Start(TempPath("missing.xml"));
        QCOMPARE(Text, QString("File not found."));
        // A failed open leaves both panes empty, and OK in the report keeps the program running.
        QVERIFY(Html()->toPlainText().isEmpty());
        QVERIFY(Log()->toPlainText().isEmpty());
        QVERIFY(Form->isVisible());
    }

    void saveFailureShowsTheErrorReport() {
        Start(ExampleXml);
        // Unlike a failed open, a failed save must leave the pane as it was, so its text is kept
        // for comparison.
        const QString Before = Html()->toPlainText();
        QString Text;
        OnModal<QMessageBox>([&Text](QMessageBox* Report) {
            Text = Report->text();
            Report->button(QMessageBox::Ok)->click();
        });
        // The dialog would add ".html" to "/dev/full" itself.
        QVERIFY(QFile::link("/dev/full", TempPath("full.html")));
        Save(TempPath("full.html"));
        QCOMPARE(Text, QString("Disk Full."));
        QCOMPARE(Html()->toPlainText(), Before);
    }

    // Run by the test "window_full_disk" with XMLSAX_SMALL_FS naming a folder on a file system of
    // 64 KiB: the save fails part way, and the file keeps what was written before.
    void saveOnFullFileSystemKeepsWhatWasWritten() {
        const QString Small = qEnvironmentVariable("XMLSAX_SMALL_FS");
        if (Small.isEmpty()) QSKIP("needs XMLSAX_SMALL_FS, a folder on a small file system");
        QVERIFY(WriteBytes(TempPath("many.xml"), QByteArray::fromStdString(TeachersXml(2000))));
        Start(TempPath("many.xml"));
        // Saved to the ordinary folder first, as the reference for the partial file. It must
        // exceed 64 * 1024 = 65536 bytes, or it might fit on the small file system and the save
        // would not fail.
        Save(TempPath("whole.html"));
        const QByteArray Whole = ReadBytes(TempPath("whole.html"));
        QVERIFY(Whole.size() > 64 * 1024);
        QString Text;
        OnModal<QMessageBox>([&Text](QMessageBox* Report) {
            Text = Report->text();
            Report->button(QMessageBox::Ok)->click();
        });
        Save(Small + "/page.html");
        QCOMPARE(Text, QString("Disk Full."));
        const QByteArray Part = ReadBytes(Small + "/page.html");
        // What reached the disk must be a true beginning of the page: shorter than the whole, with
        // no byte changed or out of order.
        QVERIFY(Part.size() < Whole.size());
        QVERIFY(Whole.startsWith(Part));
        // Each pane line is saved with one line end, so the line feeds in the complete file give
        // the number of lines that the pane must still hold after the failure.
        QCOMPARE(PaneLineCount(*Html()->document()), int(Whole.count('\n')));
    }

    void outOfMemoryIsReported() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("a sanitized program reserves more address space than such a limit allows");
#endif
        // One element text of 64 << 20 = 67108864 bytes, more than the 40 MiB allowed below, so it
        // cannot be held in memory. The file is written before the limit is set, since building it
        // needs that memory too.
        QVERIFY(
            WriteBytes(TempPath("huge.xml"), "<name>" + QByteArray(64 << 20, 'a') + "</name> "));
        rlimit Old{};
        QCOMPARE(getrlimit(RLIMIT_AS, &Old), 0);
        // Only the soft limit is lowered, to the present use plus 40 << 20 = 41943040 bytes. The
        // hard limit keeps its old value, because an unprivileged process could not raise it
        // again.
        const rlimit Tight{AddressSpaceInUse() + (40 << 20), Old.rlim_max};
        QString Text;
        OnModal<QMessageBox>([&](QMessageBox* Report) {
            // The limit is lifted before anything else, so that the comparison text and the
            // closing of the report have memory to work with.
            setrlimit(RLIMIT_AS, &Old);
            Text = Report->text();
            Report->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(setrlimit(RLIMIT_AS, &Tight), 0);
        // Called directly and not through Start(), which keeps the file dialog's own memory needs
        // out from under the limit.
        Form->ConvertFile(TempPath("huge.xml"));
        // Needed as well as the call in the handler: when no report opens, the handler never runs,
        // and the limit would stay for the tests that follow.
        setrlimit(RLIMIT_AS, &Old);
        QCOMPARE(Text, QString("Out of memory."));
        QVERIFY(Html()->toPlainText().isEmpty());
        QVERIFY(Form->isVisible());
    }

    void errorReportCancelAndEscapeEndTheProgram() {
        OnModal<QMessageBox>(
            [](QMessageBox* Report) { Report->button(QMessageBox::Cancel)->click(); });
        // ReportError returns false when the program is to end, which Cancel and Escape both mean,
        // and true when it is to go on.
        QVERIFY(!ReportError(Form.get(), "Access denied"));
        OnModal<QMessageBox>([](QMessageBox* Report) { QTest::keyClick(Report, Qt::Key_Escape); });
        QVERIFY(!ReportError(Form.get(), "Access denied"));
        OnModal<QMessageBox>([](QMessageBox* Report) {
            // A message that already ends in a full stop is shown without a second one. Return
            // then presses the default button, OK.
            QCOMPARE(Report->text(), QString("Ends in a stop."));
            QTest::keyClick(Report, Qt::Key_Return);
        });
        QVERIFY(ReportError(Form.get(), "Ends in a stop."));
    }

    void dialogsRememberNameAndFolder() {
        QFile::copy(ExampleXml, TempPath("list.xml"));
        Start(TempPath("list.xml"));
        QString Folder, Name;
        OnModal<QFileDialog>([&](QFileDialog* Dialog) {
            Folder = Dialog->directory().absolutePath();
            Name = Dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            QCOMPARE(Dialog->windowTitle(), QString("Open a file ..."));
            QCOMPARE(Dialog->nameFilters(), QStringList{"XML (*.xml)"});
            // This cancel is part of the test: the dialog opened next must still know the folder
            // but no longer offer the name.
            Dialog->reject();
        });
        Find<QPushButton>("Button1")->click();
        // Both sides go through QDir::absolutePath(), so that they are spelled the same way.
        QCOMPARE(Folder, QDir(Temp->path()).absolutePath());
        QCOMPARE(Name, QString("list.xml"));
        OnModal<QFileDialog>([&](QFileDialog* Dialog) {
            Folder = Dialog->directory().absolutePath();
            Name = Dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            Dialog->reject();
        });
        Find<QPushButton>("Button1")->click();
        QCOMPARE(Folder, QDir(Temp->path()).absolutePath());
        // After the cancelled dialog the name field is empty, though "list.xml" stood there the
        // time before.
        QCOMPARE(Name, QString());
    }

    void saveDialogAddsDefaultExtension() {
        Start(ExampleXml);
        OnModal<QFileDialog>([this](QFileDialog* Dialog) {
            QCOMPARE(Dialog->windowTitle(), QString("Save to file ..."));
            QCOMPARE(Dialog->nameFilters(),
                     (QStringList{"HTML (*.html)", "XML (*.xml)", "Text (*.txt)"}));
            QCOMPARE(Dialog->selectedNameFilter(), QString("HTML (*.html)"));
            // The name has no suffix; the file must appear as "report.html", following the default
            // extension.
            AcceptWith(Dialog, TempPath("report"));
        });
        Find<QPushButton>("Button2")->click();
        QCOMPARE(ReadBytes(TempPath("report.html")).size(), 542);
        // An existing file is replaced without a question.
        Save(TempPath("report.html"));
        QCOMPARE(ReadBytes(TempPath("report.html")).size(), 542);
    }

    void nonAsciiNamesAreUsedUnchanged() {
        const QString Name = TempPath(QString::fromUtf8("lehrer-\xc3\xa4\xe2\x82\xac.xml"));
        // The copy must exist under exactly this name, so Start() succeeds only if the name passes
        // through dialog and converter unchanged.
        QVERIFY(QFile::copy(ExampleXml, Name));
        Start(Name);
        QCOMPARE(PaneLineCount(*Html()->document()), 38);
        Save(TempPath(QString::fromUtf8("seite-\xc3\xb6.html")));
        QCOMPARE(ReadBytes(TempPath(QString::fromUtf8("seite-\xc3\xb6.html"))).size(), 542);
    }

    // Each row gives the bytes put into the pane, the first line it must show, and the bytes a
    // save must write. Valid text comes back with one CR LF more: "a\r\nb\r\n" is saved as
    // "a\r\nb\r\n\r\n".
    void paneShowsAndSavesBytes_data() {
        QTest::addColumn<QByteArray>("Text");
        QTest::addColumn<QString>("FirstLine");
        QTest::addColumn<QByteArray>("Saved");
        QTest::newRow("lines") << QByteArray("a\r\nb\r\n") << "a" << QByteArray("a\r\nb\r\n\r\n");
        QTest::newRow("empty text") << QByteArray() << "" << QByteArray("\r\n");
        // Only CR LF ends a line. A lone LF shows as a line separator and a lone CR as
        // LoneCarriageReturn, both within the first line, and saving turns them back into the
        // original bytes.
        QTest::newRow("lone LF and CR stay in their line")
            << QByteArray("a\nb\rc\r\n")
            << QString("a") + QChar(QChar::LineSeparator) + "b" + LoneCarriageReturn + "c"
            << QByteArray("a\nb\rc\r\n\r\n");
        // The length 8 is given because the literal holds a zero byte, at which a plain C string
        // would end. Everything from that byte on is dropped, the final CR LF included, so only
        // the pane's own line end follows "y".
        QTest::newRow("cut at byte 0 with the line end")
            << QByteArray("x\r\ny\0z\r\n", 8) << "x" << QByteArray("x\r\ny\r\n");
        // Invalid bytes become "?", one for a whole run: \xff\x80\x80 gives a single "?", and the
        // \x80 after the hyphen gives another. The replacement is final, so the save writes "?"
        // too.
        QTest::newRow("stray bytes")
            << QByteArray("a\xff\x80\x80-\x80z\r\n") << "a?-?z" << QByteArray("a?-?z\r\n\r\n");
        // \xc3 lacks its continuation byte and becomes "?", while the "(" after it is kept. The
        // cut-off \xe2\x82 at the end gives one "?" for both bytes.
        QTest::newRow("start byte without continuation")
            << QByteArray("\xc3(\xe2\x82") << "?(?" << QByteArray("?(?\r\n");
        QTest::newRow("overlong and surrogate")
            << QByteArray("\xc0\xaf.\xed\xa0\x80") << "?.?" << QByteArray("?.?\r\n");
        // The no-break space must survive the save. Qt's toPlainText() turns it into an ordinary
        // space, so text taken that way would fail this row.
        QTest::newRow("valid UTF-8 and no-break space")
            << QByteArray("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\xc2\xa0!")
            << QString::fromUtf8("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\xc2\xa0!")
            << QByteArray("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\xc2\xa0!\r\n");
    }

    void paneShowsAndSavesBytes() {
        QFETCH(QByteArray, Text);
        QFETCH(QString, FirstLine);
        QFETCH(QByteArray, Saved);
        // The size is passed along, so that a zero byte inside Text reaches the function.
        Html()->setPlainText(PaneTextFromBytes(std::string_view(Text.data(), Text.size())));
        QCOMPARE(Html()->document()->firstBlock().text(), FirstLine);
        Save(TempPath("pane.txt"));
        QCOMPARE(ReadBytes(TempPath("pane.txt")), Saved);
    }

    void enterInPaneStartsNewLine() {
        RecordDialogs();
        Html()->setFocus();
        QTest::keyClick(Html(), Qt::Key_Return);
        QTest::keyClick(Html(), Qt::Key_Enter);
        QCOMPARE(Html()->toPlainText(), QString("\n\n"));
        // Gives the 5 ms polling of RecordDialogs time to note a dialog, had Enter wrongly pressed
        // the default button.
        QTest::qWait(50);
        QCOMPARE(Titles, QStringList());
    }

    void enterActsOnReleaseOnFocusedOrDefaultButton() {
        RecordDialogs();
        // These two locals hide the member functions Start and Save within this test.
        auto* Start = Find<QPushButton>("Button1");
        auto* Save = Find<QPushButton>("Button2");
        Save->setFocus();
        QTest::keyPress(Save, Qt::Key_Return);
        // With the key still down nothing may open; the wait would let a dialog show up in Titles.
        QTest::qWait(50);
        QCOMPARE(Titles, QStringList());
        QTest::keyRelease(Save, Qt::Key_Return);
        QTRY_COMPARE(Titles, QStringList{"Save to file ..."});
        Start->setFocus();
        QTest::keyClick(Start, Qt::Key_Enter);
        QTRY_COMPARE(Titles, (QStringList{"Save to file ...", "Open a file ..."}));
        // A release without its press here (the Enter that closed a dialog) does nothing.
        QTest::keyRelease(Start, Qt::Key_Return);
        QTest::qWait(50);
        QCOMPARE(Titles.size(), 2);
    }

    void escapeEndsFromAnywhere() {
        Html()->setFocus();
        // As with Enter, the press alone does nothing, and the window closes on the release.
        QTest::keyPress(Html(), Qt::Key_Escape);
        QVERIFY(Form->isVisible());
        QTest::keyRelease(Html(), Qt::Key_Escape);
        QVERIFY(!Form->isVisible());
    }

    void accessKeys() {
        RecordDialogs();
        auto* Start = Find<QPushButton>("Button1");
        Start->setFocus();
        QTest::keyClick(Form.get(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(Titles, QStringList{"Save to file ..."});
        Reactivate();
        QTest::keyClick(Form.get(), Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(Titles, (QStringList{"Save to file ...", "Open a file ..."}));
        // The plain letter works while a button has the focus, and types in a pane.
        Reactivate();
        Start->setFocus();
        QTest::keyClick(Start, Qt::Key_S);
        // Only the count is checked: S without Alt, pressed on the focused button, must open one
        // more dialog.
        QTRY_COMPARE(Titles.size(), 3);
        Html()->setFocus();
        // In a pane, E is typed as a letter and must not trigger "&Exit"; with Alt, further down,
        // it closes the window even though the pane has the focus.
        QTest::keyClick(Html(), Qt::Key_E);
        QCOMPARE(Html()->toPlainText(), QString("e"));
        QVERIFY(Form->isVisible());
        Reactivate();
        QTest::keyClick(Form.get(), Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(!Form->isVisible());
    }

    void droppedFileIsConverted() {
        QMimeData Data;
        Data.setUrls({QUrl::fromLocalFile(ExampleXml)});
        QDragEnterEvent Enter(QPoint(100, 100), Qt::CopyAction, &Data, Qt::LeftButton,
                              Qt::NoModifier);
        // sendEvent delivers at once and returns after the form has handled the event, so the
        // panes can be checked directly after the drop. The line counts are those that the same
        // file gives through Start().
        QApplication::sendEvent(Form.get(), &Enter);
        QVERIFY(Enter.isAccepted());
        QDropEvent Drop(QPointF(100, 100), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &Drop);
        QCOMPARE(PaneLineCount(*Html()->document()), 38);
        QCOMPARE(PaneLineCount(*Log()->document()), 28);
    }
};

// Creates the QApplication before any test runs; OnModal needs it as the parent of its timers.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
