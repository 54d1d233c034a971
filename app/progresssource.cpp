#include "progresssource.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>

namespace {

// How long a conversion runs before it shows its progress.
constexpr qint64 QuietTime = 500;

} // namespace

TProgressSource::TProgressSource(TByteSource& From, std::uint64_t Size, QWidget* Window)
    : From(From), Size(Size), Window(Window) {
    Clock.start();
}

TProgressSource::~TProgressSource() = default;

std::size_t TProgressSource::Read(char* Buffer, std::size_t Count) {
    const std::size_t Got = From.Read(Buffer, Count);
    Done += Got;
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
    return Got;
}

void TProgressSource::Show() {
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
