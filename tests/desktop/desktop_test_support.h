#pragma once
// Shared by the desktop tests: one QApplication per test process, scripted message boxes,
// and a file's bytes.
#include "ui/messages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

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

QByteArray fileBytes(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

} // namespace desktoptest
