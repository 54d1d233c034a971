#include "textpane.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int Margin = 4;
// A laid-out line is kept while the text does not change; this many at most.
constexpr std::size_t LinesKept = 512;
// Our own copies carry the bytes exactly, lone CR and LF included.
constexpr const char* PaneBytesFormat = "application/x-xmlsax-pane-bytes";

bool IsContinuation(char Byte) {
    return (static_cast<unsigned char>(Byte) & 0xC0) == 0x80;
}

// The pane's bytes as text. A leading U+FEFF is a character like any other: decoding must not
// take it for a byte order mark and drop it.
QString FromPaneBytes(std::string_view Bytes) {
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return Decoder(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
}

// What a line shows: its characters, with a lone LF as a line break and a lone CR as its
// control picture. The mapping keeps one UTF-16 unit for each, so offsets stay the same.
QString DisplayText(std::string_view Bytes) {
    QString Shown = FromPaneBytes(Bytes);
    for (QChar& Ch : Shown) {
        if (Ch == u'\n')
            Ch = QChar::LineSeparator;
        else if (Ch == u'\r')
            Ch = QChar(0x240D);
    }
    return Shown;
}

int Utf16Length(std::string_view Bytes) {
    int Units = 0;
    for (char Byte : Bytes)
        if (!IsContinuation(Byte)) Units += static_cast<unsigned char>(Byte) >= 0xF0 ? 2 : 1;
    return Units;
}

// Text from elsewhere: its line ends, whatever they are, become CR LF; a tab stays.
std::string FromOutside(const QString& Pasted) {
    QString Text = Pasted;
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Text.replace(u'\r', u'\n');
    Text.replace(QChar::ParagraphSeparator, u'\n');
    Text.replace(QChar::LineSeparator, u'\n');
    Text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return Text.toStdString();
}

// What the clipboard gets: bytes copied when they were taken, or, for the X selection, a range
// of a pane's text that is read when another program asks, as long as the text has not changed
// since. Bytes become text only when text is asked for.
class TPaneMimeData : public QMimeData {
public:
    explicit TPaneMimeData(std::string Bytes) : Bytes(std::move(Bytes)) {}
    TPaneMimeData(const TTextPane* Pane, std::size_t First, std::size_t Last)
        : Pane(Pane), First(First), Last(Last), Revision(Pane->Revision()) {}

    // Copies the range out, before the pane's text changes.
    void Keep() {
        if (!Pane) return;
        Bytes = Pane->Buffer().Text(First, Last - First);
        Pane = nullptr;
    }
    QStringList formats() const override {
        return {QStringLiteral("text/plain"), QString::fromLatin1(PaneBytesFormat)};
    }
    bool hasFormat(const QString& Format) const override { return formats().contains(Format); }

protected:
    QVariant retrieveData(const QString& Format, QMetaType Type) const override {
        const bool Live = Pane && Pane->Revision() == Revision;
        const std::string Taken = Live ? Pane->Buffer().Text(First, Last - First) : std::string();
        const std::string& Shown = Live ? Taken : Bytes;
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
    std::uint64_t Revision = 0;
};

// Screen readers count the whole text in UTF-16 units.
int Utf16Before(const TPaneBuffer& Text, std::size_t Pos) {
    int Units = 0;
    for (std::string_view Part : Text.Parts()) {
        if (Pos <= Part.size()) return Units + Utf16Length(Part.substr(0, Pos));
        Units += Utf16Length(Part);
        Pos -= Part.size();
    }
    return Units;
}

std::size_t PositionOfUtf16(const TPaneBuffer& Text, int Offset) {
    std::size_t Pos = 0;
    int Units = 0;
    for (std::string_view Part : Text.Parts()) {
        for (char Byte : Part) {
            if (!IsContinuation(Byte)) {
                if (Units >= Offset) return Pos;
                Units += static_cast<unsigned char>(Byte) >= 0xF0 ? 2 : 1;
            }
            ++Pos;
        }
    }
    return Pos;
}

// What a screen reader sees of a pane: an editable text with a caret and a selection.
class TTextPaneAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
    explicit TTextPaneAccessible(TTextPane* Pane)
        : QAccessibleWidget(Pane, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType Type) override {
        if (Type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (Type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(Type);
    }
    QAccessible::State state() const override {
        QAccessible::State State = QAccessibleWidget::state();
        State.editable = true;
        State.multiLine = true;
        State.selectableText = true;
        return State;
    }

    // The text interface
    void selection(int Index, int* Start, int* End) const override {
        *Start = *End = 0;
        if (Index != 0 || !Pane()->HasSelection()) return;
        // By value: std::minmax of two temporaries would return references to them.
        const auto [First, Last] = std::minmax({Pane()->CaretPosition(), Pane()->AnchorPosition()});
        *Start = Offset(First);
        *End = Offset(Last);
    }
    int selectionCount() const override { return Pane()->HasSelection() ? 1 : 0; }
    void addSelection(int Start, int End) override { setSelection(0, Start, End); }
    void removeSelection(int) override {
        Pane()->SetSelection(Pane()->CaretPosition(), Pane()->CaretPosition());
    }
    void setSelection(int, int Start, int End) override {
        Pane()->SetSelection(Position(Start), Position(End));
    }
    int cursorPosition() const override { return Offset(Pane()->CaretPosition()); }
    void setCursorPosition(int At) override { Pane()->SetSelection(Position(At), Position(At)); }
    QString text(int Start, int End) const override {
        const std::size_t First = Position(Start), Last = Position(End);
        if (Last <= First) return {};
        return FromPaneBytes(Pane()->Buffer().Text(First, Last - First));
    }
    QString text(QAccessible::Text Kind) const override { return QAccessibleWidget::text(Kind); }
    int characterCount() const override { return Offset(Pane()->Buffer().Size()); }
    QRect characterRect(int At) const override {
        const QRect Rect = Pane()->CursorRect(Position(At));
        if (Rect.isNull()) return {};
        return QRect(Pane()->viewport()->mapToGlobal(Rect.topLeft()), Rect.size());
    }
    int offsetAtPoint(const QPoint& Point) const override {
        return Offset(Pane()->PositionAt(Pane()->viewport()->mapFromGlobal(Point)));
    }
    void scrollToSubstring(int Start, int) override { setCursorPosition(Start); }
    QString attributes(int At, int* Start, int* End) const override {
        *Start = *End = At;
        return {};
    }

    // The editable text interface
    void deleteText(int Start, int End) override { replaceText(Start, End, {}); }
    void insertText(int At, const QString& Inserted) override { replaceText(At, At, Inserted); }
    void replaceText(int Start, int End, const QString& Inserted) override {
        Pane()->SetSelection(Position(Start), Position(End));
        Pane()->Insert(FromOutside(Inserted));
    }

private:
    TTextPane* Pane() const { return static_cast<TTextPane*>(widget()); }
    int Offset(std::size_t Pos) const { return Utf16Before(Pane()->Buffer(), Pos); }
    std::size_t Position(int Offset) const { return PositionOfUtf16(Pane()->Buffer(), Offset); }
};

QAccessibleInterface* AccessibleFor(const QString& ClassName, QObject* Object) {
    if (ClassName == QLatin1String("TTextPane") && Object && Object->isWidgetType())
        return new TTextPaneAccessible(static_cast<TTextPane*>(Object));
    return nullptr;
}

} // namespace

TTextPane::TTextPane(QWidget* Parent) : QAbstractScrollArea(Parent) {
    static const bool Registered = (QAccessible::installFactory(AccessibleFor), true);
    (void)Registered;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    UpdateScrollBar();
}

TTextPane::~TTextPane() = default;

void TTextPane::Clear() {
    Load(TPaneBuffer());
}

void TTextPane::Load(std::string_view Bytes) {
    TPaneBuffer Loaded;
    Loaded.Load(Bytes);
    Load(std::move(Loaded));
}

void TTextPane::Load(TPaneBuffer Loaded) {
    KeepXSelection();
    Text = std::move(Loaded);
    Caret = Anchor = 0;
    TopLineIndex = 0;
    TopRow = 0;
    Undos = {};
    Redos = {};
    Preedit.clear();
    Invalidate();
    UpdateScrollBar();
    viewport()->update();
    emit TextChanged();
}

void TTextPane::SetSelection(std::size_t AnchorAt, std::size_t CaretAt) {
    Anchor = CharacterStart(AnchorAt);
    MoveCaret(CharacterStart(CaretAt), true);
}

// Pos, or the nearest offset before it where a character starts: never inside a character or
// between the CR and the LF of a line end, where an edit would break them.
std::size_t TTextPane::CharacterStart(std::size_t Pos) const {
    Pos = std::min(Pos, Text.Size());
    while (Pos > 0 && Pos < Text.Size() && IsContinuation(Text.At(Pos)))
        --Pos;
    if (Pos > 0 && Pos < Text.Size() && Text.At(Pos - 1) == '\r' && Text.At(Pos) == '\n') --Pos;
    return Pos;
}

std::string TTextPane::SelectedBytes() const {
    const auto [First, Last] = std::minmax(Caret, Anchor);
    return Text.Text(First, Last - First);
}

// Editing

void TTextPane::Insert(std::string_view Bytes) {
    const auto [First, Last] = std::minmax(Caret, Anchor);
    Edit(First, Last - First, Bytes, TEditKind::Other);
}

void TTextPane::DeleteSelection() {
    if (HasSelection()) Insert({});
}

void TTextPane::Edit(std::size_t Pos, std::size_t Count, std::string_view Inserted,
                     TEditKind Kind) {
    if (Count == 0 && Inserted.empty()) return;
    std::string Removed = Text.Text(Pos, Count);
    TEdit* Last = Undos.empty() ? nullptr : &Undos.back();
    const bool Merge = MayMerge && Last && Last->Kind == Kind && Kind != TEditKind::Other;
    if (Merge && Kind == TEditKind::Typing && Count == 0 &&
        Last->Pos + Last->Inserted.size() == Pos) {
        Last->Inserted.append(Inserted);
    } else if (Merge && Kind == TEditKind::DeletingBack && Inserted.empty() &&
               Pos + Count == Last->Pos && Last->Inserted.empty()) {
        Last->Removed.insert(0, Removed);
        Last->Pos = Pos;
    } else if (Merge && Kind == TEditKind::DeletingForward && Inserted.empty() &&
               Pos == Last->Pos && Last->Inserted.empty()) {
        Last->Removed.append(Removed);
    } else {
        Undos.push_back({Pos, std::move(Removed), std::string(Inserted), Caret, Anchor, Kind});
    }
    Redos.clear();
    Apply(Pos, Count, Inserted);
    MayMerge = Kind != TEditKind::Other;
}

void TTextPane::KeepXSelection() {
    if (XSelection) static_cast<TPaneMimeData*>(XSelection.data())->Keep();
    XSelection = nullptr;
    ++Edits;
}

void TTextPane::Apply(std::size_t Pos, std::size_t Count, std::string_view Inserted) {
    KeepXSelection();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent Changed(this, AccessibleOffset(Pos),
                                           FromPaneBytes(Text.Text(Pos, Count)),
                                           FromPaneBytes(Inserted));
        Text.Replace(Pos, Count, Inserted);
        QAccessible::updateAccessibility(&Changed);
    } else {
        Text.Replace(Pos, Count, Inserted);
    }
    Caret = Anchor = Pos + Inserted.size();
    WantedX = -1;
    Invalidate();
    UpdateScrollBar();
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
    emit TextChanged();
}

void TTextPane::Undo() {
    if (Undos.empty()) return;
    TEdit Step = std::move(Undos.back());
    Undos.pop_back();
    Apply(Step.Pos, Step.Inserted.size(), Step.Removed);
    Caret = Step.CaretBefore;
    Anchor = Step.AnchorBefore;
    EnsureCaretVisible();
    Redos.push_back(std::move(Step));
    MayMerge = false;
}

void TTextPane::Redo() {
    if (Redos.empty()) return;
    TEdit Step = std::move(Redos.back());
    Redos.pop_back();
    Apply(Step.Pos, Step.Removed.size(), Step.Inserted);
    Undos.push_back(std::move(Step));
    MayMerge = false;
}

int TTextPane::AccessibleOffset(std::size_t Pos) const {
    return Utf16Before(Text, Pos);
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
        Insert(FromOutside(Data->text()));
    }
}

