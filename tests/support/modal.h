#pragma once
// Drives a modal window in a test: trigger shows it (exec), interaction runs once it is up.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

// Fails the test when no modal window came up or the interaction left it open (it is then hidden,
// so the test goes on instead of waiting).
inline void WhileModal(const std::function<void()>& trigger,
                       const std::function<void(QWidget* modal)>& interaction)
{
    bool ran = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ran = true;
        if (!modal) {
            ADD_FAILURE() << "no modal window is up";
            return;
        }
        interaction(modal);
        if (QWidget* still = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "the modal window " << still->objectName().toStdString()
                          << " is still open";
            still->hide();
        }
    });
    timer.start(0);
    trigger();
    timer.stop();
    EXPECT_TRUE(ran) << "the trigger returned before the modal window came up";
}
