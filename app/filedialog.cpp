#include "filedialog.h"

#include "iconprovider.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace {

// Where a dialog opens before a file was chosen. On Windows the user's Documents: a program
// started from the Start menu runs in its install folder, where a user may not write and which
// the uninstaller removes. Elsewhere none, and Qt's dialog takes the folder the program was
// started in.
QString FirstFolder() {
#ifdef _WIN32
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#else
    return {};
#endif
}

} // namespace

TFileDialog::TFileDialog(QWidget* Parent, QString Title, QStringList Filters, QString DefaultExt,
                         QFileDialog::AcceptMode Mode)
    : Parent(Parent), Title(std::move(Title)), Filters(std::move(Filters)),
      DefaultExt(std::move(DefaultExt)), Mode(Mode), Folder(FirstFolder()) {}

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
