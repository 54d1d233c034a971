// xmlsax: the window program.
#include "errorreport.h"
#include "unit1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Errors are caught in each command; this catches whatever else escapes an event handler,
// since Qt leaves an exception through its event loop undefined.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* Receiver, QEvent* Event) override {
        try {
            return QApplication::notify(Receiver, Event);
        } catch (const std::exception& Error) {
            ReportFailure(nullptr, Error);
        }
        return false;
    }
};

// The files named on the command line, none or one. --help and --version print and end the
// program, as does anything else that is not a file name, with a failure. This needs no display:
// only a core application, which takes the arguments as the system gives them.
QStringList FilesToOpen(int argc, char** argv) {
    const QCoreApplication Core(argc, argv);
    QCoreApplication::setApplicationVersion(XMLSAX_VERSION);
    QCommandLineParser Parser;
    Parser.setApplicationDescription("Converts an XML list of teachers into an HTML table, in a "
                                     "window.\nWith FILE, converts FILE at once, as Start does.");
    // Not addHelpOption(): its --help-all lists Qt's own options, which the window does not take.
    const QCommandLineOption Help({"h", "help"}, "Displays help on the command line and exits.");
    Parser.addOption(Help);
    const QCommandLineOption Version = Parser.addVersionOption();
    Parser.addPositionalArgument("FILE", "The XML file to convert.", "[FILE]");
    if (!Parser.parse(QCoreApplication::arguments())) {
        std::fputs(qPrintable(Parser.errorText() + '\n'), stderr);
        std::exit(EXIT_FAILURE);
    }
    if (Parser.isSet(Help)) Parser.showHelp(EXIT_SUCCESS);
    if (Parser.isSet(Version)) Parser.showVersion();
    QStringList Files = Parser.positionalArguments();
    if (Files.size() > 1) {
        std::fputs("xmlsax takes one file at most.\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    return Files;
}

} // namespace

int main(int argc, char** argv) {
    const QStringList Files = FilesToOpen(argc, argv);
    Q_INIT_RESOURCE(xmlsax);
    // Qt's own options (-style, -platform, -reverse and the like) are no options of the program's:
    // the window starts as it does without them.
    int QtArgc = argc > 0 ? 1 : 0;
    TApplication Application(QtArgc, argv);
    Application.setWindowIcon(QIcon(":/ICO/MAINICON"));
    TForm1 Form1;
    Form1.show();
    // From the event loop, as Start would: the window is there for the report of a failure.
    for (const QString& FName : Files)
        QMetaObject::invokeMethod(&Form1, "OpenFile", Qt::QueuedConnection, Q_ARG(QString, FName));
    return Application.exec();
}
