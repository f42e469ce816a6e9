#pragma once
// The failure of a REST call: its message becomes the text of the method's error form.
#include "text/cp1252.h"

#include <QString>
#include <stdexcept>

namespace server {

class MethodFailure : public std::runtime_error {
public:
    explicit MethodFailure(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The ERP keeps text as Windows-1252: a value with a character it cannot hold would be stored
// (and compared) with a "?" in its place, so that two different values became one.
inline void checkWindows1252(const char *parameter, const QString &value)
{
    bool ok = true;
    text::toCp1252(value, &ok);
    if (!ok)
        throw MethodFailure(QStringLiteral("El parámetro %1 tiene caracteres que no se pueden guardar: \"%2\".")
                                .arg(QLatin1String(parameter), value));
}

} // namespace server
