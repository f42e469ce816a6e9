#include "lots/lots_list.h"

#include "text/base64.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <ostream>

// Values shown as text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using server::LotsListError;
using server::TXMLLoteType;

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// The parameter the app sends for `document`, given as the bytes it writes.
QString wire(const QByteArray &document)
{
    return QString::fromLatin1(text::toBase64(document));
}

// The message of the LotsListError that `f` throws; a failed expectation when it throws
// nothing.
template <typename F>
QString errorOf(F f)
{
    try {
        f();
    } catch (const LotsListError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
        return e.message();
    }
    ADD_FAILURE() << "no LotsListError";
    return {};
}

QByteArray oneLote(const QByteArray &children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LotesArts><Lotes><Lote>" + children +
           "</Lote></Lotes></LotesArts>";
}

// Every token of the app's table, with the character it stands for (the text of the
// decoded list), in the table's order.
TEST(LotsTokens, EachTokenReadsAsItsCharacter)
{
    const std::pair<const char *, const char *> tokens[] = {
        // Group 1: the character itself.
        {"[A_ACNT]", "Á"}, {"[E_ACNT]", "É"}, {"[I_ACNT]", "Í"}, {"[O_ACNT]", "Ó"},
        {"[U_ACNT]", "Ú"}, {"[a_ACNT]", "á"}, {"[e_ACNT]", "é"}, {"[i_ACNT]", "í"},
        {"[o_ACNT]", "ó"}, {"[u_ACNT]", "ú"}, {"[N_ACNT]", "Ñ"}, {"[n_ACNT]", "ñ"},
        // Group 2: U+00A1 - U+00BF.
        {"[EXCLAMACION_ISO]", "¡"}, {"[CENTAVO_ISO]", "¢"}, {"[LIBRA_ISO]", "£"},
        {"[MONETARIO_ISO]", "¤"}, {"[YEN_ISO]", "¥"}, {"[BARRA_SE_ACNT_ISO]", "¦"},
        {"[SECCION_ISO]", "§"}, {"[DIERESIS_ISO]", "¨"}, {"[DERECHO_COPIA_ISO]", "©"},
        {"[INDICADOR_FEMENINO_ISO]", "ª"}, {"[APERTURA_ISO]", "«"}, {"[NEGACION_ISO]", "¬"},
        {"[SEPARADOR_ISO]", "-"}, {"[MARCA_REG_ISO]", "®"}, {"[MACRON_ISO]", "¯"},
        {"[GRADO_ISO]", "°"}, {"[MAS_MENOS_ISO]", "±"}, {"[SUPER_DOS_ISO]", "²"},
        {"[SUPER_TRES_ISO]", "³"}, {"[ACENTO_AGUDO_ISO]", "´"}, {"[MICRO_ISO]", "µ"},
        {"[CALDERON_ISO]", "¶"}, {"[PUNTO_CENTRO_ISO]", "·"}, {"[CEDILLA_ISO]", "¸"},
        {"[SUPER_UNO_ISO]", "¹"}, {"[INDICADOR_MASCULINO_ISO]", "º"}, {"[CIERRE_ISO]", "»"},
        {"[CUARTO_ISO]", "¼"}, {"[MEDIO_ISO]", "½"}, {"[TRES_CUARTOS_ISO]", "¾"},
        {"[INTERROGACION_ISO]", "¿"},
        // Group 3: U+00C0 - U+00DF.
        {"[A_ACENTO_GRAVE_ISO]", "À"}, {"[A_ACNT_ISO]", "Á"}, {"[A_CIRCUNFLEJO_ISO]", "Â"},
        {"[A_TILDE_ISO]", "Ã"}, {"[A_DIERESIS_ISO]", "Ä"}, {"[A_CIRCULO_ISO]", "Å"},
        {"[AE_ISO]", "Æ"}, {"[C_CEDILLA_ISO]", "Ç"}, {"[E_ACENTO_GRAVE_ISO]", "È"},
        {"[E_ACNT_ISO]", "É"}, {"[E_CIRCUNFLEJO_ISO]", "Ê"}, {"[E_DIERESIS_ISO]", "Ë"},
        {"[I_ACENTO_GRAVE_ISO]", "Ì"}, {"[I_ACNT_ISO]", "Í"}, {"[I_CIRCUNFLEJO_ISO]", "Î"},
        {"[I_DIERESIS_ISO]", "Ï"}, {"[ETH_ISO]", "Ð"}, {"[N_ACNT_ISO]", "Ñ"},
        {"[O_ACENTO_GRAVE_ISO]", "Ò"}, {"[O_ACNT_ISO]", "Ó"}, {"[O_CIRCUNFLEJO_ISO]", "Ô"},
        {"[O_TILDE_ISO]", "Õ"}, {"[O_DIERESIS_ISO]", "Ö"}, {"[MULTIPLICAR_ISO]", "×"},
        {"[BARRA_INC_ISO]", "Ø"}, {"[U_ACENTO_GRAVE_ISO]", "Ù"}, {"[U_ACNT_ISO]", "Ú"},
        {"[U_CIRCUNFLEJO_ISO]", "Û"}, {"[U_DIERESIS_ISO]", "Ü"}, {"[Y_ACNT__ISO]", "Ý"},
        {"[THORN_ISO]", "Þ"}, {"[S_AGUDA_ISO]", "ß"},
        // Group 4: U+00E0 - U+00FF.
        {"[a_ACENTO_GRAVE_ISO]", "à"}, {"[a_ACNT_ISO]", "á"}, {"[a_CIRCUNFLEJO_ISO]", "â"},
        {"[a_TILDE_ISO]", "ã"}, {"[a_DIERESIS_ISO]", "ä"}, {"[a_CIRCULO_ISO]", "å"},
        {"[ae_ISO]", "æ"}, {"[c_CEDILLA_ISO]", "ç"}, {"[e_ACENTO_GRAVE_ISO]", "è"},
        {"[e_ACNT_ISO]", "é"}, {"[e_CIRCUNFLEJO_ISO]", "ê"}, {"[e_DIERESIS_ISO]", "ë"},
        {"[i_ACENTO_GRAVE_ISO]", "ì"}, {"[i_ACNT_ISO]", "í"}, {"[i_CIRCUNFLEJO_ISO]", "î"},
        {"[i_DIERESIS_ISO]", "ï"}, {"[eth_ISO]", "ð"}, {"[n_ACNT_ISO]", "ñ"},
        {"[o_ACENTO_GRAVE_ISO]", "ò"}, {"[o_ACNT_ISO]", "ó"}, {"[o_CIRCUNFLEJO_ISO]", "ô"},
        {"[o_TILDE_ISO]", "õ"}, {"[o_DIERESIS_ISO]", "ö"}, {"[DIVISION_ISO]", "÷"},
        {"[BARRA_INC_m_ISO]", "ø"}, {"[u_ACENTO_GRAVE_ISO]", "ù"}, {"[u_ACNT_ISO]", "ú"},
        {"[u_CIRCUNFLEJO_ISO]", "û"}, {"[u_DIERESIS_ISO]", "ü"}, {"[y_ACNT_ISO]", "ý"},
        {"[THORN_m_ISO]", "þ"}, {"[y_DIERESIS_ISO]", "ÿ"},
    };
    ASSERT_EQ(std::size(tokens), 107u);
    for (auto [token, character] : tokens) {
        SCOPED_TRACE(token);
        const auto list = server::decodeLotsList(
            wire(oneLote(QByteArray("<LoteSerie>x") + token + "y</LoteSerie>")));
        ASSERT_EQ(list.Get_Lotes().Count(), 1);
        EXPECT_EQ(list.Get_Lotes().Get_Lote(0).Get_LoteSerie(), u("x") + u(character) + u("y"));
    }
}

