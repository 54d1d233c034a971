// What the window tests share: acting on a dialog as soon as it shows.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs Act on the next modal window of type T as soon as it shows.
template <class T>
void OnModal(std::function<void(T*)> Act) {
    auto* Timer = new QTimer(qApp);
    QObject::connect(Timer, &QTimer::timeout, [Timer, Act] {
        if (auto* Modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            Timer->stop();
            Timer->deleteLater();
            Act(Modal);
        }
    });
    Timer->start(5);
}
