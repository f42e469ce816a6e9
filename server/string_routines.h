#pragma once
// The string routines of the REST methods: quotes and the unit separator taken out of
// texts that go between single quotes in value lists, and the splitting of texts.
#include <QString>
#include <QStringList>

namespace server {

using TStringArray = QStringList;

// Cadena without every character 31 (unit separator), every "'" and every "’";
// `Correcta` is true when nothing was removed.
QString CadenaValida(const QString &Cadena, bool &Correcta);

// Cadena without every character 31 and with every "'" doubled; `Correcta` is true when
// the text is unchanged.
QString CadenaValida2(const QString &Cadena, bool &Correcta);

// Every "'", "’" and "‘" replaced by "''".
QString EscaparCaracter(const QString &Cadena);

// The number of positions of Cadena whose single character equals Caracter; a Caracter of
// more (or fewer) than one character never matches.
int NumCaracteres(const QString &Cadena, const QString &Caracter);

// The pieces of `texto` between occurrences of `Separador`, in order; the last piece is the
// rest after the last separator (empty when texto ends with it); a texto without separator
// gives one piece. An empty separator gives texto as the one piece.
TStringArray Explode(const QString &Separador, const QString &texto);

// Every occurrence of "Buscar-", in any letter case, removed (the apps' search marker).
QString QuitarBuscar(const QString &texto);

} // namespace server
