// The file dialogs' icon provider, which types files by their names alone.
#pragma once

#include <QAbstractFileIconProvider>

// Types files by their names alone: Qt's own would read a file's first bytes, and a read of
// some files (/proc/kmsg) never returns.
class TNameIconProvider final : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType Type) const override;
    QIcon icon(const QFileInfo& Info) const override;
    QString type(const QFileInfo& Info) const override;
};

// The one provider that every file dialog shares; a dialog does not own its provider.
QAbstractFileIconProvider* NameIconProvider();
