/*
 * Puts an error to the user in a modal box and turns the answer into going on or ending the
 * process; ReportFailure picks the text for an exception and acts on the answer.
 */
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
    // Escape or closing the box therefore counts as Cancel, which makes ReportFailure end the
    // program.
    Report.setEscapeButton(QMessageBox::Cancel);
    return Report.exec() == QMessageBox::Ok;
}

void ReportFailure(QWidget* Parent, const std::exception& Error) {
    // The pointer form of the cast gives null for other types instead of throwing; classes derived
    // from std::bad_alloc match too.
    const bool NoMemory = dynamic_cast<const std::bad_alloc*>(&Error) != nullptr;
    if (!ReportError(Parent, NoMemory ? QString("Out of memory") : QString::fromUtf8(Error.what())))
        std::exit(EXIT_FAILURE);
}
