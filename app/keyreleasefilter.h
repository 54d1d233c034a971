// The keys that press the window's buttons, Return, Enter and Escape: when they act, and for
// which releases they do not.
#pragma once

#include <QBasicTimer>
#include <QObject>

class QWidget;

// Watches the application's key events for Window. Return, Enter and Escape act when released,
// and only after a press in Window: the press that closes a file dialog sends its release there
// and must not press a button too. A held key repeats as releases and presses at the same
// instant, which Qt does not always mark; a release acts only once no press of its key follows
// it within RepeatWait. Return and Enter in a text pane are the pane's.
class TKeyReleaseFilter final : public QObject {
    Q_OBJECT

public:
    // How long, in milliseconds, a release waits for a press that would make it an auto-repeat.
    static constexpr int RepeatWait = 40;

    // Installs itself on the application.
    explicit TKeyReleaseFilter(QWidget* Window);

signals:
    // Key, pressed in the window, was released for good.
    void Released(int Key);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;

private:
    void Act();

    QWidget* Window;
    int HeldKey = 0; // Return, Enter or Escape pressed in the window and not yet released
    QBasicTimer Release;
    quint64 ReleaseTime = 0;
};

// Return or Enter, the keys of the default or focused button.
bool IsEnterKey(int Key);