// What PalabrasAcentos itself gives: the character, or the two UTF-8 bytes of the
// character each as a Windows-1252 character; other spellings stay as they are.
TEST(LotsTokens, ReplacementTexts)
{
    const std::pair<const char *, QString> cases[] = {
        {"[a_ACNT]", QStringLiteral("\u00E1")},
        {"[A_ACNT]", QStringLiteral("\u00C1")},
        {"[n_ACNT_ISO]", QStringLiteral("\u00C3\u00B1")},
        {"[N_ACNT_ISO]", QStringLiteral("\u00C3\u2018")},        // C3 91
        {"[EXCLAMACION_ISO]", QStringLiteral("\u00C2\u00A1")},
        {"[A_ACENTO_GRAVE_ISO]", QStringLiteral("\u00C3\u20AC")}, // C3 80
        {"[I_ACNT_ISO]", QStringLiteral("\u00C3\u008D")},         // 8D: undefined in 1252
        {"[Y_ACNT__ISO]", QStringLiteral("\u00C3\u009D")},
        {"[S_AGUDA_ISO]", QStringLiteral("\u00C3\u0178")},        // C3 9F
        {"[SEPARADOR_ISO]", QStringLiteral("-")},
        // Group 1 first, and neither token holds the other.
        {"[A_ACNT][A_ACNT_ISO]", QStringLiteral("\u00C1\u00C3\u0081")},
        // Other letter case, near misses and unknown tokens stay.
        {"[A_acnt]", QStringLiteral("[A_acnt]")},
        {"[a_acnt_iso]", QStringLiteral("[a_acnt_iso]")},
        {"[Y_ACNT_ISO]", QStringLiteral("[Y_ACNT_ISO]")},
        {"[n_ACNT", QStringLiteral("[n_ACNT")},
        {"[Z_ACNT]", QStringLiteral("[Z_ACNT]")},
        {"XXIGUALXX", QStringLiteral("XXIGUALXX")},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(server::PalabrasAcentos(QString::fromLatin1(input)), expected);
    }
}