void TTextPane::SelectAll() {
    Anchor = 0;
    MoveCaret(Text.Size(), true);
    SetXSelection();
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

QMenu* TTextPane::CreateContextMenu() {
    auto* Menu = new QMenu(this);
    const auto Add = [&](const QString& Caption, const char* Name, const QKeySequence& Keys,
                         bool Enabled, auto Act) {
        QAction* Action = Menu->addAction(Caption, this, [this, Act] { (this->*Act)(); });
        Action->setObjectName(QString::fromLatin1(Name));
        Action->setShortcut(Keys);
        Action->setEnabled(Enabled);
    };
    const bool Clipboard = QGuiApplication::clipboard()->mimeData() &&
                           QGuiApplication::clipboard()->mimeData()->hasText();
    Add(tr("&Undo"), "edit-undo", QKeySequence::Undo, CanUndo(), &TTextPane::Undo);
    Add(tr("&Redo"), "edit-redo", QKeySequence::Redo, CanRedo(), &TTextPane::Redo);
    Menu->addSeparator();
    Add(tr("Cu&t"), "edit-cut", QKeySequence::Cut, HasSelection(), &TTextPane::Cut);
    Add(tr("&Copy"), "edit-copy", QKeySequence::Copy, HasSelection(), &TTextPane::Copy);
    Add(tr("&Paste"), "edit-paste", QKeySequence::Paste, Clipboard, &TTextPane::Paste);
    Add(tr("Delete"), "edit-delete", QKeySequence(), HasSelection(), &TTextPane::DeleteSelection);
    Menu->addSeparator();
    Add(tr("Select All"), "select-all", QKeySequence::SelectAll, !Text.Empty(),
        &TTextPane::SelectAll);
    return Menu;
}

// Layout

int TTextPane::LayoutWidth() const {
    return std::max(1, viewport()->width() - 2 * Margin);
}

int TTextPane::AreaHeight() const {
    return std::max(1, viewport()->height() - 2 * Margin);
}

void TTextPane::Invalidate() {
    ShownLines.clear();
    LastTopCache.reset();
}

const TTextPane::TShownLine& TTextPane::ShownLine(std::size_t Line) const {
    if (const auto Found = ShownLines.find(Line); Found != ShownLines.end()) return Found->second;
    if (ShownLines.size() >= LinesKept) ShownLines.clear();
    TShownLine& Entry = ShownLines[Line];
    const std::size_t Start = Text.LineStart(Line);
    Entry.Bytes = Text.Text(Start, Text.LineEnd(Line) - Start);
    Entry.Layout = std::make_unique<QTextLayout>(DisplayText(Entry.Bytes), font());
    QTextOption Option;
    Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Entry.Layout->setTextOption(Option);
    Entry.Layout->setCacheEnabled(true);
    if (!Preedit.isEmpty() && Line == Text.LineOf(Caret))
        Entry.Layout->setPreeditArea(Column(Caret), Preedit);
    Entry.Layout->beginLayout();
    qreal Y = 0;
    for (QTextLine Row = Entry.Layout->createLine(); Row.isValid();
         Row = Entry.Layout->createLine()) {
        Row.setLineWidth(LayoutWidth());
        Row.setPosition({0, Y});
        Y += Row.height();
    }
    Entry.Layout->endLayout();
    return Entry;
}

int TTextPane::Column(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos);
    const std::string& Bytes = ShownLine(Line).Bytes;
    return Utf16Length(std::string_view(Bytes).substr(0, Pos - Text.LineStart(Line)));
}

