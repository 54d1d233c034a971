// The main window: Start converts a chosen XML file and shows the HTML text and the trace log,
// Save writes the HTML pane to a chosen file, Exit ends the program.
#pragma once

#include "filedialog.h"
#include "keyreleasefilter.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TForm1;
}

class TForm1 : public QDialog {
    Q_OBJECT

public:
    explicit TForm1(QWidget* Parent = nullptr);
    ~TForm1() override;

    // Empties both panes and shows the conversion of FName in them.
    void ConvertFile(const QString& FName);
    // Start with FName chosen in the open dialog: the dialog then opens in its folder.
    Q_INVOKABLE void OpenFile(const QString& FName);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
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
    TKeyReleaseFilter Keys;
};