TEST(LotsTokens, SymbolTokensInAnyCase)
{
    const std::pair<const char *, const char *> cases[] = {
        {"50XXPORCENTAJEXX", "50%"},
        {"aXXIGUALXXb", "a=b"},
        {"xxporcentajexx xxigualxx", "% ="},
        {"XxPorCentajeXX-xXiGuAlXx", "%-="},
        {"XXIGUALX", "XXIGUALX"},
    };
    for (auto [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(server::ReemplazaSimbolos(QString::fromLatin1(input)), QString::fromLatin1(expected));
    }
    // In a whole list: the declaration's "=" travels as a token too.
    const auto list = server::decodeLotsList(wire(
        "<?xml versionxxigualxx\"1.0\"?><LotesArts><Lotes><Lote><LoteSerie>10XXPORCENTAJEXX"
        "</LoteSerie></Lote></Lotes></LotesArts>"));
    EXPECT_EQ(list.Get_Lotes().Get_Lote(0).Get_LoteSerie(), u("10%"));
}

TEST(LotsBase64, OneCharacterPerByte)
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    const QString decoded = server::descifraBase64(wire(bytes));
    ASSERT_EQ(decoded.size(), 256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(decoded.at(b).unicode(), b);
    EXPECT_EQ(server::descifraBase64(QStringLiteral("4Q==")), QStringLiteral("\u00E1"));
    // The line breaks of a MIME encoder are skipped.
    EXPECT_EQ(server::descifraBase64(QStringLiteral("Zm9v\r\nYmFy\n")), QStringLiteral("foobar"));
}

TEST(LotsBase64, BadTextIsRefused)
{
    const char *cases[] = {
        "Zm9",          // not a multiple of four
        "Zm9v!mFy",     // outside the alphabet
        "Zm9v YmFy",    // a blank (a "+" lost on the way)
        "Zg=a",         // padding inside
        "Zm9vYmFy-_==", // the URL alphabet
    };
    for (const char *input : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(errorOf([&] { server::descifraBase64(QString::fromLatin1(input)); }),
                  u("La lista de lotes no es un texto base64 válido."));
    }
}

TEST(LotsText, Utf8SequencesAndStrayBytes)
{
    const std::pair<QByteArray, QString> cases[] = {
        {"\xE1", QStringLiteral("\u00E1")},                    // a lone Windows-1252 byte
        {"\xC3\xA1", QStringLiteral("\u00E1")},                // its UTF-8 form
        {"\xE1\xF1o", QStringLiteral("\u00E1\u00F1o")},        // leads without trails
        {"\xC3\xB1\xE9", QStringLiteral("\u00F1\u00E9")},      // both kinds side by side
        {"\x80\x9D", QStringLiteral("\u20AC\u009D")},          // 0x9D: undefined in 1252
        {"\xC3", QStringLiteral("\u00C3")},                    // cut at the end
        {"\xC0\xAF", QStringLiteral("\u00C0\u00AF")},          // overlong form
        {"\xED\xA0\x80", QStringLiteral("\u00ED\u00A0\u20AC")}, // a surrogate
        {"\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")},
    };
    for (const auto &[bytes, expected] : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_EQ(server::decodeUtf8OrCp1252(bytes), expected);
    }
}