std::size_t TTextPane::ByteOffset(std::size_t Line, int Utf16) const {
    const std::string& Bytes = ShownLine(Line).Bytes;
    std::size_t At = 0;
    for (int Units = 0; At < Bytes.size() && Units < Utf16;) {
        Units += static_cast<unsigned char>(Bytes[At]) >= 0xF0 ? 2 : 1;
        ++At;
        while (At < Bytes.size() && IsContinuation(Bytes[At]))
            ++At;
    }
    return Text.LineStart(Line) + At;
}

int TTextPane::RowCount(std::size_t Line) const {
    return ShownLine(Line).Layout->lineCount();
}

qreal TTextPane::RowHeight(TRow Row) const {
    return ShownLine(Row.Line).Layout->lineAt(Row.Row).height();
}

bool TTextPane::NextRow(TRow& Row) const {
    if (Row.Row + 1 < RowCount(Row.Line)) {
        ++Row.Row;
    } else if (Row.Line + 1 < Text.LineCount()) {
        ++Row.Line;
        Row.Row = 0;
    } else {
        return false;
    }
    return true;
}

bool TTextPane::PreviousRow(TRow& Row) const {
    if (Row.Row > 0) {
        --Row.Row;
    } else if (Row.Line > 0) {
        --Row.Line;
        Row.Row = RowCount(Row.Line) - 1;
    } else {
        return false;
    }
    return true;
}

