#pragma once
// Shared by the desktop tests: one QApplication per test process, scripted message boxes,
// and a file's bytes.
#include "scripted_messages.h"

#include <QApplication>
#include <QByteArray>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace desktoptest {

// Creates the process's QApplication on first use (the offscreen platform comes from the
// test's environment).
void ensureApplication();

// Installs a ScriptedMessages for the scope of the object and gives it back.
class ScriptedMessagesScope {
public:
    ScriptedMessagesScope();
    ~ScriptedMessagesScope();
    ui::ScriptedMessages &messages() { return *m_messages; }
    QStringList texts() const;

private:
    std::shared_ptr<ui::ScriptedMessages> m_messages;
    std::shared_ptr<ui::Messages> m_previous;
};

// Acts on modal dialogs as soon as they are shown: each whenShown waits, on a timer of its
// own, for the first modal dialog of type T and runs `act` on it once.
class ModalDialogs {
public:
    ~ModalDialogs() { clear(); }
    template <class T>
    void whenShown(std::function<void(T *)> act)
    {
        auto *timer = new QTimer;
        m_timers.push_back(timer);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
            if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
                timer->stop();
                act(d);
            }
        });
        timer->start();
    }
    // Stops and deletes every timer.
    void clear()
    {
        for (QTimer *t : m_timers)
            delete t;
        m_timers.clear();
    }

private:
    std::vector<QTimer *> m_timers;
};

QByteArray fileBytes(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

} // namespace desktoptest