TEST(LotsList, EntriesInDocumentOrder)
{
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<LotesArts>\n"
        "  <Lotes>\n"
        "    <Lote>\n"
        "      <AppId>7</AppId><ArticuloId>1204</ArticuloId><Conteo>2</Conteo>\n"
        "      <Resp>JU[a_ACNT]REZ</Resp><Loc>A-01</Loc><LoteSerie>L-88</LoteSerie>\n"
        "      <FechaCaducidad>31/12/2026</FechaCaducidad>\n"
        "      <UnidadesPorLote>12.5</UnidadesPorLote>\n"
        "    </Lote>\n"
        "    <!-- the second one: another order, no expiry, an extra child -->\n"
        "    <Lote Extra=\"1\">\n"
        "      <UnidadesPorLote>1</UnidadesPorLote><Otro><x/></Otro>\n"
        "      <LoteSerie><![CDATA[S<&>1]]></LoteSerie><Loc>B &amp; C</Loc>\n"
        "      <Resp>PE&#xD1;A</Resp><Conteo>3</Conteo><AppId>8</AppId>\n"
        "      <ArticuloId>1204</ArticuloId><LoteSerie>repeated</LoteSerie>\n"
        "    </Lote>\n"
        "  </Lotes>\n"
        "</LotesArts>\n";
    const server::TXMLLotesArtsType list = server::decodeLotsList(wire(document));
    const server::TXMLLotesType &lotes = list.Get_Lotes();
    ASSERT_EQ(lotes.Count(), 2);

    const TXMLLoteType &first = lotes.Get_Lote(0);
    EXPECT_EQ(first.Get_AppId(), u("7"));
    EXPECT_EQ(first.Get_ArticuloId(), u("1204"));
    EXPECT_EQ(first.Get_Conteo(), u("2"));
    EXPECT_EQ(first.Get_Resp(), u("JUáREZ"));
    EXPECT_EQ(first.Get_Loc(), u("A-01"));
    EXPECT_EQ(first.Get_LoteSerie(), u("L-88"));
    EXPECT_EQ(first.Get_FechaCaducidad(), u("31/12/2026"));
    EXPECT_EQ(first.Get_UnidadesPorLote(), u("12.5"));
    EXPECT_EQ(first.appIdValue(), 7);
    EXPECT_EQ(first.articuloIdValue(), 1204);
    EXPECT_EQ(first.unidadesPorLoteValue(), text::Decimal(125, 1));
    EXPECT_EQ(first.fechaCaducidadValue(), QDate(2026, 12, 31));

    const TXMLLoteType &second = lotes.Get_Lote(1);
    EXPECT_EQ(second.Get_AppId(), u("8"));
    EXPECT_EQ(second.Get_Conteo(), u("3"));
    EXPECT_EQ(second.Get_Resp(), u("PEÑA"));
    EXPECT_EQ(second.Get_Loc(), u("B & C"));
    EXPECT_EQ(second.Get_LoteSerie(), u("S<&>1"));   // the first of the name
    EXPECT_EQ(second.Get_FechaCaducidad(), QString());
    EXPECT_EQ(second.fechaCaducidadValue(), std::nullopt);
    EXPECT_EQ(second.unidadesPorLoteValue(), text::Decimal(1, 0));

    int walked = 0;
    for (const TXMLLoteType &lote : lotes)
        EXPECT_EQ(lote.Get_AppId(), walked++ == 0 ? u("7") : u("8"));
}

// The characters of one value, however the app wrote them, under a UTF-8 declaration:
// tokens of both kinds, UTF-8 text, and the single bytes of Windows-1252 text.
TEST(LotsList, AnAccentByteDespiteUtf8Declaration)
{
    const std::pair<QByteArray, const char *> cases[] = {
        {"[a_ACNT]", "á"},                 // a token that gives the byte E1
        {"\xE1", "á"},                     // the byte E1 as sent
        {"[n_ACNT_ISO]", "ñ"},
        {"\xC3\xBC", "ü"},                 // UTF-8 as sent
        {"PE[N_ACNT]A [e_ACNT_ISO]\x80 \xE9\xC3\xA9", "PEÑA é€ éé"},
    };
    for (const auto &[value, expected] : cases) {
        SCOPED_TRACE(value.toStdString());
        const auto list = server::decodeLotsList(wire(oneLote("<Resp>" + value + "</Resp>")));
        EXPECT_EQ(list.Get_Lotes().Get_Lote(0).Get_Resp(), u(expected));
    }
}