TTextPane::TRow TTextPane::RowOf(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos);
    const QTextLine VisualRow = ShownLine(Line).Layout->lineForTextPosition(Column(Pos));
    return {Line, VisualRow.isValid() ? VisualRow.lineNumber() : RowCount(Line) - 1};
}

// The top row that shows the last row at the bottom: the view scrolls no further.
TTextPane::TRow TTextPane::LastTop() const {
    if (LastTopCache) return *LastTopCache;
    TRow Top{Text.LineCount() - 1, RowCount(Text.LineCount() - 1) - 1};
    qreal Used = RowHeight(Top);
    for (TRow Row = Top; PreviousRow(Row);) {
        Used += RowHeight(Row);
        if (Used > AreaHeight()) break;
        Top = Row;
    }
    LastTopCache = Top;
    return Top;
}

void TTextPane::SetTop(TRow Top) {
    Top = std::min(Top, LastTop());
    TopLineIndex = Top.Line;
    TopRow = Top.Row;
    // The bar's maximum stands for the last top row when that is inside a wrapped line.
    const std::size_t Value = TopLineIndex + (TopRow > 0 && Top == LastTop() ? 1 : 0);
    SettingScrollBar = true;
    verticalScrollBar()->setValue(static_cast<int>(std::min<std::size_t>(Value, INT_MAX)));
    SettingScrollBar = false;
    viewport()->update();
}

void TTextPane::ScrollRows(int Rows) {
    TRow Top{TopLineIndex, TopRow};
    for (; Rows > 0 && Top < LastTop() && NextRow(Top); --Rows) {
    }
    for (; Rows < 0 && PreviousRow(Top); ++Rows) {
    }
    SetTop(Top);
}

void TTextPane::scrollContentsBy(int, int) {
    if (SettingScrollBar) return;
    // The scroll bar counts lines of text, as a plain text editor's does.
    SetTop({static_cast<std::size_t>(verticalScrollBar()->value()), 0});
}

void TTextPane::UpdateScrollBar() {
    const TRow Last = LastTop();
    const std::size_t Maximum = Last.Line + (Last.Row > 0 ? 1 : 0);
    SettingScrollBar = true;
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<std::size_t>(Maximum, INT_MAX)));
    verticalScrollBar()->setPageStep(PageRows());
    SettingScrollBar = false;
    SetTop({TopLineIndex,
            std::min(TopRow, RowCount(std::min(TopLineIndex, Text.LineCount() - 1)) - 1)});
}

int TTextPane::PageRows() const {
    return std::max(1, AreaHeight() / std::max(1, fontMetrics().lineSpacing()));
}

void TTextPane::EnsureCaretVisible() {
    const TRow Target = RowOf(Caret);
    TRow Row{std::min(TopLineIndex, Text.LineCount() - 1), TopRow};
    if (Target < Row) return SetTop(Target);
    // In view when it is reached from the top within the viewport's height.
    qreal Used = RowHeight(Row);
    while (Used <= AreaHeight()) {
        if (Row == Target) return;
        if (!NextRow(Row)) break;
        Used += RowHeight(Row);
    }
    // Otherwise it becomes the bottom row.
    TRow Top = Target;
    Used = RowHeight(Target);
    for (TRow Above = Target; PreviousRow(Above);) {
        Used += RowHeight(Above);
        if (Used > AreaHeight()) break;
        Top = Above;
    }
    SetTop(Top);
}

