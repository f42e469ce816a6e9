#include "desktop_test_support.h"
#include "scripted_messages.h"

#include <QApplication>
#include <QFile>

namespace desktoptest {

void ensureApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "desktop_tests";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

ScriptedMessagesScope::ScriptedMessagesScope()
    : m_messages(std::make_shared<ui::ScriptedMessages>())
{
    m_previous = ui::Messages::install(m_messages);
}

ScriptedMessagesScope::~ScriptedMessagesScope()
{
    ui::Messages::install(m_previous);
}

QStringList ScriptedMessagesScope::texts() const
{
    return m_messages->texts();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace desktoptest
