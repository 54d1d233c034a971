/*
 * Runs a file dialog built afresh for each Execute, so what lasts between runs is kept in FileName
 * and Folder. Accept sets both together, whether the name comes from the dialog or from a caller.
 * The next Execute starts from them.
 */
#include "filedialog.h"

#include "iconprovider.h"

#include <QFileInfo>

#include <utility>

TFileDialog::TFileDialog(QWidget* Parent, QString Title, QStringList Filters, QString DefaultExt,
                         QFileDialog::AcceptMode Mode)
    : Parent(Parent), Title(std::move(Title)), Filters(std::move(Filters)),
      DefaultExt(std::move(DefaultExt)), Mode(Mode) {}

bool TFileDialog::Execute() {
    QFileDialog Dialog(Parent, Title, Folder);
    // Qt's own dialog behaves alike on every platform.
    Dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    Dialog.setAcceptMode(Mode);
    // Lets the user enter a name that does not exist yet.
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setNameFilters(Filters);
    Dialog.setDefaultSuffix(DefaultExt);
    Dialog.setIconProvider(NameIconProvider());
    if (!FileName.isEmpty()) Dialog.selectFile(FileName);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) {
        FileName.clear();
        return false;
    }
    Accept(Dialog.selectedFiles().constFirst());
    return true;
}

void TFileDialog::Accept(const QString& Name) {
    // A relative name is resolved against the current directory; "/a/b.xml" gives the folder "/a".
    const QFileInfo File(Name);
    FileName = File.absoluteFilePath();
    Folder = File.absolutePath();
}