QRect TTextPane::CursorRect(std::size_t Pos) const {
    const TRow Target = RowOf(Pos);
    TRow Row{TopLineIndex, TopRow};
    if (Target < Row) return {};
    qreal Y = Margin;
    while (Row.Line < Target.Line) {
        Y += RowHeight(Row);
        if (Y > viewport()->height() || !NextRow(Row)) return {};
    }
    const QTextLayout& Layout = *ShownLine(Target.Line).Layout;
    const QTextLine VisualRow = Layout.lineAt(Target.Row);
    Y += VisualRow.y() - Layout.lineAt(Row.Row).y();
    if (Y > viewport()->height()) return {};
    int Col = Column(Pos);
    if (Pos == Caret && !Preedit.isEmpty()) Col += PreeditCursor;
    const qreal X = Margin + VisualRow.cursorToX(Col);
    return QRectF(X, Y, 1, VisualRow.height()).toAlignedRect();
}

std::size_t TTextPane::PositionAt(QPoint Point) const {
    TRow Row{TopLineIndex, TopRow};
    qreal Y = Margin - ShownLine(Row.Line).Layout->lineAt(Row.Row).y();
    for (std::size_t Line = TopLineIndex;; ++Line) {
        const QTextLayout& Layout = *ShownLine(Line).Layout;
        const QTextLine Last = Layout.lineAt(Layout.lineCount() - 1);
        const qreal Height = Last.y() + Last.height();
        if (Point.y() < Y + Height || Line + 1 == Text.LineCount()) {
            for (int I = 0; I < Layout.lineCount(); ++I) {
                const QTextLine VisualRow = Layout.lineAt(I);
                if (Point.y() < Y + VisualRow.y() + VisualRow.height() ||
                    I + 1 == Layout.lineCount())
                    return ByteOffset(Line, VisualRow.xToCursor(Point.x() - Margin));
            }
        }
        Y += Height;
    }
}

void TTextPane::paintEvent(QPaintEvent*) {
    QPainter Painter(viewport());
    // The rows above the top one, of a wrapped line, stay out of the margin.
    Painter.setClipRect(viewport()->rect().adjusted(0, Margin, 0, 0));
    Painter.setPen(palette().text().color());
    const auto [First, Last] = std::minmax(Caret, Anchor);
    const std::size_t CaretLine = Text.LineOf(Caret);
    // A pane without the focus shows its selection in the inactive colours.
    const QPalette::ColorGroup Group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat Selected;
    Selected.setBackground(palette().brush(Group, QPalette::Highlight));
    Selected.setForeground(palette().brush(Group, QPalette::HighlightedText));
    qreal Y = Margin - ShownLine(TopLineIndex).Layout->lineAt(TopRow).y();
    for (std::size_t Line = TopLineIndex; Line < Text.LineCount() && Y < viewport()->height();
         ++Line) {
        const QTextLayout& Layout = *ShownLine(Line).Layout;
        const std::size_t Start = Text.LineStart(Line), End = Text.LineEnd(Line);
        QList<QTextLayout::FormatRange> Selections;
        if (First < Last && First <= End && Last >= Start) {
            const int From = Column(std::max(First, Start));
            const int To = Column(std::min(Last, End));
            Selections.append({From, To - From, Selected});
            if (Last > End) { // the line end is selected too: shown to the right edge
                QTextCharFormat Rest = Selected;
                Rest.setProperty(QTextFormat::FullWidthSelection, true);
                Selections.append({Utf16Length(ShownLine(Line).Bytes), 0, Rest});
            }
        }
        const QPointF Origin(Margin, Y);
        Layout.draw(&Painter, Origin, Selections);
        if (CaretShown && Line == CaretLine)
            Layout.drawCursor(&Painter, Origin,
                              Column(Caret) + (Preedit.isEmpty() ? 0 : PreeditCursor));
        const QTextLine LastRow = Layout.lineAt(Layout.lineCount() - 1);
        Y += LastRow.y() + LastRow.height();
    }
}

void TTextPane::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    Invalidate();
    UpdateScrollBar();
}

// Caret moves

void TTextPane::MoveCaret(std::size_t Pos, bool KeepAnchor) {
    Caret = std::min(Pos, Text.Size());
    if (!KeepAnchor) Anchor = Caret;
    MayMerge = false;
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent Moved(this, AccessibleOffset(Caret));
        QAccessible::updateAccessibility(&Moved);
    }
}

std::size_t TTextPane::NextPosition(std::size_t Pos, QTextLayout::CursorMode Mode) const {
    const std::size_t Line = Text.LineOf(Pos);
    if (Pos >= Text.LineEnd(Line))
        return Line + 1 < Text.LineCount() ? Text.LineStart(Line + 1) : Pos;
    return ByteOffset(Line, ShownLine(Line).Layout->nextCursorPosition(Column(Pos), Mode));
}

std::size_t TTextPane::PreviousPosition(std::size_t Pos, QTextLayout::CursorMode Mode) const {
    const std::size_t Line = Text.LineOf(Pos);
    if (Pos <= Text.LineStart(Line)) return Line > 0 ? Text.LineEnd(Line - 1) : Pos;
    return ByteOffset(Line, ShownLine(Line).Layout->previousCursorPosition(Column(Pos), Mode));
}

