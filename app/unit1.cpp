#include "unit1.h"

#include "replace.h"
#include "saxunit.h"
#include "textpane.h"
#include "ui_unit1.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QStyle>

#include <cstdint>
#include <cstdlib>
#include <future>
#include <new>
#include <system_error>
#include <utility>

namespace {

// The wait cursor, for as long as a conversion or a save runs.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The engine takes file names in UTF-8 on every system.
std::string FileNameBytes(const QString& FName) {
    return FName.toUtf8().toStdString();
}

bool IsEnterKey(int Key) {
    return Key == Qt::Key_Return || Key == Qt::Key_Enter;
}

// How long a release of Enter or Escape waits for a press that would make it an auto-repeat.
constexpr int RepeatWait = 40;
// How long a conversion runs before it shows its progress.
constexpr qint64 QuietTime = 500;

// Thrown when the user cancels a conversion.
struct TCancelled {};

// The input of a conversion, read while the window keeps being drawn. Once the conversion has
// run for a while, a progress dialog shows the share read; its Cancel stops the conversion.
class TProgressSource final : public TByteSource {
public:
    TProgressSource(TByteSource& From, qint64 Size, QWidget* Window)
        : From(From), Size(Size), Window(Window) {
        Clock.start();
    }

    std::size_t Read(char* Buffer, std::size_t Count) override {
        const std::size_t Got = From.Read(Buffer, Count);
        Done += static_cast<qint64>(Got);
        if (!Dialog && Clock.elapsed() >= QuietTime) Show();
        if (Dialog) {
            if (Size > 0) Dialog->setValue(static_cast<int>(std::min(Done, Size) * 1000 / Size));
            QCoreApplication::processEvents();
            if (Cancelled) throw TCancelled{};
        } else if (Clock.elapsed() >= Painted + 50) {
            // Keeps the window drawn where the file dialog was; the user's input waits.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            Painted = Clock.elapsed();
        }
        return Got;
    }

private:
    void Show() {
        Dialog = std::make_unique<QProgressDialog>("Converting ...", "Cancel", 0,
                                                   Size > 0 ? 1000 : 0, Window);
        Dialog->setObjectName("Progress");
        Dialog->setWindowModality(Qt::WindowModal);
        Dialog->setMinimumDuration(0);
        Dialog->setAutoReset(false);
        Dialog->setAutoClose(false);
        // Cancel, Escape and the close box all stop the conversion.
        QObject::connect(Dialog.get(), &QProgressDialog::canceled, [this] { Cancelled = true; });
        QObject::connect(Dialog.get(), &QDialog::rejected, [this] { Cancelled = true; });
        Dialog->show();
    }

    TByteSource& From;
    qint64 Size;
    qint64 Done = 0;
    qint64 Painted = 0;
    bool Cancelled = false;
    QWidget* Window;
    QElapsedTimer Clock;
    std::unique_ptr<QProgressDialog> Dialog;
};

// Types files by their names alone: Qt's own would read a file's first bytes, and a read of
// some files (/proc/kmsg) never returns.
class TNameIconProvider final : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType Type) const override { return QAbstractFileIconProvider::icon(Type); }
    QIcon icon(const QFileInfo& Info) const override {
        return QApplication::style()->standardIcon(Info.isDir() ? QStyle::SP_DirIcon
                                                                : QStyle::SP_FileIcon);
    }
    QString type(const QFileInfo& Info) const override {
        if (Info.isDir()) return QStringLiteral("Folder");
        const QString Suffix = Info.suffix();
        return Suffix.isEmpty() ? QStringLiteral("File") : Suffix.toUpper() + " File";
    }
};

// What a pane shows of Text, which it takes over.
TPaneBuffer PaneText(TText& Text) {
    const TText::TBlock Block = Text.Release();
    TPaneBuffer Shown;
    Shown.Adopt(Block.Data, Block.Size, Block.Capacity);
    return Shown;
}

// What the two panes show of the two texts, made side by side; both are done on return.
std::pair<TPaneBuffer, TPaneBuffer> PaneTexts(TText& Html, TText& Log) {
    std::future<TPaneBuffer> HtmlShown;
    try {
        HtmlShown = std::async(std::launch::async, [&Html] { return PaneText(Html); });
    } catch (const std::system_error&) { // no thread to be had: one after the other
        TPaneBuffer First = PaneText(Html);
        return {std::move(First), PaneText(Log)};
    }
    TPaneBuffer LogShown = PaneText(Log);
    return {HtmlShown.get(), std::move(LogShown)};
}

