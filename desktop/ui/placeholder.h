#pragma once
// Entries of the windows whose work comes with a later version of the program answer with
// one clear message instead of doing nothing.
#include <QString>

namespace desktopui {

inline QString notYetAvailableText(const QString &entry)
{
    QString name = entry;
    name.remove(u'&');
    return QStringLiteral("La función \"%1\" todavía no está disponible en esta versión del "
                          "programa.").arg(name);
}

void notYetAvailable(const QString &entry);

} // namespace desktopui
