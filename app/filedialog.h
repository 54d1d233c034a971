// The window's open and save dialogs: Qt's own file dialog, which remembers its last name.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

// A file dialog that remembers its last accepted name, and opens in that file's folder; before
// that, on Windows in the user's Documents, elsewhere in the folder the program was started in.
class TFileDialog {
public:
    TFileDialog(QWidget* Parent, QString Title, QStringList Filters, QString DefaultExt,
                QFileDialog::AcceptMode Mode);

    // Shows the dialog; true when a name was accepted. A cancel forgets the name, not the folder.
    bool Execute();
    // Takes Name as if it had been accepted in the dialog, which names it in full.
    void Accept(const QString& Name);
    QString FileName;

private:
    QWidget* Parent;
    QString Title;
    QStringList Filters;
    QString DefaultExt;
    QFileDialog::AcceptMode Mode;
    QString Folder;
};