TEST(LotsList, ListsWithoutEntries)
{
    const QByteArray cases[] = {
        "<LotesArts><Lotes></Lotes></LotesArts>",
        "<LotesArts><Lotes/></LotesArts>",
        "<LotesArts/>",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><LotesArts><Lotes>\r\n</Lotes></LotesArts>",
    };
    for (const QByteArray &document : cases) {
        SCOPED_TRACE(document.toStdString());
        EXPECT_EQ(server::decodeLotsList(wire(document)).Get_Lotes().Count(), 0);
    }
}

// `count` attributes "a0='=>'", "a1='=>'", ...: quoted "=" and ">" are no attributes.
QByteArray attributes(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += " a" + QByteArray::number(i) + "='=>'";
    return text;
}

TEST(LotsList, SixtyFourAttributesAreRead)
{
    const server::TXMLLotesArtsType list = server::decodeLotsList(
        wire("<!-- <a b=c d=e> --><LotesArts " + attributes(64) + "><Lotes><Lote><![CDATA[" +
             attributes(100).replace('\'', '"') + "]]><Resp>R1</Resp></Lote></Lotes></LotesArts>"));
    ASSERT_EQ(list.Get_Lotes().Count(), 1);
}

TEST(LotsList, RefusedDocuments)
{
    const QByteArray oversized = "<LotesArts><Lotes><Lote><LoteSerie>" +
                                 QByteArray(server::kMaxLotsListBytes, 'x') +
                                 "</LoteSerie></Lote></Lotes></LotesArts>";
    const std::pair<QByteArray, const char *> cases[] = {
        {"<!DOCTYPE LotesArts><LotesArts/>",
         "La lista de lotes no admite declaraciones DOCTYPE ni entidades."},
        {"<?xml version=\"1.0\"?><!DOCTYPE LotesArts [<!ENTITY e \"zz\">]>"
         "<LotesArts><Lotes><Lote><Resp>&e;</Resp></Lote></Lotes></LotesArts>",
         "La lista de lotes no admite declaraciones DOCTYPE ni entidades."},
        {"<!DOCTYPE LotesArts SYSTEM \"file:///etc/passwd\"><LotesArts/>",
         "La lista de lotes no admite declaraciones DOCTYPE ni entidades."},
        {oneLote("<Resp>&e;</Resp>"), "La lista de lotes no es un documento XML bien formado"},
        {"<LotesArts><Lotes><Lote><Resp>x</Lote></Lotes></LotesArts>",
         "La lista de lotes no es un documento XML bien formado"},
        {"<LotesArts><Lotes><Lote>", "La lista de lotes está incompleta"},
        {"<LotesArts/><LotesArts/>", "La lista de lotes no es un documento XML bien formado"},
        {"not xml", "La lista de lotes no es un documento XML bien formado"},
        {"", "La lista de lotes está vacía."},
        {"<Lotes><Lote/></Lotes>", "La lista de lotes no es un documento LotesArts (su "
                                   "elemento raíz es \"Lotes\")."},
        {"<LotesArts><Lotes><Lote/><Serie/></Lotes></LotesArts>",
         "La lista de lotes contiene el elemento \"Serie\" dentro de Lotes; sólo se admiten "
         "elementos Lote."},
        {"<LotesArts><Lotes>x<Lote/></Lotes></LotesArts>",
         "La lista de lotes tiene texto dentro del elemento Lotes."},
        {oversized, "La lista de lotes excede el tamaño permitido (1048576 bytes)."},
        {"<LotesArts><Lotes><Lote " + attributes(40000) + "/></Lotes></LotesArts>",
         "La lista de lotes tiene un elemento con más de 64 atributos."},
        {"<LotesArts " + attributes(65) + "><Lotes/></LotesArts>",
         "La lista de lotes tiene un elemento con más de 64 atributos."},
    };
    for (const auto &[document, expected] : cases) {
        SCOPED_TRACE(document.left(100).toStdString());
        EXPECT_TRUE(errorOf([&] { server::decodeLotsList(wire(document)); })
                        .startsWith(u(expected)));
    }
}

