/*
 * Supplies icons and type names from the directory check and the suffix, through one shared
 * object.
 */
#include "iconprovider.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

// Overriding one overload hides the other from calls on this type, so this one forwards.
QIcon TNameIconProvider::icon(IconType Type) const {
    return QAbstractFileIconProvider::icon(Type);
}

QIcon TNameIconProvider::icon(const QFileInfo& Info) const {
    return QApplication::style()->standardIcon(Info.isDir() ? QStyle::SP_DirIcon
                                                            : QStyle::SP_FileIcon);
}

QString TNameIconProvider::type(const QFileInfo& Info) const {
    if (Info.isDir()) return QStringLiteral("Folder");
    // Only what follows the last dot counts: "a.tar.gz" gives "GZ File".
    const QString Suffix = Info.suffix();
    return Suffix.isEmpty() ? QStringLiteral("File") : Suffix.toUpper() + " File";
}

QAbstractFileIconProvider* NameIconProvider() {
    static TNameIconProvider Provider;
    return &Provider;
}