// The start or end of the visual row that shows Pos.
std::size_t TTextPane::RowEdge(std::size_t Pos, bool Start) const {
    const TRow Row = RowOf(Pos);
    const QTextLayout& Layout = *ShownLine(Row.Line).Layout;
    const QTextLine VisualRow = Layout.lineAt(Row.Row);
    int Col = VisualRow.textStart();
    if (!Start) {
        Col += VisualRow.textLength();
        // A wrapped row ends before the space it was broken at, or its end would be the next
        // row's start.
        if (Row.Row + 1 < Layout.lineCount() && Col > VisualRow.textStart() &&
            Layout.text().at(Col - 1).isSpace())
            --Col;
    }
    return ByteOffset(Row.Line, Col);
}

// Rows visual rows down (up when negative), at the column that up and down keep.
std::size_t TTextPane::VerticalPosition(std::size_t Pos, int Rows) {
    TRow Row = RowOf(Pos);
    if (WantedX < 0) WantedX = ShownLine(Row.Line).Layout->lineAt(Row.Row).cursorToX(Column(Pos));
    for (; Rows > 0 && NextRow(Row); --Rows) {
    }
    for (; Rows < 0 && PreviousRow(Row); ++Rows) {
    }
    return ByteOffset(Row.Line, ShownLine(Row.Line).Layout->lineAt(Row.Row).xToCursor(WantedX));
}

std::pair<std::size_t, std::size_t> TTextPane::WordAt(std::size_t Pos) const {
    const std::size_t Line = Text.LineOf(Pos);
    const QString Shown = ShownLine(Line).Layout->text();
    const auto IsWord = [&](int I) {
        return I >= 0 && I < Shown.size() &&
               (Shown[I].isLetterOrNumber() || Shown[I] == u'_' || Shown[I].isSurrogate());
    };
    int From = Column(Pos);
    if (!IsWord(From) && IsWord(From - 1)) --From;
    if (!IsWord(From)) // not in a word: the one character there
        return {Pos, From < Shown.size() ? NextPosition(Pos, QTextLayout::SkipCharacters) : Pos};
    int To = From;
    while (IsWord(From - 1))
        --From;
    while (IsWord(To))
        ++To;
    return {ByteOffset(Line, From), ByteOffset(Line, To)};
}

// Keys

