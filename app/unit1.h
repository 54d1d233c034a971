// The main window: Start converts a chosen XML file and shows the HTML text and the trace log,
// Save writes the HTML pane to a chosen file, Exit ends the program.
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QFileDialog>

#include <memory>

namespace Ui {
class TForm1;
}
class QPushButton;

// A file dialog that remembers its last accepted name, and opens in that file's folder.
class TFileDialog {
public:
    TFileDialog(QWidget* Parent, QString Title, QStringList Filters, QString DefaultExt,
                QFileDialog::AcceptMode Mode);

    // Shows the dialog; true when a name was accepted. A cancel forgets the name, not the folder.
    bool Execute();
    QString FileName;

private:
    QWidget* Parent;
    QString Title;
    QStringList Filters;
    QString DefaultExt;
    QFileDialog::AcceptMode Mode;
    QString Folder;
};

class TForm1 : public QDialog {
    Q_OBJECT

public:
    explicit TForm1(QWidget* Parent = nullptr);
    ~TForm1() override;

    // Empties both panes and shows the conversion of FName in them.
    void ConvertFile(const QString& FName);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void Button1Click();
    void Button2Click();
    void Button3Click();

    // Runs Action; a failure goes to the error report, which either goes on or ends the program.
    template <class Action>
    void Guarded(Action Act);

    // Presses the button that Return, Enter or Escape stands for.
    void ActOnKey(int Key);

    std::unique_ptr<Ui::TForm1> ui;
    TFileDialog OpenDialog1;
    TFileDialog SaveDialog1;
    int HeldKey = 0; // Return, Enter or Escape pressed here and not yet released
    // A release of HeldKey waits this long for the press that would make it an auto-repeat.
    QBasicTimer Release;
    unsigned long ReleaseTime = 0;
};

// The error report: Message with a full stop, a warning, OK and Cancel. True for OK.
bool ReportError(QWidget* Parent, QString Message);