QAbstractFileIconProvider* NameIconProvider() {
    static TNameIconProvider Provider;
    return &Provider;
}

} // namespace

TFileDialog::TFileDialog(QWidget* Parent, QString Title, QStringList Filters, QString DefaultExt,
                         QFileDialog::AcceptMode Mode)
    : Parent(Parent), Title(std::move(Title)), Filters(std::move(Filters)),
      DefaultExt(std::move(DefaultExt)), Mode(Mode) {}

bool TFileDialog::Execute() {
    QFileDialog Dialog(Parent, Title, Folder);
    // Qt's own dialog behaves alike on every platform.
    Dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    Dialog.setAcceptMode(Mode);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setNameFilters(Filters);
    Dialog.setDefaultSuffix(DefaultExt);
    Dialog.setIconProvider(NameIconProvider());
    if (!FileName.isEmpty()) Dialog.selectFile(FileName);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) {
        FileName.clear();
        return false;
    }
    FileName = Dialog.selectedFiles().constFirst();
    Folder = QFileInfo(FileName).absolutePath();
    return true;
}

TForm1::TForm1(QWidget* Parent)
    : QDialog(Parent, Qt::Window), ui(std::make_unique<Ui::TForm1>()),
      OpenDialog1(this, "Open a file ...", {"XML (*.xml)"}, "xml", QFileDialog::AcceptOpen),
      SaveDialog1(this, "Save to file ...", {"HTML (*.html)", "XML (*.xml)", "Text (*.txt)"},
                  "html", QFileDialog::AcceptSave) {
    ui->setupUi(this);
    move(290, 175);
    // The caption's font may be wider than the label was laid out for: never cut it.
    ui->Label1->resize(ui->Label1->size().expandedTo(ui->Label1->sizeHint()));
    ui->html->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui->log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);

    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    qApp->installEventFilter(this);
}

TForm1::~TForm1() = default;

template <class Action>
void TForm1::Guarded(Action Act) {
    QString Message;
    try {
        Act();
        return;
    } catch (const std::bad_alloc&) {
        Message = "Out of memory";
    } catch (const std::exception& Error) {
        Message = QString::fromUtf8(Error.what());
    }
    if (!ReportError(this, Message)) std::exit(EXIT_FAILURE);
}

void TForm1::Button1Click() {
    ui->html->Clear();
    ui->log->Clear();
    if (OpenDialog1.Execute()) ConvertFile(OpenDialog1.FileName);
}

void TForm1::ConvertFile(const QString& FName) {
    ui->html->Clear();
    ui->log->Clear();
    Guarded([&] {
        TBusyCursor Busy;
        try {
            // The texts are built in the window's own string sinks, whose memory the panes then
            // take over: the only pass over them is the one that makes them pane text.
            TText Html(TText::TGrowth::Ahead), Log(TText::TGrowth::Ahead);
            SAX SAXParser;
            SAXParser.StreamTo(&Html, &Log);
            TFileSource File(FileNameBytes(FName));
            TProgressSource Source(File, QFileInfo(FName).size(), this);
            SAXParser.ParseFrom(Source);
            auto [HtmlShown, LogShown] = PaneTexts(Html, Log);
            ui->html->Load(std::move(HtmlShown));
            ui->log->Load(std::move(LogShown));
        } catch (const TCancelled&) {
            ui->html->Clear();
            ui->log->Clear();
        } catch (...) {
            ui->html->Clear();
            ui->log->Clear();
            throw;
        }
    });
}

void TForm1::Button2Click() {
    if (!SaveDialog1.Execute()) return;
    Guarded([&] {
        TBusyCursor Busy;
        // Every line with its CR LF is the pane's text itself, and one CR LF more when the
        // last line has none.
        const TPaneBuffer& Pane = ui->html->Buffer();
        const bool LastLineEnded = Pane.SavedLineCount() != Pane.LineCount();
        std::uint64_t Size = LastLineEnded ? 0 : 2;
        for (std::string_view Part : Pane.Parts())
            Size += Part.size();
        // The file keeps what it held until the whole text is written, and a text that cannot
        // fit fails before the file is touched.
        TReplacement File(FileNameBytes(SaveDialog1.FileName), Size);
        File.Start();
        TOutputFile Sink(File);
        for (std::string_view Part : Pane.Parts())
            Sink.Write(Part);
        if (!LastLineEnded) Sink.Write("\r\n");
        Sink.Close();
        File.Reserve();
        File.Place();
    });
}

