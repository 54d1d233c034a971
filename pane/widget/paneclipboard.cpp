// The pane and the clipboard: what Copy and Cut put there, the X selection, which is read only
// when another program asks, and what Paste takes from either.
#include "panestrings.h"
#include "textpane.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <algorithm>

namespace {

// Our own copies carry the bytes exactly, lone CR and LF included.
constexpr const char* PaneBytesFormat = "application/x-xmlsax-pane-bytes";

// What the clipboard gets: bytes copied when they were taken, or, for the X selection, a range
// of a pane's text that is read when another program asks. Once the text changes, the range is
// held as the spans of the pane's storage that held it, which the text keeps until it is loaded
// again; only then are the bytes copied out. Bytes become text only when text is asked for.
class TPaneMimeData : public QMimeData {
public:
    explicit TPaneMimeData(std::string Bytes) : Bytes(std::move(Bytes)) {}
    TPaneMimeData(const TTextPane* Pane, std::size_t First, std::size_t Last)
        : Pane(Pane), First(First), Last(Last) {}

    // Before the pane's text changes.
    void Keep() {
        if (!Pane || Held) return;
        Spans = Pane->Buffer().Spans(First, Last - First);
        Held = true;
    }
    // Before the pane's storage goes.
    void Own() {
        if (!Pane) return;
        Bytes = Held ? Spans.Joined() : Pane->Buffer().Text(First, Last - First);
        Spans = {};
        Pane = nullptr;
    }
    QStringList formats() const override {
        return {QStringLiteral("text/plain"), QString::fromLatin1(PaneBytesFormat)};
    }
    bool hasFormat(const QString& Format) const override { return formats().contains(Format); }

protected:
    QVariant retrieveData(const QString& Format, QMetaType Type) const override {
        std::string Taken;
        if (Pane) Taken = Held ? Spans.Joined() : Pane->Buffer().Text(First, Last - First);
        const std::string& Shown = Pane ? Taken : Bytes;
        const QByteArray Raw(Shown.data(), static_cast<qsizetype>(Shown.size()));
        if (Format == QLatin1String(PaneBytesFormat)) return Raw;
        if (Format == QLatin1String("text/plain")) {
            if (Type.id() == QMetaType::QByteArray) return Raw;
            return FromPaneBytes(Shown);
        }
        return QMimeData::retrieveData(Format, Type);
    }

private:
    std::string Bytes;
    QPointer<const TTextPane> Pane;
    std::size_t First = 0;
    std::size_t Last = 0;
    TSpans Spans;
    bool Held = false;
};

} // namespace

void TTextPane::KeepXSelection() {
    if (XSelection) static_cast<TPaneMimeData*>(XSelection.data())->Keep();
}

void TTextPane::OwnXSelection() {
    if (XSelection) static_cast<TPaneMimeData*>(XSelection.data())->Own();
    XSelection = nullptr;
}

void TTextPane::Copy() const {
    if (HasSelection())
        QGuiApplication::clipboard()->setMimeData(new TPaneMimeData(SelectedBytes()));
}

void TTextPane::Cut() {
    Copy();
    DeleteSelection();
}

void TTextPane::Paste() {
    PasteFrom(QClipboard::Clipboard);
}

void TTextPane::PasteFrom(QClipboard::Mode Mode) {
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData(Mode);
    if (!Data) return;
    if (Data->hasFormat(PaneBytesFormat)) {
        const QByteArray Raw = Data->data(PaneBytesFormat);
        Insert({Raw.constData(), static_cast<std::size_t>(Raw.size())});
    } else if (Data->hasText()) {
        // Converted straight into the text's storage, where the insertion takes it from.
        const QString Pasted = Data->text();
        char* Room = Text.InsertRoom(MostBytesFromOutside(Pasted.size()));
        Insert({Room, FromOutside(Pasted, Room)});
    }
}

void TTextPane::SetXSelection() {
    QClipboard* Clipboard = QGuiApplication::clipboard();
    // The selection is read when it is pasted, so that selecting costs no copy of it.
    if (!HasSelection() || !Clipboard->supportsSelection()) return;
    const auto [First, Last] = std::minmax(Caret, Anchor);
    auto* Selection = new TPaneMimeData(this, First, Last);
    Clipboard->setMimeData(Selection, QClipboard::Selection);
    XSelection = Selection;
}
