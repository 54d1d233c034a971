/*
 * Turns a press and release of a button key into one Released signal. A press sets HeldKey, its
 * release starts the timer, and either the timer or a fresh press calls Act. Key events handled
 * here are swallowed, so the focused widget does not see them.
 */
#include "keyreleasefilter.h"

#include "textpane.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimerEvent>
#include <QWidget>

bool IsEnterKey(int Key) {
    return Key == Qt::Key_Return || Key == Qt::Key_Enter;
}

TKeyReleaseFilter::TKeyReleaseFilter(QWidget* Window) : Window(Window) {
    qApp->installEventFilter(this);
}

bool TKeyReleaseFilter::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease) return false;
    auto* Widget = qobject_cast<QWidget*>(Watched);
    if (!Widget || Widget->window() != Window) return false;
    const auto* Key = static_cast<QKeyEvent*>(Event);
    const bool Enter = IsEnterKey(Key->key());
    if (!Enter && Key->key() != Qt::Key_Escape) return false;
    if (Enter && qobject_cast<TTextPane*>(Window->focusWidget())) return false; // a new line
    if (Event->type() == QEvent::KeyPress) {
        if (Release.isActive() && Key->key() == HeldKey) {
            Release.stop();
            // With a release at 1000, a press at 1000 is a repeat and the wait ends without
            // acting; an unmarked press at 1020 is a new keystroke, so the earlier release acts
            // now, before HeldKey is set again.
            if (!Key->isAutoRepeat() && Key->timestamp() != ReleaseTime)
                Act();
            else
                return true; // the key is still held
        }
        if (!Key->isAutoRepeat()) HeldKey = Key->key();
        return true;
    }
    // A release whose press was not seen here finds another HeldKey and does nothing.
    if (Key->isAutoRepeat() || Key->key() != HeldKey || Release.isActive()) return true;
    ReleaseTime = Key->timestamp();
    Release.start(RepeatWait, this);
    return true;
}

void TKeyReleaseFilter::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() != Release.timerId()) return QObject::timerEvent(Event);
    // The timer would fire again until stopped.
    Release.stop();
    // A dialog that opened meanwhile has the keys now: the release is its, not the window's.
    if (QWidget* Modal = QApplication::activeModalWidget(); Modal && Modal != Window) {
        HeldKey = 0;
        return;
    }
    Act();
}

void TKeyReleaseFilter::Act() {
    const int Key = HeldKey;
    // Cleared before the signal, since a slot may open a dialog whose event loop brings key events
    // back here.
    HeldKey = 0;
    emit Released(Key);
}
