// The main window, driven as a user would: buttons, keys, the file dialogs and the error report.
#include "errorreport.h"
#include "filesource.h"
#include "keyreleasefilter.h"
#include "panejoin.h"
#include "progressdialog.h"
#include "saxunit.h"
#include "teachers.h"
#include "textpane.h"
#include "unit1.h"
#include "window_support.h"

#include <QAbstractFileIconProvider>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <atomic>
#include <chrono>
#include <thread>

#include <filesystem>

#ifndef _WIN32
#include <csignal>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QByteArray ReadBytes(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<unreadable>");
}

const QString ExampleXml = QStringLiteral(XMLSAX_TEST_DATA "/example.xml");

// Line N of a pane, without its CR LF.
QByteArray LineOf(const TTextPane* Pane, std::size_t N) {
    const TPaneBuffer& Text = Pane->Buffer();
    const std::string Line = Text.Text(Text.LineStart(N), Text.LineEnd(N) - Text.LineStart(N));
    return QByteArray(Line.data(), static_cast<qsizetype>(Line.size()));
}

bool WriteBytes(const QString& Path, const QByteArray& Bytes) {
    QFile File(Path);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

#ifndef _WIN32
// The address space this process uses now, in bytes.
rlim_t AddressSpaceInUse() {
    QFile Status("/proc/self/status");
    if (!Status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith("VmSize:"))
            return Line.mid(7).trimmed().split(' ').value(0).toULongLong() * 1024;
    return 0;
}
#endif

// Runs the event loop until a key release that the window took has acted or not: its wait for an
// auto-repeat, started before this longer one, ends before it.
void PastTheReleaseWait() {
    QEventLoop Loop;
    QTimer::singleShot(2 * TKeyReleaseFilter::RepeatWait, Qt::PreciseTimer, &Loop,
                       &QEventLoop::quit);
    Loop.exec();
}

// Types Name into an open file dialog and accepts it.
void AcceptWith(QFileDialog* Dialog, const QString& Name) {
    auto* Edit = Dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(Edit);
    // A name chosen before stays selected in the file list unless the dialog is told.
    Dialog->selectFile(Name);
    Edit->setText(Name);
    QMetaObject::invokeMethod(Dialog, "accept");
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> Form;
    std::unique_ptr<QTemporaryDir> Temp;
    QStringList Titles; // of the dialogs that opened, rejected at once

    template <class T>
    T* Find(const char* Name) const {
        return Form->findChild<T*>(Name);
    }
    TTextPane* Html() const { return Find<TTextPane>("html"); }
    TTextPane* Log() const { return Find<TTextPane>("log"); }
    QString TempPath(const QString& Name) const { return Temp->filePath(Name); }
    // The commands that acted: the titles of the dialogs they opened, and Exit.
    QStringList Acted() const { return Form->isVisible() ? Titles : Titles + QStringList{"Exit"}; }

    void Start(const QString& FName) {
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
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    }
    void cleanup() {
        Form.reset();
        for (QTimer* Timer : qApp->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            delete Timer;
    }

    // Before a file was chosen: on Windows the user's Documents, whatever folder the program was
    // started in; elsewhere that folder. The first case of all: elsewhere Qt's dialog opens, the
    // first time, in the folder of the last dialog accepted in the process.
    void dialogsFirstOpenInTheSystemsFolder() {
        const QString Started = QDir::currentPath();
        QVERIFY(QDir::setCurrent(Temp->path()));
        Form = std::make_unique<TForm1>();
        Form->show();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
#ifdef _WIN32
        const QString Expected =
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                .absolutePath();
        QVERIFY(Expected != QDir(Temp->path()).absolutePath());
#else
        const QString Expected = QDir(Temp->path()).absolutePath();
#endif
        QStringList Folders;
        for (const char* Button : {"Button1", "Button2"}) {
            OnModal<QFileDialog>([&Folders](QFileDialog* Dialog) {
                Folders << Dialog->directory().absolutePath();
                Dialog->reject();
            });
            Find<QPushButton>(Button)->click();
        }
        QVERIFY(QDir::setCurrent(Started));
        QCOMPARE(Folders, (QStringList{Expected, Expected}));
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
        QVERIFY(Label->width() >= Label->sizeHint().width());
        QCOMPARE(Find<QPushButton>("Button1")->text(), QString("St&art"));
        QCOMPARE(Find<QPushButton>("Button2")->text(), QString("&Save"));
        QCOMPARE(Find<QPushButton>("Button3")->text(), QString("&Exit"));
        QVERIFY(Find<QPushButton>("Button1")->isDefault());
        QCOMPARE(Html()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(Html()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(Log()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(Log()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        Form->resize(700, 500);
        QCOMPARE(Html()->geometry(), QRect(8, 40, 232, 226));
    }

    void iconHasSixImagesOf32Bits() {
        QImageReader Reader(QStringLiteral(XMLSAX_RESOURCES "/MAINICON.ico"));
        QCOMPARE(Reader.imageCount(), 6);
        QList<int> Sizes;
        for (int I = 0; I < Reader.imageCount(); ++I) {
            QVERIFY(Reader.jumpToImage(I));
            const QImage Image = Reader.read();
            QCOMPARE(Image.width(), Image.height());
            QVERIFY(Image.hasAlphaChannel());
            QCOMPARE(Image.depth(), 32);
            Sizes << Image.width();
        }
        QCOMPARE(Sizes, (QList<int>{256, 128, 64, 48, 32, 16}));
    }

    // A screen reader names the panes: the log by its caption, the HTML pane by what it shows.
    void panesHaveNames() {
        QCOMPARE(QAccessible::queryAccessibleInterface(Html())->text(QAccessible::Name),
                 QString("HTML"));
        QCOMPARE(QAccessible::queryAccessibleInterface(Log())->text(QAccessible::Name),
                 QString("Log"));
        QCOMPARE(Find<QLabel>("Label1")->buddy(), Log());
    }

    void tabMovesAlongTheTabOrder() {
        const QList<QWidget*> Order = {Find<QPushButton>("Button1"), Html(), Log(),
                                       Find<QPushButton>("Button2"), Find<QPushButton>("Button3")};
        Order.first()->setFocus();
        for (int I = 1; I < Order.size(); ++I) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), Order[I]);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), Order[3]);
        QVERIFY(Html()->Buffer().Empty());
        QVERIFY(Log()->Buffer().Empty());
    }

    void startThenSaveWritesTheWorkedExample() {
        Start(ExampleXml);
        QCOMPARE(Html()->Buffer().SavedLineCount(), 38);
        QCOMPARE(Log()->Buffer().SavedLineCount(), 28);
        QCOMPARE(LineOf(Html(), 12), QByteArray("  <tr class=\"gray\">"));
        QCOMPARE(LineOf(Log(), 0), QByteArray("Start of document"));
        Save(TempPath("page.html"));
        const QByteArray Saved = ReadBytes(TempPath("page.html"));
        QCOMPARE(Saved.size(), 542);
        QCOMPARE(Saved, ReadBytes(QStringLiteral(XMLSAX_TEST_DATA "/example.html")) + "\r\n");
    }

    // A file large enough to be converted in chunks on several threads shows what one thread
    // makes of it, also where a chunk's text is not pane text as it stands.
    void largeFileShowsWhatOneThreadMakesOfIt() {
        std::string Xml = TeachersXml(70000);
        // A byte that is no UTF-8, and a line of many kilobytes, in the middle.
        Xml.insert(Xml.find("<name>", Xml.size() / 2) + 6, "\xff" + std::string(20000, 'n'));
        QVERIFY(Xml.size() > std::size_t{8} << 20);
        QVERIFY(WriteBytes(TempPath("large.xml"), QByteArray::fromStdString(Xml)));
        Start(TempPath("large.xml"));
        TFileSource File(TempPath("large.xml").toStdString());
        SAX Engine;
        Engine.ParseFrom(File);
        const std::pair<TTextPane*, std::string> Panes[] = {{Html(), Engine.GetString()},
                                                            {Log(), Engine.GetLog()}};
        for (const auto& [Pane, Text] : Panes) {
            TPaneBuffer Expected;
            Expected.Load(Text);
            const TPaneBuffer& Shown = Pane->Buffer();
            QCOMPARE(Shown.Size(), Expected.Size());
            QVERIFY(Shown.Text(0, Shown.Size()) == Expected.Text(0, Expected.Size()));
            QCOMPARE(Shown.LineCount(), Expected.LineCount());
            // At the length past which the pane looks for long lines, where it has them from the
            // building of the text.
            QCOMPARE(Shown.LinesLongerThan(8192), Expected.LinesLongerThan(8192));
            QCOMPARE(Shown.Check(), std::string());
        }
        QCOMPARE(Html()->Buffer().LinesLongerThan(8192).size(), std::size_t{1});
    }

    // A conversion in chunks that fails half-way, while threads convert the parts after it and
    // one beside this indexes the log's parts before it, stops them all and fails with that
    // failure.
    void chunkedConversionThatFailsStopsEveryThread() {
        class TFailingInput final : public TSeekableInput {
        public:
            explicit TFailingInput(std::string_view Bytes) : Bytes(Bytes) {}
            std::size_t ReadAt(std::uint64_t Offset, char* Buffer, std::size_t Size) override {
                if (Offset + Size > Bytes.Size() / 2) throw EInOutError(TInOutCode::AccessDenied);
                return Bytes.ReadAt(Offset, Buffer, Size);
            }
            std::uint64_t Size() const override { return Bytes.Size(); }

        private:
            TMemoryInput Bytes;
        };
        const std::string Xml = TeachersXml(20000);
        for (const unsigned Threads : {2u, 8u}) {
            TFailingInput Input(Xml);
            TProgress Progress(Input.Size(), Form.get());
            TPaneJoin Join(Progress, Xml.size() / 8);
            TChunking How;
            How.Threads = Threads;
            How.ChunkSize = 64 * 1024;
            QVERIFY_THROWS_EXCEPTION(EInOutError, ConvertChunked(Input, Join, How));
        }
    }

    // With a screen reader running, a conversion in chunks makes the texts' UTF-16 counts as it
    // makes the texts, the same as counting the whole text; without one, it leaves them.
    void chunkedConversionCountsUtf16ForAScreenReader() {
        std::string Xml = TeachersXml(20000);
        for (std::size_t At = Xml.find("<name>"); At != std::string::npos;
             At = Xml.find("<name>", At + 200000))
            Xml.insert(At + 6, "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80");
        for (const bool Reader : {false, true}) {
            TMemoryInput Input(Xml);
            TProgress Progress(Input.Size(), Form.get());
            TPaneJoin Join(Progress, Xml.size() / 8, Reader);
            TChunking How;
            How.Threads = 4;
            How.ChunkSize = 64 * 1024;
            ConvertChunked(Input, Join, How);
            auto [HtmlText, LogText] = Join.Finish();
            for (const TPaneBuffer* Text : {&HtmlText, &LogText}) {
                QCOMPARE(Text->Utf16Counted(), Reader);
                QCOMPARE(Text->Check(), std::string());
                TPaneBuffer Fresh;
                Fresh.Load(Text->Text(0, Text->Size() - 2));
                for (std::size_t Pos = 0; Pos < Text->Size(); Pos += Text->Size() / 97)
                    QCOMPARE(Text->Utf16Offset(Text->LineStart(Text->LineOf(Pos))),
                             Fresh.Utf16Offset(Fresh.LineStart(Fresh.LineOf(Pos))));
            }
        }
    }

    void savingAnEmptyPaneWritesNothing() {
        Save(TempPath("empty.html"));
        QVERIFY(QFileInfo::exists(TempPath("empty.html")));
        QCOMPARE(ReadBytes(TempPath("empty.html")), QByteArray());
    }

    // Save writes over the file itself: its other names see the text, and its mode stays.
    void saveKeepsTheFileWhatItWas() {
        namespace fs = std::filesystem;
        const fs::path A = TempPath("a.html").toStdWString(), B = TempPath("b.html").toStdWString();
        QVERIFY(WriteBytes(TempPath("a.html"), "old"));
        fs::create_hard_link(A, B);
#ifndef _WIN32
        fs::permissions(A, fs::perms(0604));
#endif
        Start(ExampleXml);
        Save(TempPath("a.html"));
        const QByteArray Page =
            ReadBytes(QStringLiteral(XMLSAX_TEST_DATA "/example.html")) + "\r\n";
        QCOMPARE(ReadBytes(TempPath("a.html")), Page);
        QCOMPARE(ReadBytes(TempPath("b.html")), Page);
#ifndef _WIN32
        // Wine counts one link for every file: there the texts above show the link kept.
        QCOMPARE(fs::hard_link_count(A), std::uintmax_t{2});
        QCOMPARE(fs::status(A).permissions(), fs::perms(0604));
#endif
    }

    void cancelledOpenLeavesPanesEmpty() {
        Start(ExampleXml);
        QVERIFY(!Html()->Buffer().Empty());
        OnModal<QFileDialog>([](QFileDialog* Dialog) { Dialog->reject(); });
        Find<QPushButton>("Button1")->click();
        QVERIFY(Html()->Buffer().Empty());
        QVERIFY(Log()->Buffer().Empty());
    }

    void missingFileShowsTheErrorReport() {
        QString Text;
        OnModal<QMessageBox>([&Text](QMessageBox* Report) {
            Text = Report->text();
            QCOMPARE(Report->windowTitle(),
                     QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
            QCOMPARE(Report->defaultButton(), Report->button(QMessageBox::Ok));
            QVERIFY(Report->button(QMessageBox::Cancel));
            QVERIFY(Report->informativeText().contains("data corruption"));
            Report->button(QMessageBox::Ok)->click();
        });
        Start(TempPath("missing.xml"));
        QCOMPARE(Text, QString("File not found."));
        QVERIFY(Html()->Buffer().Empty());
        QVERIFY(Log()->Buffer().Empty());
        QVERIFY(Form->isVisible());
    }

#ifndef _WIN32
    void saveFailureShowsTheErrorReport() {
        Start(ExampleXml);
        const std::string Before = Html()->Bytes();
        QString Text;
        OnModal<QMessageBox>([&Text](QMessageBox* Report) {
            Text = Report->text();
            Report->button(QMessageBox::Ok)->click();
        });
        // The dialog would add ".html" to "/dev/full" itself.
        QVERIFY(QFile::link("/dev/full", TempPath("full.html")));
        Save(TempPath("full.html"));
        QCOMPARE(Text, QString("Disk Full."));
        QCOMPARE(Html()->Bytes(), Before);
    }
#endif

    // Run by the test "window_full_disk" with XMLSAX_SMALL_FS naming a folder on a file system of
    // 64 KiB: a text that cannot fit fails before the file is touched, and leaves no new file.
    void saveOnFullFileSystemLeavesTheFileAsItWas() {
        const QString Small = qEnvironmentVariable("XMLSAX_SMALL_FS");
        if (Small.isEmpty()) QSKIP("needs XMLSAX_SMALL_FS, a folder on a small file system");
        QVERIFY(WriteBytes(TempPath("many.xml"), QByteArray::fromStdString(TeachersXml(2000))));
        Start(TempPath("many.xml"));
        Save(TempPath("whole.html"));
        QVERIFY(ReadBytes(TempPath("whole.html")).size() > 64 * 1024);
        const QByteArray Old(40 * 1024, 'k');
        QVERIFY(WriteBytes(Small + "/old.html", Old));
        for (const QString& Name : {Small + "/old.html", Small + "/new.html"}) {
            QString Text;
            OnModal<QMessageBox>([&Text](QMessageBox* Report) {
                Text = Report->text();
                Report->button(QMessageBox::Ok)->click();
            });
            Save(Name);
            QCOMPARE(Text, QString("Disk Full."));
        }
        QCOMPARE(ReadBytes(Small + "/old.html"), Old);
        QVERIFY(!QFileInfo::exists(Small + "/new.html"));
        // Where the text fits only once, the file is written in place.
        const std::string Short(30 * 1024, 'h');
        Html()->Load(Short);
        Save(Small + "/old.html");
        QCOMPARE(ReadBytes(Small + "/old.html"), QByteArray::fromStdString(Short) + "\r\n");
    }

#ifndef _WIN32
    void outOfMemoryIsReported() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("a sanitized program reserves more address space than such a limit allows");
#endif
        QVERIFY(
            WriteBytes(TempPath("huge.xml"), "<name>" + QByteArray(64 << 20, 'a') + "</name> "));
        rlimit Old{};
        QCOMPARE(getrlimit(RLIMIT_AS, &Old), 0);
        const rlimit Tight{AddressSpaceInUse() + (40 << 20), Old.rlim_max};
        QString Text;
        OnModal<QMessageBox>([&](QMessageBox* Report) {
            setrlimit(RLIMIT_AS, &Old);
            Text = Report->text();
            Report->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(setrlimit(RLIMIT_AS, &Tight), 0);
        Form->ConvertFile(TempPath("huge.xml"));
        setrlimit(RLIMIT_AS, &Old);
        QCOMPARE(Text, QString("Out of memory."));
        QVERIFY(Html()->Buffer().Empty());
        QVERIFY(Form->isVisible());
    }
#endif

    void errorReportCancelAndEscapeEndTheProgram() {
        OnModal<QMessageBox>(
            [](QMessageBox* Report) { Report->button(QMessageBox::Cancel)->click(); });
        QVERIFY(!ReportError(Form.get(), "Access denied"));
        OnModal<QMessageBox>([](QMessageBox* Report) { QTest::keyClick(Report, Qt::Key_Escape); });
        QVERIFY(!ReportError(Form.get(), "Access denied"));
        OnModal<QMessageBox>([](QMessageBox* Report) {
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
            Dialog->reject();
        });
        Find<QPushButton>("Button1")->click();
        QCOMPARE(Folder, QDir(Temp->path()).absolutePath());
        QCOMPARE(Name, QString("list.xml"));
        OnModal<QFileDialog>([&](QFileDialog* Dialog) {
            Folder = Dialog->directory().absolutePath();
            Name = Dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            Dialog->reject();
        });
        Find<QPushButton>("Button1")->click();
        QCOMPARE(Folder, QDir(Temp->path()).absolutePath());
        QCOMPARE(Name, QString());
    }

    void saveDialogAddsDefaultExtension() {
        Start(ExampleXml);
        OnModal<QFileDialog>([this](QFileDialog* Dialog) {
            QCOMPARE(Dialog->windowTitle(), QString("Save to file ..."));
            QCOMPARE(Dialog->nameFilters(),
                     (QStringList{"HTML (*.html)", "XML (*.xml)", "Text (*.txt)"}));
            QCOMPARE(Dialog->selectedNameFilter(), QString("HTML (*.html)"));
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
        QVERIFY(QFile::copy(ExampleXml, Name));
        Start(Name);
        QCOMPARE(Html()->Buffer().SavedLineCount(), 38);
        Save(TempPath(QString::fromUtf8("seite-\xc3\xb6.html")));
        QCOMPARE(ReadBytes(TempPath(QString::fromUtf8("seite-\xc3\xb6.html"))).size(), 542);
    }

    // What a pane shows of the converter's bytes is what Save writes back, byte for byte.
    void paneShowsAndSavesBytes_data() {
        QTest::addColumn<QByteArray>("Text");
        QTest::addColumn<QByteArray>("FirstLine");
        QTest::addColumn<QByteArray>("Saved");
        QTest::newRow("lines") << QByteArray("a\r\nb\r\n") << QByteArray("a")
                               << QByteArray("a\r\nb\r\n\r\n");
        QTest::newRow("empty text") << QByteArray() << QByteArray() << QByteArray("\r\n");
        QTest::newRow("lone LF and CR stay in their line")
            << QByteArray("a\nb\rc\r\n") << QByteArray("a\nb\rc") << QByteArray("a\nb\rc\r\n\r\n");
        QTest::newRow("CR before the line end")
            << QByteArray("x\r") << QByteArray("x\r") << QByteArray("x\r\r\n");
        QTest::newRow("cut at byte 0 with the line end")
            << QByteArray("x\r\ny\0z\r\n", 8) << QByteArray("x") << QByteArray("x\r\ny\r\n");
        QTest::newRow("stray bytes") << QByteArray("a\xff\x80\x80-\x80z\r\n") << QByteArray("a?-?z")
                                     << QByteArray("a?-?z\r\n\r\n");
        QTest::newRow("start byte without continuation")
            << QByteArray("\xc3(\xe2\x82") << QByteArray("?(?") << QByteArray("?(?\r\n");
        QTest::newRow("overlong and surrogate") << QByteArray("\xc0\xaf.\xe0\x80\xaf.\xed\xa0\x80")
                                                << QByteArray("?.?.?") << QByteArray("?.?.?\r\n");
        // Characters that a text document takes for its own separators or markers.
        const std::pair<const char*, const char*> Characters[] = {
            {"U+2028", "\xe2\x80\xa8"}, {"U+2029", "\xe2\x80\xa9"}, {"U+E00D", "\xee\x80\x8d"},
            {"U+FDD0", "\xef\xb7\x90"}, {"U+FDD1", "\xef\xb7\x91"}, {"U+FEFF", "\xef\xbb\xbf"}};
        for (const auto& [Name, Character] : Characters) {
            const QByteArray Line = QByteArray(Character) + "b";
            QTest::newRow(Name) << Line + "\r\n" << Line << Line + "\r\n\r\n";
        }
        QTest::newRow("valid UTF-8 and no-break space")
            << QByteArray("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\xc2\xa0!")
            << QByteArray("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\xc2\xa0!")
            << QByteArray("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\xc2\xa0!\r\n");
    }

    void paneShowsAndSavesBytes() {
        QFETCH(QByteArray, Text);
        QFETCH(QByteArray, FirstLine);
        QFETCH(QByteArray, Saved);
        Html()->Load(std::string_view(Text.data(), static_cast<std::size_t>(Text.size())));
        QCOMPARE(LineOf(Html(), 0), FirstLine);
        Save(TempPath("pane.txt"));
        QCOMPARE(ReadBytes(TempPath("pane.txt")), Saved);
    }

    // An edit ends a line that Save then writes with its own CR LF.
    void saveWritesEditedLines() {
        Html()->Load("a\r\nb");
        Html()->SetSelection(Html()->Buffer().Size(), Html()->Buffer().Size());
        Html()->Insert("\xc3\xa4");
        QCOMPARE(Html()->Buffer().SavedLineCount(), std::size_t(3));
        Save(TempPath("edited.txt"));
        QCOMPARE(ReadBytes(TempPath("edited.txt")), QByteArray("a\r\nb\r\n\xc3\xa4\r\n"));
    }

    void enterInPaneStartsNewLine() {
        RecordDialogs();
        Html()->setFocus();
        QTest::keyClick(Html(), Qt::Key_Return);
        QTest::keyClick(Html(), Qt::Key_Enter);
        QCOMPARE(Html()->Bytes(), std::string("\r\n\r\n"));
        QTest::qWait(50);
        QCOMPARE(Titles, QStringList());
    }

    void enterActsOnReleaseOnFocusedOrDefaultButton() {
        RecordDialogs();
        auto* Start = Find<QPushButton>("Button1");
        auto* Save = Find<QPushButton>("Button2");
        Save->setFocus();
        QTest::keyPress(Save, Qt::Key_Return);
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

    // A release with no press in the window before it, as when the press closed a file dialog,
    // does nothing; a press and a release there act.
    void releaseActsOnlyAfterAPressHere_data() {
        QTest::addColumn<int>("Key");
        QTest::addColumn<QString>("Focus");
        QTest::addColumn<QString>("Command");
        QTest::newRow("Return on Save") << int(Qt::Key_Return) << "Button2"
                                        << "Save to file ...";
        QTest::newRow("Enter on Start") << int(Qt::Key_Enter) << "Button1"
                                        << "Open a file ...";
        QTest::newRow("Escape on Save") << int(Qt::Key_Escape) << "Button2"
                                        << "Exit";
        QTest::newRow("Escape in a pane") << int(Qt::Key_Escape) << "html"
                                          << "Exit";
    }

    void releaseActsOnlyAfterAPressHere() {
        QFETCH(int, Key);
        QFETCH(QString, Focus);
        QFETCH(QString, Command);
        RecordDialogs();
        auto* Target = Find<QWidget>(Focus.toLatin1().constData());
        QVERIFY(Target);
        Target->setFocus();
        QTest::keyRelease(Target, static_cast<Qt::Key>(Key));
        PastTheReleaseWait();
        QCOMPARE(Acted(), QStringList());
        QTest::keyPress(Target, static_cast<Qt::Key>(Key));
        QTest::keyRelease(Target, static_cast<Qt::Key>(Key));
        QTRY_COMPARE(Acted(), QStringList{Command});
    }

    // A held key repeats as a release and a press at the same instant; Qt does not always mark
    // them. Only the real release acts.
    void heldKeysActOnlyOnTheirRealRelease_data() {
        QTest::addColumn<int>("Key");
        QTest::addColumn<bool>("OnButton");
        QTest::newRow("Enter on Save") << int(Qt::Key_Return) << true;
        QTest::newRow("Escape in a pane") << int(Qt::Key_Escape) << false;
    }

    void heldKeysActOnlyOnTheirRealRelease() {
        QFETCH(int, Key);
        QFETCH(bool, OnButton);
        RecordDialogs();
        QWidget* Target = OnButton ? static_cast<QWidget*>(Find<QPushButton>("Button2")) : Html();
        Target->setFocus();
        const auto Send = [&](QEvent::Type Type, ulong Time, bool Repeat) {
            QKeyEvent Event(Type, Key, Qt::NoModifier, QString(), Repeat);
            Event.setTimestamp(Time);
            QApplication::sendEvent(Target, &Event);
        };
        Send(QEvent::KeyPress, 1000, false);
        for (ulong Time = 1500; Time < 2000; Time += 33) {
            Send(QEvent::KeyRelease, Time, false); // unmarked
            Send(QEvent::KeyPress, Time, false);
            Send(QEvent::KeyRelease, Time + 1, true); // marked
            Send(QEvent::KeyPress, Time + 1, true);
        }
        QTest::qWait(150);
        QCOMPARE(Titles, QStringList());
        QVERIFY(Form->isVisible());
        Send(QEvent::KeyRelease, 2100, false);
        if (OnButton)
            QTRY_COMPARE(Titles, QStringList{"Save to file ..."});
        else
            QTRY_VERIFY(!Form->isVisible());
    }

    // An Escape typed while a dialog opens is not the window's: the program goes on.
    void escapeWhileADialogOpensDoesNotEndTheProgram() {
        bool Opened = false;
        OnModal<QFileDialog>([&](QFileDialog* Dialog) {
            Opened = true;
            QTest::qWait(150); // past the wait of a release for its repeat
            Dialog->reject();
        });
        Html()->setFocus();
        QTest::keyClick(Html(), Qt::Key_Escape);
        Find<QPushButton>("Button1")->click();
        QVERIFY(Opened);
        QTest::qWait(100);
        QVERIFY(Form->isVisible());
    }

    void shiftWithTheAccessLetterPressesTheButton() {
        RecordDialogs();
        Find<QPushButton>("Button1")->setFocus();
        QTest::keyClick(Find<QPushButton>("Button1"), Qt::Key_S, Qt::ShiftModifier);
        QTRY_COMPARE(Titles, QStringList{"Save to file ..."});
    }

#ifndef _WIN32
    // Files are typed by name: a file that blocks its reader (a FIFO without a writer, as
    // /proc/kmsg blocks) is listed without being opened.
    void fileDialogsDoNotReadFiles() {
        const QByteArray Fifo = QFile::encodeName(TempPath("blocks.xml"));
        QCOMPARE(mkfifo(Fifo.constData(), 0600), 0);
        const QAbstractFileIconProvider* Provider = nullptr;
        QString Type;
        OnModal<QFileDialog>([&](QFileDialog* Dialog) {
            Provider = Dialog->iconProvider();
            if (Provider) {
                Type = Provider->type(QFileInfo(TempPath("blocks.xml")));
                QVERIFY(!Provider->icon(QFileInfo(TempPath("blocks.xml"))).isNull());
            }
            Dialog->setDirectory(Temp->path());
            QTest::qWait(200); // the dialog lists the folder meanwhile
            Dialog->reject();
        });
        Find<QPushButton>("Button1")->click();
        QVERIFY(Provider);
        QCOMPARE(Type, QString("XML File"));
    }

    // A conversion that takes a while shows its progress; Cancel or Escape stops it and leaves
    // both panes empty, without an error report.
    void longConversionShowsProgressAndCancels_data() {
        QTest::addColumn<bool>("ByEscape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }

    void longConversionShowsProgressAndCancels() {
        QFETCH(bool, ByEscape);
        const QByteArray Fifo = QFile::encodeName(TempPath("slow.xml"));
        QCOMPARE(mkfifo(Fifo.constData(), 0600), 0);
        std::atomic<bool> Stop = false;
        std::thread Writer([&] {
            // The cancelled conversion closes the reading end, and a write after that is the
            // writer's expected end: with SIGPIPE blocked it fails with EPIPE instead of ending
            // the test program. Blocked on this thread alone, a pending SIGPIPE goes with it.
            sigset_t Pipe;
            sigemptyset(&Pipe);
            sigaddset(&Pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &Pipe, nullptr);
            QFile Out(TempPath("slow.xml"));
            if (!Out.open(QIODevice::WriteOnly)) return;
            const QByteArray Teachers =
                QByteArray("<teacher><name>x</name></teacher>\n").repeated(100);
            Out.write("<example>\n");
            while (!Stop && Out.write(Teachers) == Teachers.size() && Out.flush())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        bool Reported = false;
        OnModal<QMessageBox>([&](QMessageBox* Report) {
            Reported = true;
            Report->button(QMessageBox::Ok)->click();
        });
        bool Shown = false;
        auto* Timer = new QTimer(qApp);
        connect(Timer, &QTimer::timeout, [&] {
            auto* Progress = Form->findChild<QProgressDialog*>();
            if (!Progress || !Progress->isVisible()) return;
            Timer->stop();
            Shown = Progress->isModal();
            if (ByEscape)
                QTest::keyClick(Progress, Qt::Key_Escape);
            else
                Progress->findChild<QPushButton*>()->click();
        });
        Timer->start(10);
        Form->ConvertFile(TempPath("slow.xml"));
        Stop = true;
        Writer.join();
        delete Timer;
        QVERIFY(Shown);
        QVERIFY(Html()->Buffer().Empty());
        QVERIFY(Log()->Buffer().Empty());
        QVERIFY(!Form->findChild<QProgressDialog*>());
        QTest::qWait(50);
        QVERIFY(!Reported);
        QVERIFY(Form->isVisible());
    }
#endif

    void escapeEndsFromAnywhere() {
        Html()->setFocus();
        QTest::keyPress(Html(), Qt::Key_Escape);
        QVERIFY(Form->isVisible());
        QTest::keyRelease(Html(), Qt::Key_Escape);
        QTRY_VERIFY(!Form->isVisible());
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
        QTRY_COMPARE(Titles.size(), 3);
        Html()->setFocus();
        QTest::keyClick(Html(), Qt::Key_E);
        QCOMPARE(Html()->Bytes(), std::string("e"));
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
        QApplication::sendEvent(Form.get(), &Enter);
        QVERIFY(Enter.isAccepted());
        QDropEvent Drop(QPointF(100, 100), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &Drop);
        QCOMPARE(Html()->Buffer().SavedLineCount(), 38);
        QCOMPARE(Log()->Buffer().SavedLineCount(), 28);
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
