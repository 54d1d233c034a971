// The error report: what the window shows when a command fails, and what follows from the
// user's answer.
#pragma once

#include <QString>

#include <exception>

class QWidget;

// The error report: Message with a full stop, a warning, OK and Cancel. True for OK.
bool ReportError(QWidget* Parent, QString Message);

// Reports Error: "Out of memory" for std::bad_alloc, else its message. Cancel ends the program
// with a failure.
void ReportFailure(QWidget* Parent, const std::exception& Error);
