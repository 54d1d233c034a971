// The input of the window's conversion: read while the window keeps being drawn, with a progress
// dialog and its Cancel once the conversion has run for a while.
#pragma once

#include "filesource.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

class QProgressDialog;
class QWidget;

// Thrown when the user cancels a conversion.
struct TCancelled {};

// Reads From. Once the conversion has run for a while, a progress dialog over Window shows the
// share of Size read; its Cancel stops the conversion with TCancelled. A Size of 0 shows a busy
// bar instead.
class TProgressSource final : public TByteSource {
public:
    TProgressSource(TByteSource& From, std::uint64_t Size, QWidget* Window);
    ~TProgressSource() override;
    TProgressSource(const TProgressSource&) = delete;
    TProgressSource& operator=(const TProgressSource&) = delete;

    std::size_t Read(char* Buffer, std::size_t Count) override;

private:
    void Show();

    TByteSource& From;
    std::uint64_t Size;
    std::uint64_t Done = 0;
    qint64 Painted = 0;
    bool Cancelled = false;
    QWidget* Window;
    QElapsedTimer Clock;
    std::unique_ptr<QProgressDialog> Dialog;
};
