#include "rest_method.h"

#include "method_failure.h"

#include "text/numbers.h"

#include <limits>
#include <stdexcept>

namespace server {
namespace {

// The value as the message shows it: long texts (lists of lots) cut short.
QString shown(const QString &value)
{
    constexpr int kMax = 40;
    return value.size() <= kMax ? value : value.left(kMax) + QStringLiteral("...");
}

} // namespace

QString errorAnswer(ErrorForm form, const QString &message)
{
    switch (form) {
    case ErrorForm::Framework:
    case ErrorForm::MessageOnly:
        return message;
    case ErrorForm::GeneralError:
        return QStringLiteral("Error general: ") + message;
    case ErrorForm::XmlGeneralError:
        return QStringLiteral("<Error>Error general: ") + message + QStringLiteral("</Error>");
    case ErrorForm::Ticket:
        return QStringLiteral("Error_XSPX_") + message;
    case ErrorForm::ESemicolon:
        return QStringLiteral("E;") + message;
    case ErrorForm::EDoubleSemicolon:
        return QStringLiteral("E;;") + message;
    case ErrorForm::EColonSemicolon:
        return QStringLiteral("E;:;") + message;
    case ErrorForm::ErrorColon:
        return QStringLiteral("Error: ") + message;
    }
    return message;
}

const QString &Arguments::text(int i) const
{
    return m_values.at(i);
}

int Arguments::integer(int i) const
{
    const QString &value = m_values.at(i);
    // Optional sign and ASCII digits only: no blanks, no hex, no decimals.
    int start = value.startsWith(u'-') || value.startsWith(u'+') ? 1 : 0;
    bool plain = value.size() > start && value.size() - start <= 10;
    for (int k = start; k < value.size() && plain; ++k)
        plain = value[k] >= u'0' && value[k] <= u'9';
    bool ok = false;
    const qlonglong n = plain ? value.toLongLong(&ok) : 0;
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw MethodFailure(QStringLiteral("El parámetro ") + m_parameters->value(i) +
                            QStringLiteral(" debe ser un número entero: \"") + shown(value) +
                            QStringLiteral("\"."));
    return int(n);
}

double Arguments::number(int i) const
{
    const QString &value = m_values.at(i);
    const std::optional<double> n = text::parseNumber(value, u'.');
    if (!n)
        throw MethodFailure(QStringLiteral("El parámetro ") + m_parameters->value(i) +
                            QStringLiteral(" debe ser un número: \"") + shown(value) +
                            QStringLiteral("\"."));
    return *n;
}

void MethodTable::add(MethodEntry entry)
{
    if (entry.types.size() != size_t(entry.parameters.size()))
        throw std::logic_error("method " + entry.name.toStdString() +
                               ": parameter names and types differ in number");
    const QString key = entry.name.toLower();
    if (m_index.count(key))
        throw std::logic_error("method " + entry.name.toStdString() + " added twice");
    m_index.emplace(key, m_entries.size());
    m_entries.push_back(std::move(entry));
}

const MethodEntry *MethodTable::find(const QString &name) const
{
    const auto it = m_index.find(name.toLower());
    return it == m_index.end() ? nullptr : &m_entries[it->second];
}

} // namespace server