void TForm1::Button3Click() {
    close();
}

// Return, Enter and Escape act when released, and only after a press in this window: the press
// that closes a file dialog sends its release here and must not press a button too. A held key
// repeats as releases and presses at the same instant, which Qt does not always mark; a release
// acts only once no press of its key follows it at once.
bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease) return false;
    auto* Widget = qobject_cast<QWidget*>(Watched);
    if (!Widget || Widget->window() != this) return false;
    const auto* Key = static_cast<QKeyEvent*>(Event);
    const bool Enter = IsEnterKey(Key->key());
    if (!Enter && Key->key() != Qt::Key_Escape) return false;
    if (Enter && qobject_cast<TTextPane*>(focusWidget())) return false; // a new line in the pane
    if (Event->type() == QEvent::KeyPress) {
        if (Release.isActive() && Key->key() == HeldKey) {
            Release.stop();
            if (!Key->isAutoRepeat() && Key->timestamp() != ReleaseTime)
                ActOnKey(HeldKey);
            else
                return true; // the key is still held
        }
        if (!Key->isAutoRepeat()) HeldKey = Key->key();
        return true;
    }
    if (Key->isAutoRepeat() || Key->key() != HeldKey || Release.isActive()) return true;
    ReleaseTime = Key->timestamp();
    Release.start(RepeatWait, this);
    return true;
}

void TForm1::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() != Release.timerId()) return QDialog::timerEvent(Event);
    Release.stop();
    // A dialog that opened meanwhile has the keys now: the release is its, not the window's.
    if (QWidget* Modal = QApplication::activeModalWidget(); Modal && Modal != this) {
        HeldKey = 0;
        return;
    }
    ActOnKey(HeldKey);
}

void TForm1::ActOnKey(int Key) {
    HeldKey = 0;
    QPushButton* Target = ui->Button3;
    if (IsEnterKey(Key)) {
        auto* Focused = qobject_cast<QPushButton*>(focusWidget());
        Target = Focused ? Focused : ui->Button1;
    }
    Target->click();
}

// A button with the focus passes plain letters up to here: the letter of a caption's "&"
// presses that button, as Alt with the letter does, with Shift or without.
void TForm1::keyPressEvent(QKeyEvent* Event) {
    if (qobject_cast<QPushButton*>(focusWidget()) &&
        !(Event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        for (QPushButton* Button : {ui->Button1, ui->Button2, ui->Button3}) {
            const QKeySequence Mnemonic = QKeySequence::mnemonic(Button->text());
            if (!Mnemonic.isEmpty() &&
                Mnemonic[0].key() ==
                    static_cast<Qt::Key>(QChar(Event->key()).toUpper().unicode())) {
                Button->click();
                return;
            }
        }
    }
    QDialog::keyPressEvent(Event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* Event) {
    const QList<QUrl> Urls = Event->mimeData()->urls();
    if (!Urls.isEmpty() && Urls.constFirst().isLocalFile()) Event->acceptProposedAction();
}

// A dropped file is converted as if it had been chosen in the open dialog.
void TForm1::dropEvent(QDropEvent* Event) {
    const QList<QUrl> Urls = Event->mimeData()->urls();
    if (Urls.isEmpty() || !Urls.constFirst().isLocalFile()) return;
    Event->acceptProposedAction();
    ConvertFile(Urls.constFirst().toLocalFile());
}

bool ReportError(QWidget* Parent, QString Message) {
    if (!Message.endsWith('.')) Message += '.';
    QMessageBox Report(QMessageBox::Critical,
                       QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(),
                       Message, QMessageBox::Ok | QMessageBox::Cancel, Parent);
    Report.setObjectName("ErrorReport");
    Report.setInformativeText("Press OK to ignore the error and go on; this risks data "
                              "corruption. Press Cancel to end the program.");
    Report.setDefaultButton(QMessageBox::Ok);
    Report.setEscapeButton(QMessageBox::Cancel);
    return Report.exec() == QMessageBox::Ok;
}
