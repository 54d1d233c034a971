// xmlsax: the window program.
#include "unit1.h"

#include <QApplication>
#include <QIcon>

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
        } catch (const std::bad_alloc&) {
            if (!ReportError(nullptr, "Out of memory")) std::exit(EXIT_FAILURE);
        } catch (const std::exception& Error) {
            if (!ReportError(nullptr, QString::fromUtf8(Error.what()))) std::exit(EXIT_FAILURE);
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    Q_INIT_RESOURCE(xmlsax);
    TApplication Application(argc, argv);
    Application.setWindowIcon(QIcon(":/ICO/MAINICON"));
    TForm1 Form1;
    Form1.show();
    return Application.exec();
}
