#include "unit1.h"

#include "panetext.h"
#include "saxunit.h"
#include "ui_unit1.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QScrollBar>
#include <QThread>

#include <cstdlib>
#include <future>
#include <new>

namespace {

// The wait cursor, for as long as a conversion or a save runs.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

std::string FileNameBytes(const QString& FName) {
    return QFile::encodeName(FName).toStdString();
}

void SetUpPane(QPlainTextEdit* Pane, Qt::ScrollBarPolicy Vertical) {
    Pane->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Pane->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Pane->setVerticalScrollBarPolicy(Vertical);
    Pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Pane->setTabChangesFocus(true);
    Pane->setAcceptDrops(false); // a dropped file goes to the window, not into the text
}

bool IsEnterKey(int Key) {
    return Key == Qt::Key_Return || Key == Qt::Key_Enter;
}

// The document of a pane that Text was appended to as one line. It is built apart from any
// pane, so that the two panes' documents can be built side by side, and handed to Owner.
std::unique_ptr<QTextDocument> PaneDocument(std::string_view Text, QThread* Owner) {
    auto Document = std::make_unique<QTextDocument>();
    Document->setPlainText(PaneTextFromBytes(Text));
    Document->moveToThread(Owner);
    return Document;
}

void ShowInPane(QPlainTextEdit* Pane, std::unique_ptr<QTextDocument> Document) {
    QPointer<QTextDocument> Old = Pane->document();
    Document->setDefaultFont(Pane->font());
    Document->setDefaultTextOption(Old->defaultTextOption()); // wrapping is kept there
    Document->setDocumentLayout(new QPlainTextDocumentLayout(Document.get()));
    // The pane drops a document of its own making itself; one made here goes with its successor.
    const bool MadeHere = Old->parent() == Pane;
    Document->setParent(Pane);
    Pane->setDocument(Document.release());
    if (Old && MadeHere) delete Old;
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
    SetUpPane(ui->html, Qt::ScrollBarAlwaysOn);
    SetUpPane(ui->log, Qt::ScrollBarAlwaysOff);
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
    ui->html->clear();
    ui->log->clear();
    if (OpenDialog1.Execute()) ConvertFile(OpenDialog1.FileName);
}

void TForm1::ConvertFile(const QString& FName) {
    ui->html->clear();
    ui->log->clear();
    Guarded([&] {
        TBusyCursor Busy;
        SAX SAXParser;
        SAXParser.ParseXML(FileNameBytes(FName));
        const std::string Html = SAXParser.GetString();
        const std::string Log = SAXParser.GetLog();
        // Filling a pane costs far more than converting; the two are filled side by side, and
        // both are done before the command ends.
        auto LogDocument =
            std::async(std::launch::async, PaneDocument, std::string_view(Log), thread());
        ShowInPane(ui->html, PaneDocument(Html, thread()));
        ShowInPane(ui->log, LogDocument.get());
    });
}

void TForm1::Button2Click() {
    if (!SaveDialog1.Execute()) return;
    Guarded([&] {
        TBusyCursor Busy;
        TOutputFile File(FileNameBytes(SaveDialog1.FileName));
        const QTextDocument& Document = *ui->html->document();
        const int Count = PaneLineCount(Document);
        QTextBlock Line = Document.begin();
        for (int I = 0; I < Count; ++I, Line = Line.next()) {
            File.Write(PaneLineBytes(Line));
            File.Write("\r\n");
        }
        File.Close();
    });
}

void TForm1::Button3Click() {
    close();
}

// Return, Enter and Escape act when released, and only after a press in this window: the press
// that closes a file dialog sends its release here and must not press a button too.
bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease) return false;
    auto* Widget = qobject_cast<QWidget*>(Watched);
    if (!Widget || Widget->window() != this) return false;
    const auto* Key = static_cast<QKeyEvent*>(Event);
    const bool Enter = IsEnterKey(Key->key());
    if (!Enter && Key->key() != Qt::Key_Escape) return false;
    if (Enter && qobject_cast<QPlainTextEdit*>(focusWidget()))
        return false; // a new line in the pane
    if (Event->type() == QEvent::KeyPress) {
        if (!Key->isAutoRepeat()) HeldKey = Key->key();
        return true;
    }
    if (Key->isAutoRepeat() || Key->key() != HeldKey) return true;
    HeldKey = 0;
    QPushButton* Target = ui->Button3;
    if (Enter) {
        auto* Focused = qobject_cast<QPushButton*>(focusWidget());
        Target = Focused ? Focused : ui->Button1;
    }
    Target->click();
    return true;
}

// A button with the focus passes plain letters up to here: the letter of a caption's "&"
// presses that button, as Alt with the letter does.
void TForm1::keyPressEvent(QKeyEvent* Event) {
    if (qobject_cast<QPushButton*>(focusWidget()) && !(Event->modifiers() & ~Qt::KeypadModifier)) {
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
