#include "string_routines.h"

namespace server {
namespace {

constexpr char16_t kUnitSeparator = 31;
constexpr char16_t kRightQuote = u'\u2019';
constexpr char16_t kLeftQuote = u'\u2018';

} // namespace

QString CadenaValida(const QString &Cadena, bool &Correcta)
{
    QString out;
    out.reserve(Cadena.size());
    for (QChar c : Cadena) {
        const char16_t u = c.unicode();
        if (u == kUnitSeparator || u == u'\'' || u == kRightQuote)
            continue;
        out += c;
    }
    Correcta = out.size() == Cadena.size();
    return out;
}

QString CadenaValida2(const QString &Cadena, bool &Correcta)
{
    QString out;
    out.reserve(Cadena.size() + 8);
    for (QChar c : Cadena) {
        const char16_t u = c.unicode();
        if (u == kUnitSeparator)
            continue;
        out += c;
        if (u == u'\'')
            out += c;
    }
    Correcta = out == Cadena;
    return out;
}

QString EscaparCaracter(const QString &Cadena)
{
    QString out;
    out.reserve(Cadena.size() + 8);
    for (QChar c : Cadena) {
        const char16_t u = c.unicode();
        if (u == u'\'' || u == kRightQuote || u == kLeftQuote)
            out += QStringLiteral("''");
        else
            out += c;
    }
    return out;
}

int NumCaracteres(const QString &Cadena, const QString &Caracter)
{
    if (Caracter.size() != 1)
        return 0;
    return int(Cadena.count(Caracter.front()));
}

TStringArray Explode(const QString &Separador, const QString &texto)
{
    if (Separador.isEmpty())
        return {texto};
    return texto.split(Separador, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QString QuitarBuscar(const QString &texto)
{
    QString out = texto;
    out.remove(QStringLiteral("Buscar-"), Qt::CaseInsensitive);
    return out;
}

} // namespace server