bool TTextPane::HandleEditKey(QKeyEvent* Event) {
    const Qt::KeyboardModifiers Modifiers = Event->modifiers() & ~Qt::KeypadModifier;
    if (Event == QKeySequence::Undo) {
        Undo();
    } else if (Event == QKeySequence::Redo ||
               (Event->key() == Qt::Key_Y && Modifiers == Qt::ControlModifier) ||
               (Event->key() == Qt::Key_Z &&
                Modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) {
        Redo();
    } else if (Event == QKeySequence::Cut) {
        Cut();
    } else if (Event == QKeySequence::Copy) {
        Copy();
    } else if (Event == QKeySequence::Paste) {
        Paste();
    } else if (Event == QKeySequence::SelectAll) {
        SelectAll();
    } else if (Event == QKeySequence::InsertParagraphSeparator ||
               Event == QKeySequence::InsertLineSeparator) {
        Insert("\r\n");
    } else if (HasSelection() &&
               (Event->key() == Qt::Key_Backspace || Event == QKeySequence::Delete ||
                Event == QKeySequence::DeleteStartOfWord ||
                Event == QKeySequence::DeleteEndOfWord)) {
        DeleteSelection();
    } else if (Event == QKeySequence::DeleteStartOfWord) {
        const std::size_t From = PreviousPosition(Caret, QTextLayout::SkipWords);
        Edit(From, Caret - From, {}, TEditKind::Other);
    } else if (Event == QKeySequence::DeleteEndOfWord) {
        Edit(Caret, NextPosition(Caret, QTextLayout::SkipWords) - Caret, {}, TEditKind::Other);
    } else if (Event->key() == Qt::Key_Backspace && !(Modifiers & ~Qt::ShiftModifier)) {
        // One character goes, or the CR LF that ends the line before.
        std::size_t From = Caret;
        if (From == Text.LineStart(Text.LineOf(From)))
            From = PreviousPosition(From, QTextLayout::SkipCharacters);
        else
            while (From > 0 && IsContinuation(Text.At(--From))) {
            }
        Edit(From, Caret - From, {}, TEditKind::DeletingBack);
    } else if (Event == QKeySequence::Delete) {
        Edit(Caret, NextPosition(Caret, QTextLayout::SkipCharacters) - Caret, {},
             TEditKind::DeletingForward);
    } else {
        // Typed text: no control character, so never a tab from the Tab key.
        const QString Typed = Event->text();
        if (Typed.isEmpty() || (Modifiers & (Qt::ControlModifier | Qt::MetaModifier)) ||
            std::any_of(Typed.begin(), Typed.end(),
                        [](QChar Ch) { return Ch.category() == QChar::Other_Control; }))
            return false;
        const auto [First, Last] = std::minmax(Caret, Anchor);
        Edit(First, Last - First, Typed.toStdString(), TEditKind::Typing);
    }
    return true;
}

bool TTextPane::HandleMoveKey(QKeyEvent* Event) {
    using Key = QKeySequence::StandardKey;
    using Mode = QTextLayout::CursorMode;
    enum class TMove {
        Next,
        Previous,
        Down,
        Up,
        RowStart,
        RowEnd,
        LineStart,
        LineEnd,
        Start,
        End,
        PageDown,
        PageUp
    };
    struct TBinding {
        Key Move, Select;
        TMove What;
        Mode By;
    };
    static constexpr TBinding Bindings[] = {
        {Key::MoveToNextChar, Key::SelectNextChar, TMove::Next, QTextLayout::SkipCharacters},
        {Key::MoveToPreviousChar, Key::SelectPreviousChar, TMove::Previous,
         QTextLayout::SkipCharacters},
        {Key::MoveToNextWord, Key::SelectNextWord, TMove::Next, QTextLayout::SkipWords},
        {Key::MoveToPreviousWord, Key::SelectPreviousWord, TMove::Previous, QTextLayout::SkipWords},
        {Key::MoveToNextLine, Key::SelectNextLine, TMove::Down, {}},
        {Key::MoveToPreviousLine, Key::SelectPreviousLine, TMove::Up, {}},
        {Key::MoveToStartOfLine, Key::SelectStartOfLine, TMove::RowStart, {}},
        {Key::MoveToEndOfLine, Key::SelectEndOfLine, TMove::RowEnd, {}},
        {Key::MoveToStartOfBlock, Key::SelectStartOfBlock, TMove::LineStart, {}},
        {Key::MoveToEndOfBlock, Key::SelectEndOfBlock, TMove::LineEnd, {}},
        {Key::MoveToStartOfDocument, Key::SelectStartOfDocument, TMove::Start, {}},
        {Key::MoveToEndOfDocument, Key::SelectEndOfDocument, TMove::End, {}},
        {Key::MoveToNextPage, Key::SelectNextPage, TMove::PageDown, {}},
        {Key::MoveToPreviousPage, Key::SelectPreviousPage, TMove::PageUp, {}},
    };
    const auto Found =
        std::find_if(std::begin(Bindings), std::end(Bindings), [&](const TBinding& B) {
            return Event->matches(B.Move) || Event->matches(B.Select);
        });
    if (Found == std::end(Bindings)) return false;
    const bool Select = Event->matches(Found->Select);
    const std::size_t Line = Text.LineOf(Caret);
    const auto [First, Last] = std::minmax(Caret, Anchor);
    std::size_t To = Text.Size(); // where End goes
    bool Vertical = false;
    switch (Found->What) {
    case TMove::Next:
        // A selection collapses to its end first, as everywhere else.
        To = !Select && HasSelection() && Found->By == QTextLayout::SkipCharacters
                 ? Last
                 : NextPosition(Caret, Found->By);
        break;
    case TMove::Previous:
        To = !Select && HasSelection() && Found->By == QTextLayout::SkipCharacters
                 ? First
                 : PreviousPosition(Caret, Found->By);
        break;
    case TMove::Down:
    case TMove::Up:
        To = VerticalPosition(Caret, Found->What == TMove::Down ? 1 : -1);
        Vertical = true;
        break;
    case TMove::PageDown:
    case TMove::PageUp: {
        const int Rows = Found->What == TMove::PageDown ? PageRows() : -PageRows();
        To = VerticalPosition(Caret, Rows);
        ScrollRows(Rows);
        Vertical = true;
        break;
    }
    case TMove::RowStart:
    case TMove::RowEnd:
        To = RowEdge(Caret, Found->What == TMove::RowStart);
        break;
    case TMove::LineStart:
        To = Text.LineStart(Line);
        break;
    case TMove::LineEnd:
        To = Text.LineEnd(Line);
        break;
    case TMove::Start:
        To = 0;
        break;
    case TMove::End:
        break;
    }
    const qreal KeptX = WantedX;
    MoveCaret(To, Select);
    WantedX = Vertical ? KeptX : -1;
    if (Select) SetXSelection();
    return true;
}

void TTextPane::keyPressEvent(QKeyEvent* Event) {
    if (HandleMoveKey(Event) || HandleEditKey(Event))
        Event->accept();
    else
        QAbstractScrollArea::keyPressEvent(Event);
}

bool TTextPane::event(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::ShortcutOverride: {
        // Editing keys belong to the pane while it has the focus; Alt with a letter does not.
        auto* Key = static_cast<QKeyEvent*>(Event);
        const bool Plain =
            !(Key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) &&
            !Key->text().isEmpty() && Key->text().at(0).isPrint();
        const Qt::KeyboardModifiers Modifiers = Key->modifiers() & ~Qt::KeypadModifier;
        const bool OtherRedo =
            (Key->key() == Qt::Key_Y && Modifiers == Qt::ControlModifier) ||
            (Key->key() == Qt::Key_Z && Modifiers == (Qt::ControlModifier | Qt::ShiftModifier));
        if (Plain || OtherRedo || Key == QKeySequence::Undo || Key == QKeySequence::Redo ||
            Key == QKeySequence::Cut || Key == QKeySequence::Copy || Key == QKeySequence::Paste ||
            Key == QKeySequence::SelectAll || Key == QKeySequence::Delete ||
            Key->key() == Qt::Key_Home || Key->key() == Qt::Key_End)
            Event->accept();
        break;
    }
    case QEvent::FontChange:
    case QEvent::StyleChange:
        Invalidate();
        UpdateScrollBar();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(Event);
}

void TTextPane::inputMethodEvent(QInputMethodEvent* Event) {
    if (!Event->commitString().isEmpty() || Event->replacementLength() > 0) {
        if (Event->replacementLength() > 0 && !HasSelection()) {
            // The replaced range is counted in characters from the caret, within its line.
            const std::size_t Line = Text.LineOf(Caret);
            const int From = std::max(0, Column(Caret) + Event->replacementStart());
            Anchor = ByteOffset(Line, From);
            Caret = ByteOffset(Line, From + Event->replacementLength());
        }
        const auto [First, Last] = std::minmax(Caret, Anchor);
        Preedit.clear();
        Edit(First, Last - First, Event->commitString().toStdString(), TEditKind::Typing);
    }
    if (!Event->preeditString().isEmpty() && HasSelection()) DeleteSelection();
    Preedit = Event->preeditString();
    PreeditCursor = static_cast<int>(Preedit.size());
    for (const QInputMethodEvent::Attribute& Attribute : Event->attributes())
        if (Attribute.type == QInputMethodEvent::Cursor) PreeditCursor = Attribute.start;
    Invalidate();
    EnsureCaretVisible();
    viewport()->update();
    Event->accept();
}

QVariant TTextPane::inputMethodQuery(Qt::InputMethodQuery Query) const {
    const std::size_t Line = Text.LineOf(Caret);
    switch (Query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
        return CursorRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return Column(Caret);
    case Qt::ImAnchorPosition:
        return Text.LineOf(Anchor) == Line ? Column(Anchor) : Column(Caret);
    case Qt::ImSurroundingText:
        return DisplayText(ShownLine(Line).Bytes);
    case Qt::ImCurrentSelection:
        return FromPaneBytes(SelectedBytes());
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(Query);
    }
}

// Mouse

void TTextPane::mousePressEvent(QMouseEvent* Event) {
    const std::size_t Pos = PositionAt(Event->position().toPoint());
    WantedX = -1;
    if (Event->button() == Qt::LeftButton) {
        Selecting = true;
        SelectingWords = false;
        MoveCaret(Pos, Event->modifiers() & Qt::ShiftModifier);
    } else if (Event->button() == Qt::MiddleButton &&
               QGuiApplication::clipboard()->supportsSelection()) {
        MoveCaret(Pos, false);
        PasteFrom(QClipboard::Selection);
    }
}

void TTextPane::mouseMoveEvent(QMouseEvent* Event) {
    if (!Selecting || !(Event->buttons() & Qt::LeftButton)) return;
    const QPoint Point = Event->position().toPoint();
    if (Point.y() < 0) ScrollRows(-1);
    if (Point.y() > viewport()->height()) ScrollRows(1);
    const std::size_t Pos = PositionAt(Point);
    if (!SelectingWords) return MoveCaret(Pos, true);
    // After a double click the selection grows by whole words.
    const auto [From, To] = WordAt(Pos);
    if (Pos < WordAnchor.first) {
        Anchor = WordAnchor.second;
        MoveCaret(From, true);
    } else {
        Anchor = WordAnchor.first;
        MoveCaret(std::max(To, WordAnchor.second), true);
    }
}

void TTextPane::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !Selecting) return;
    Selecting = false;
    SetXSelection();
}

