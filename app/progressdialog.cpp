#include "progressdialog.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>

namespace {

// How long a conversion runs before it shows its progress.
constexpr qint64 QuietTime = 500;

} // namespace

TProgress::TProgress(std::uint64_t Size, QWidget* Window) : Size(Size), Window(Window) {
    Clock.start();
}

TProgress::~TProgress() = default;

void TProgress::Reached(std::uint64_t Done) {
    if (!Dialog && Clock.elapsed() >= QuietTime) Show();
    if (Dialog) {
        if (Size > 0) Dialog->setValue(static_cast<int>(std::min(Done, Size) * 1000 / Size));
        QCoreApplication::processEvents();
        if (Cancelled) throw TCancelled{};
    } else if (Clock.elapsed() >= Painted + 50) {
        // Keeps the window drawn where the file dialog was; the user's input waits.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        Painted = Clock.elapsed();
    }
}

void TProgress::Show() {
    Dialog = std::make_unique<QProgressDialog>("Converting ...", "Cancel", 0, Size > 0 ? 1000 : 0,
                                               Window);
    Dialog->setObjectName("Progress");
    Dialog->setWindowModality(Qt::WindowModal);
    Dialog->setMinimumDuration(0);
    Dialog->setAutoReset(false);
    Dialog->setAutoClose(false);
    // Cancel, Escape and the close box all stop the conversion.
    QObject::connect(Dialog.get(), &QProgressDialog::canceled, [this] { Cancelled = true; });
    QObject::connect(Dialog.get(), &QDialog::rejected, [this] { Cancelled = true; });
    Dialog->show();
}
