#pragma once
// What the tool's tests share: the Qt application, an installation folder with its KwIni and
// registry file, and the messages shown.
#include "kw_ini.h"
#include "main_window.h"

#include "scripted_messages.h"

#include <QApplication>
#include <QStringList>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tooltest {

inline const QString keyText = QStringLiteral("TOLVERAN2793");

// Made once and left to the end of the process: Qt's own objects go first at exit.
inline void application()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "conexion_tests";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A test module whose objects carry the prefix "QDPRUEBA_".
inline conexion::ModuleValues testModule(const QString &moduleName = QStringLiteral("Prueba"))
{
    conexion::ModuleValues v;
    v.moduleName = moduleName;
    v.titleText = QStringLiteral("Módulo de prueba");
    v.captionSuffix = QStringLiteral("Ventrago");
    v.scriptsTable = QStringLiteral("QDPRUEBA_METADATOS");
    v.dropListTable = QStringLiteral("QDPRUEBA_BORRAR");
    v.versionTable = QStringLiteral("QDPRUEBA_VERSION_DB");
    v.modeFlag = QStringLiteral("N");
    v.registryKey = QStringLiteral("Prueba");
    v.objectPrefix = conexion::objectPrefixOf(v.scriptsTable);
    return v;
}

// Installs scripted messages for the life of the object.
class MessagesScope {
public:
    MessagesScope() : m_messages(std::make_shared<ui::ScriptedMessages>())
    {
        m_previous = ui::Messages::install(m_messages);
    }
    ~MessagesScope() { ui::Messages::install(m_previous); }
    ui::ScriptedMessages &operator*() { return *m_messages; }
    ui::ScriptedMessages *operator->() { return m_messages.get(); }
    QStringList texts() const
    {
        return m_messages->texts();
    }
    void clear() { m_messages->shown.clear(); }

private:
    std::shared_ptr<ui::ScriptedMessages> m_messages;
    std::shared_ptr<ui::Messages> m_previous;
};

} // namespace tooltest