void TTextPane::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    WordAnchor = WordAt(PositionAt(Event->position().toPoint()));
    Anchor = WordAnchor.first;
    MoveCaret(WordAnchor.second, true);
    Selecting = SelectingWords = true;
    SetXSelection();
}

void TTextPane::wheelEvent(QWheelEvent* Event) {
    WheelTurn += Event->angleDelta().y();
    const int Notches = WheelTurn / QWheelEvent::DefaultDeltasPerStep;
    WheelTurn -= Notches * QWheelEvent::DefaultDeltasPerStep;
    if (Notches != 0) ScrollRows(-Notches * QApplication::wheelScrollLines());
    Event->accept();
}

void TTextPane::contextMenuEvent(QContextMenuEvent* Event) {
    QMenu* Menu = CreateContextMenu();
    Menu->setAttribute(Qt::WA_DeleteOnClose);
    Menu->popup(Event->globalPos());
}

// Focus and the caret's blinking

void TTextPane::RestartBlink() {
    CaretShown = hasFocus();
    const int Period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (CaretShown && Period > 0)
        Blink.start(Period, this);
    else
        Blink.stop();
}

void TTextPane::focusInEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusInEvent(Event);
    RestartBlink();
    viewport()->update();
}

void TTextPane::focusOutEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusOutEvent(Event);
    Blink.stop();
    CaretShown = false;
    viewport()->update();
}

void TTextPane::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() != Blink.timerId()) return QAbstractScrollArea::timerEvent(Event);
    CaretShown = !CaretShown;
    viewport()->update();
}
