#include "unit1.h"

#include "chunked.h"
#include "errorreport.h"
#include "outputfile.h"
#include "panejoin.h"
#include "progressdialog.h"
#include "progresssource.h"
#include "replace.h"
#include "saxunit.h"
#include "textpane.h"
#include "ui_unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <algorithm>
#include <cstdint>
#include <future>
#include <optional>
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

// What a pane shows of Text, which it takes over.
TPaneBuffer PaneText(TText& Text) {
    const TText::TBlock Block = Text.Release();
    TPaneBuffer Shown;
    Shown.Adopt(Block.Data, Block.Size, Block.Capacity);
    return Shown;
}

using TPaneTexts = std::pair<TPaneBuffer, TPaneBuffer>;

// What the two panes show of the two texts, made side by side; both are done on return.
TPaneTexts PaneTexts(TText& Html, TText& Log) {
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

// The panes' texts of File: converted in chunks on several threads where that gains, else on
// this thread into the window's own string sinks, whose memory the panes then take over. Either
// way the only pass over the texts is the one that makes them pane text.
TPaneTexts Convert(TFileSource& File, TProgress& Progress) {
    if (std::optional<TChunkPlan> Plan = PlanChunks(File.Handle(), TTextsGo::ToMemory)) {
        // Each text has a line for about every eight bytes of the input, or fewer: reserved so,
        // the line index never grows, which here costs as much as making it.
        // With a screen reader running, the texts' UTF-16 counts are made with them, which its
        // first question would otherwise make, reading the whole text.
        TPaneJoin Join(Progress, Plan->Input.Size() / 8, QAccessible::isActive());
        ConvertChunked(Plan->Input, Join, Plan->How);
        return Join.Finish();
    }
    TText Html(TText::TGrowth::Ahead), Log(TText::TGrowth::Ahead);
    SAX SAXParser;
    SAXParser.StreamTo(&Html, &Log);
    TProgressSource Source(File, Progress);
    SAXParser.ParseFrom(Source);
    return PaneTexts(Html, Log);
}

} // namespace

TForm1::TForm1(QWidget* Parent)
    : QDialog(Parent, Qt::Window), ui(std::make_unique<Ui::TForm1>()),
      OpenDialog1(this, "Open a file ...", {"XML (*.xml)"}, "xml", QFileDialog::AcceptOpen),
      SaveDialog1(this, "Save to file ...", {"HTML (*.html)", "XML (*.xml)", "Text (*.txt)"},
                  "html", QFileDialog::AcceptSave),
      Keys(this) {
    ui->setupUi(this);
    move(290, 175);
    // The caption's font may be wider than the label was laid out for: never cut it.
    ui->Label1->resize(ui->Label1->size().expandedTo(ui->Label1->sizeHint()));
    ui->html->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui->log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Screen readers name the panes: the log by its caption, without the colon; the HTML pane,
    // which has no caption, by what it shows.
    ui->Label1->setBuddy(ui->log);
    ui->log->setAccessibleName(ui->Label1->text().remove(u':'));
    ui->html->setAccessibleName(tr("HTML"));
    setAcceptDrops(true);

    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(&Keys, &TKeyReleaseFilter::Released, this, &TForm1::ActOnKey);
}

TForm1::~TForm1() = default;

template <class Action>
void TForm1::Guarded(Action Act) {
    try {
        Act();
    } catch (const std::exception& Error) {
        ReportFailure(this, Error);
    }
}

// Start: empties both panes and converts the XML file chosen in the open dialog.
void TForm1::Button1Click() {
    ui->html->Clear();
    ui->log->Clear();
    if (OpenDialog1.Execute()) ConvertFile(OpenDialog1.FileName);
}

void TForm1::OpenFile(const QString& FName) {
    OpenDialog1.Accept(FName);
    ConvertFile(OpenDialog1.FileName);
}

void TForm1::ConvertFile(const QString& FName) {
    ui->html->Clear();
    ui->log->Clear();
    Guarded([&] {
        TBusyCursor Busy;
        try {
            TFileSource File(FileNameBytes(FName));
            TProgress Progress(OSFile::FileSize(File.Handle()), this);
            auto [HtmlShown, LogShown] = Convert(File, Progress);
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

// Save: writes the HTML pane to the file chosen in the save dialog.
void TForm1::Button2Click() {
    if (!SaveDialog1.Execute()) return;
    Guarded([&] {
        TBusyCursor Busy;
        // Every line with its CR LF is the pane's text itself, and one CR LF more when the
        // last line has none.
        const TPaneBuffer& Pane = ui->html->Buffer();
        const bool LastLineEnded = Pane.SavedLineCount() != Pane.LineCount();
        const std::uint64_t Size = Pane.Size() + (LastLineEnded ? 0 : 2);
        // The file keeps what it held until the whole text is written, and a text that cannot
        // fit fails before the file is touched.
        TReplacement File(FileNameBytes(SaveDialog1.FileName), Size);
        File.Start();
        TOutputFile Sink(File);
        for (std::string_view Part : Pane.Parts())
            Sink.Append(Part);
        if (!LastLineEnded) Sink.Append("\r\n");
        Sink.Close();
        File.Prepare();
        File.Place();
    });
}

// Exit: closes the window, which ends the program.
void TForm1::Button3Click() {
    close();
}

void TForm1::ActOnKey(int Key) {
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
