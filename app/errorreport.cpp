#include "errorreport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdlib>
#include <exception>
#include <new>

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

void ReportFailure(QWidget* Parent) {
    QString Message;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        Message = "Out of memory";
    } catch (const std::exception& Error) {
        Message = QString::fromUtf8(Error.what());
    }
    if (!ReportError(Parent, Message)) std::exit(EXIT_FAILURE);
}
