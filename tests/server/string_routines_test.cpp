// The string routines of the REST methods, as a table of cases.
#include "string_routines.h"

#include <gtest/gtest.h>

using namespace server;

namespace {

const QString kUs = QString(QChar(31));

struct ValidCase {
    QString input;
    QString expected;
    bool correcta;
};

TEST(StringRoutines, CadenaValidaRemovesQuotesAndUnitSeparator)
{
    const ValidCase cases[] = {
        {QStringLiteral("O'Brien\u2019s"), QStringLiteral("OBriens"), false},
        {QStringLiteral("Tornillo 3/8"), QStringLiteral("Tornillo 3/8"), true},
        {QString(), QString(), true},
        {QStringLiteral("a") + kUs + QStringLiteral("b"), QStringLiteral("ab"), false},
        // The left quote is not one of its characters.
        {QStringLiteral("\u2018x"), QStringLiteral("\u2018x"), true},
        {QStringLiteral("''"), QString(), false},
    };
    for (const ValidCase &c : cases) {
        bool correcta = !c.correcta;
        EXPECT_EQ(CadenaValida(c.input, correcta), c.expected) << c.input.toStdString();
        EXPECT_EQ(correcta, c.correcta) << c.input.toStdString();
    }
}

TEST(StringRoutines, CadenaValida2DoublesApostrophes)
{
    const ValidCase cases[] = {
        {QStringLiteral("O'Brien"), QStringLiteral("O''Brien"), false},
        {QStringLiteral("Llave 10mm"), QStringLiteral("Llave 10mm"), true},
        {QStringLiteral("x") + kUs, QStringLiteral("x"), false},
        // The typographic quote stays as it is.
        {QStringLiteral("O\u2019Brien"), QStringLiteral("O\u2019Brien"), true},
    };
    for (const ValidCase &c : cases) {
        bool correcta = !c.correcta;
        EXPECT_EQ(CadenaValida2(c.input, correcta), c.expected) << c.input.toStdString();
        EXPECT_EQ(correcta, c.correcta) << c.input.toStdString();
    }
}

TEST(StringRoutines, EscaparCaracterDoublesEveryKindOfApostrophe)
{
    EXPECT_EQ(EscaparCaracter(QStringLiteral("O'Brien\u2019s \u2018x")),
              QStringLiteral("O''Brien''s ''x"));
    EXPECT_EQ(EscaparCaracter(QStringLiteral("sin comillas")), QStringLiteral("sin comillas"));
}

TEST(StringRoutines, NumCaracteresCountsOneCharacterOnly)
{
    struct Case {
        QString cadena;
        QString caracter;
        int expected;
    } cases[] = {
        {QStringLiteral("a|b|c"), QStringLiteral("|"), 2},
        {QStringLiteral("a|b|c"), QStringLiteral("||"), 0},
        {QStringLiteral("a|b|c"), QString(), 0},
        {QString(), QStringLiteral("a"), 0},
        {QStringLiteral("ÁáÁ"), QStringLiteral("Á"), 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NumCaracteres(c.cadena, c.caracter), c.expected) << c.cadena.toStdString();
}

TEST(StringRoutines, ExplodeKeepsEmptyPieces)
{
    struct Case {
        QString separador;
        QString texto;
        QStringList expected;
    } cases[] = {
        {QStringLiteral(","), QStringLiteral("a,b,"), {"a", "b", ""}},
        {QStringLiteral(","), QStringLiteral("abc"), {"abc"}},
        {QStringLiteral(","), QString(), {""}},
        {QStringLiteral(","), QStringLiteral(",a"), {"", "a"}},
        {QStringLiteral("-|-"), QStringLiteral("A-|-B-|-C"), {"A", "B", "C"}},
        {QString(), QStringLiteral("a,b"), {"a,b"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Explode(c.separador, c.texto), c.expected) << c.texto.toStdString();
}

TEST(StringRoutines, QuitarBuscarInAnyLetterCase)
{
    EXPECT_EQ(QuitarBuscar(QStringLiteral("Buscar-clave")), QStringLiteral("clave"));
    EXPECT_EQ(QuitarBuscar(QStringLiteral("bUSCAR-cla Buscar-ve")), QStringLiteral("cla ve"));
    EXPECT_EQ(QuitarBuscar(QStringLiteral("Buscar clave")), QStringLiteral("Buscar clave"));
}

} // namespace
