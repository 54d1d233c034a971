// The progress of the window's conversion: the window keeps being drawn while it runs, and a
// progress dialog with its Cancel shows once it has run for a while.
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdint>
#include <memory>

class QProgressDialog;
class QWidget;

// Thrown when the user cancels a conversion.
struct TCancelled {};

// Once the conversion has run for a while, a progress dialog over Window shows the share of Size
// converted; its Cancel stops the conversion with TCancelled. A Size of 0 shows a busy bar
// instead.
class TProgress {
public:
    TProgress(std::uint64_t Size, QWidget* Window);
    ~TProgress();
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    // Done bytes of the input are converted. Throws TCancelled once the user has cancelled.
    void Reached(std::uint64_t Done);

private:
    void Show();

    std::uint64_t Size;
    qint64 Painted = 0;
    bool Cancelled = false;
    QWidget* Window;
    QElapsedTimer Clock;
    std::unique_ptr<QProgressDialog> Dialog;
};