TEST(LotsList, ParserMessageGivesThePlace)
{
    try {
        server::decodeLotsList(wire("<LotesArts>\n<Lotes>\n<Lote></Lotes>"));
        FAIL() << "no error";
    } catch (const LotsListError &e) {
        EXPECT_EQ(e.message(), u("La lista de lotes no es un documento XML bien formado "
                                 "(línea 3, columna 14)."));
        EXPECT_FALSE(e.detail().isEmpty());
    }
}

// A property that holds elements fails when it is read, and only then.
TEST(LotsList, PropertyHoldingElements)
{
    const auto list = server::decodeLotsList(
        wire(oneLote("<Resp>a<b>c</b></Resp><Loc>L1</Loc><FechaCaducidad><d/></FechaCaducidad>")));
    const TXMLLoteType &lote = list.Get_Lotes().Get_Lote(0);
    EXPECT_EQ(lote.Get_Loc(), u("L1"));
    EXPECT_EQ(errorOf([&] { lote.Get_Resp(); }),
              u("El elemento Resp del lote 1 de la lista contiene elementos en lugar de texto."));
    EXPECT_EQ(errorOf([&] { lote.fechaCaducidadValue(); }),
              u("El elemento FechaCaducidad del lote 1 de la lista contiene elementos en lugar "
                "de texto."));
}

TEST(LotsList, TypedValuesThatCannotBeRead)
{
    struct Case {
        TXMLLoteType::Field field;
        const char *value;
        const char *message;
    };
    const Case cases[] = {
        {TXMLLoteType::UnidadesPorLote, "1,5", "El valor \"1,5\" de UnidadesPorLote en el lote 1 "
                                               "de la lista no es un número (se escribe con \".\" "
                                               "como separador decimal)."},
        {TXMLLoteType::UnidadesPorLote, "", "El valor \"\" de UnidadesPorLote"},
        {TXMLLoteType::UnidadesPorLote, " 2", "El valor \" 2\" de UnidadesPorLote"},
        {TXMLLoteType::FechaCaducidad, "2026-12-31", "El valor \"2026-12-31\" de FechaCaducidad "
                                                     "en el lote 1 de la lista no es una fecha "
                                                     "dd/mm/aaaa."},
        {TXMLLoteType::FechaCaducidad, "30/02/2026", "El valor \"30/02/2026\" de FechaCaducidad"},
        {TXMLLoteType::AppId, "1 2", "El valor \"1 2\" de AppId en el lote 1 de la lista no es "
                                     "un número entero."},
        {TXMLLoteType::AppId, "", "El valor \"\" de AppId"},
        {TXMLLoteType::ArticuloId, "2147483648", "El valor \"2147483648\" de ArticuloId"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const QByteArray name = TXMLLoteType::fieldName(c.field).toLatin1();
        const auto list = server::decodeLotsList(
            wire(oneLote("<" + name + ">" + QByteArray(c.value) + "</" + name + ">")));
        const TXMLLoteType &lote = list.Get_Lotes().Get_Lote(0);
        EXPECT_TRUE(errorOf([&] {
                        switch (c.field) {
                        case TXMLLoteType::UnidadesPorLote: lote.unidadesPorLoteValue(); break;
                        case TXMLLoteType::FechaCaducidad: lote.fechaCaducidadValue(); break;
                        case TXMLLoteType::AppId: lote.appIdValue(); break;
                        default: lote.articuloIdValue(); break;
                        }
                    }).startsWith(u(c.message)));
    }
}

TEST(LotsList, WhatTheAppWritesReadsBack)
{
    EXPECT_TRUE(server::isSinLote(u"SIN_LOTE"));
    EXPECT_FALSE(server::isSinLote(u"sin_lote"));
    EXPECT_FALSE(server::isSinLote(u" SIN_LOTE"));

    const QString parameter = server::encodeLotsList(
        u("<?xml version=\"1.0\" encoding=\"UTF-8\"?><LotesArts><Lotes><Lote>"
          "<LoteSerie>50%=mitad ñ</LoteSerie><UnidadesPorLote>-0.25</UnidadesPorLote>"
          "</Lote></Lotes></LotesArts>"));
    EXPECT_FALSE(server::descifraBase64(parameter).contains(u'='));
    const auto list = server::decodeLotsList(parameter);
    EXPECT_EQ(list.Get_Lotes().Get_Lote(0).Get_LoteSerie(), u("50%=mitad ñ"));
    EXPECT_EQ(list.Get_Lotes().Get_Lote(0).unidadesPorLoteValue(), text::Decimal(-25, 2));
}

} // namespace
