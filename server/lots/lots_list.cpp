#include "lots/lots_list.h"

#include "text/base64.h"
#include "text/cp1252.h"
#include "text/dates.h"
#include "text/numbers.h"

#include <QXmlStreamReader>
#include <array>
#include <limits>

namespace server {
namespace {

// ---- The token table ---------------------------------------------------------------------

// Tokens 1-12: replaced by the character itself.
struct PlainToken {
    const char *token;
    char16_t character;
};
constexpr PlainToken kPlainTokens[] = {
    {"[A_ACNT]", u'\u00C1'}, {"[E_ACNT]", u'\u00C9'}, {"[I_ACNT]", u'\u00CD'},
    {"[O_ACNT]", u'\u00D3'}, {"[U_ACNT]", u'\u00DA'}, {"[a_ACNT]", u'\u00E1'},
    {"[e_ACNT]", u'\u00E9'}, {"[i_ACNT]", u'\u00ED'}, {"[o_ACNT]", u'\u00F3'},
    {"[u_ACNT]", u'\u00FA'}, {"[N_ACNT]", u'\u00D1'}, {"[n_ACNT]", u'\u00F1'},
};

// Tokens 13-107: the characters U+00A1 to U+00FF in code order, each replaced by the two
// bytes of its UTF-8 form read as Windows-1252 (U+00AD, the soft hyphen, by "-").
constexpr char16_t kFirstIsoCharacter = u'\u00A1';
constexpr const char *kIsoTokens[] = {
    // U+00A1 - U+00BF
    "[EXCLAMACION_ISO]", "[CENTAVO_ISO]", "[LIBRA_ISO]", "[MONETARIO_ISO]", "[YEN_ISO]",
    "[BARRA_SE_ACNT_ISO]", "[SECCION_ISO]", "[DIERESIS_ISO]", "[DERECHO_COPIA_ISO]",
    "[INDICADOR_FEMENINO_ISO]", "[APERTURA_ISO]", "[NEGACION_ISO]", "[SEPARADOR_ISO]",
    "[MARCA_REG_ISO]", "[MACRON_ISO]", "[GRADO_ISO]", "[MAS_MENOS_ISO]", "[SUPER_DOS_ISO]",
    "[SUPER_TRES_ISO]", "[ACENTO_AGUDO_ISO]", "[MICRO_ISO]", "[CALDERON_ISO]",
    "[PUNTO_CENTRO_ISO]", "[CEDILLA_ISO]", "[SUPER_UNO_ISO]", "[INDICADOR_MASCULINO_ISO]",
    "[CIERRE_ISO]", "[CUARTO_ISO]", "[MEDIO_ISO]", "[TRES_CUARTOS_ISO]", "[INTERROGACION_ISO]",
    // U+00C0 - U+00DF
    "[A_ACENTO_GRAVE_ISO]", "[A_ACNT_ISO]", "[A_CIRCUNFLEJO_ISO]", "[A_TILDE_ISO]",
    "[A_DIERESIS_ISO]", "[A_CIRCULO_ISO]", "[AE_ISO]", "[C_CEDILLA_ISO]",
    "[E_ACENTO_GRAVE_ISO]", "[E_ACNT_ISO]", "[E_CIRCUNFLEJO_ISO]", "[E_DIERESIS_ISO]",
    "[I_ACENTO_GRAVE_ISO]", "[I_ACNT_ISO]", "[I_CIRCUNFLEJO_ISO]", "[I_DIERESIS_ISO]",
    "[ETH_ISO]", "[N_ACNT_ISO]", "[O_ACENTO_GRAVE_ISO]", "[O_ACNT_ISO]",
    "[O_CIRCUNFLEJO_ISO]", "[O_TILDE_ISO]", "[O_DIERESIS_ISO]", "[MULTIPLICAR_ISO]",
    "[BARRA_INC_ISO]", "[U_ACENTO_GRAVE_ISO]", "[U_ACNT_ISO]", "[U_CIRCUNFLEJO_ISO]",
    "[U_DIERESIS_ISO]", "[Y_ACNT__ISO]", "[THORN_ISO]", "[S_AGUDA_ISO]",
    // U+00E0 - U+00FF
    "[a_ACENTO_GRAVE_ISO]", "[a_ACNT_ISO]", "[a_CIRCUNFLEJO_ISO]", "[a_TILDE_ISO]",
    "[a_DIERESIS_ISO]", "[a_CIRCULO_ISO]", "[ae_ISO]", "[c_CEDILLA_ISO]",
    "[e_ACENTO_GRAVE_ISO]", "[e_ACNT_ISO]", "[e_CIRCUNFLEJO_ISO]", "[e_DIERESIS_ISO]",
    "[i_ACENTO_GRAVE_ISO]", "[i_ACNT_ISO]", "[i_CIRCUNFLEJO_ISO]", "[i_DIERESIS_ISO]",
    "[eth_ISO]", "[n_ACNT_ISO]", "[o_ACENTO_GRAVE_ISO]", "[o_ACNT_ISO]",
    "[o_CIRCUNFLEJO_ISO]", "[o_TILDE_ISO]", "[o_DIERESIS_ISO]", "[DIVISION_ISO]",
    "[BARRA_INC_m_ISO]", "[u_ACENTO_GRAVE_ISO]", "[u_ACNT_ISO]", "[u_CIRCUNFLEJO_ISO]",
    "[u_DIERESIS_ISO]", "[y_ACNT_ISO]", "[THORN_m_ISO]", "[y_DIERESIS_ISO]",
};
static_assert(std::size(kPlainTokens) + std::size(kIsoTokens) == 107);
static_assert(kFirstIsoCharacter + std::size(kIsoTokens) - 1 == u'\u00FF');
constexpr char16_t kSoftHyphen = u'\u00AD';

struct Replacement {
    QString token;
    QString replacement;
};

std::vector<Replacement> buildTable()
{
    std::vector<Replacement> table;
    for (const PlainToken &t : kPlainTokens)
        table.push_back({QString::fromLatin1(t.token), QString(QChar(t.character))});
    for (size_t i = 0; i < std::size(kIsoTokens); ++i) {
        const char16_t c = char16_t(kFirstIsoCharacter + i);
        QString replacement;
        if (c == kSoftHyphen) {
            replacement = QStringLiteral("-");
        } else {
            // Two-byte UTF-8 form of a character below U+0800.
            const unsigned char lead = 0xC0 | (c >> 6);
            const unsigned char trail = 0x80 | (c & 0x3F);
            replacement.append(QChar(text::cp1252ToUnicode(lead)));
            replacement.append(QChar(text::cp1252ToUnicode(trail)));
        }
        table.push_back({QString::fromLatin1(kIsoTokens[i]), replacement});
    }
    return table;
}

const std::vector<Replacement> &tokenTable()
{
    static const std::vector<Replacement> table = buildTable();
    return table;
}

// ---- Bytes and characters ----------------------------------------------------------------

// The byte that a character of the decoded text stands for: U+0000-U+00FF that byte, any
// other character its Windows-1252 byte (the "_ISO" tokens give U+20AC, U+2018, ...).
// A character with neither (only possible in text that did not come from the list) is "?".
QByteArray bytesOf(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() <= 0xFF) {
            bytes.append(char(c.unicode()));
        } else {
            const QByteArray b = text::toCp1252(QString(c));
            bytes.append(b.isEmpty() ? '?' : b.at(0));
        }
    }
    return bytes;
}

// The length of the well-formed UTF-8 sequence at `p` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when there is none; `code` gets its character.
int utf8Sequence(const unsigned char *p, qsizetype left, char32_t &code)
{
    const unsigned char b0 = p[0];
    int length;
    char32_t min;
    if (b0 < 0x80) {
        code = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, min = 0x80, code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, min = 0x800, code = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, min = 0x10000, code = b0 & 0x07;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[k] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// ---- Messages ----------------------------------------------------------------------------

QString quoted(const QString &value)
{
    constexpr int kMax = 40;
    return QStringLiteral("\"") +
           (value.size() <= kMax ? value : value.left(kMax) + QStringLiteral("...")) +
           QStringLiteral("\"");
}

QString entryName(int index)
{
    return QStringLiteral("lote %1 de la lista").arg(index + 1);
}

[[noreturn]] void tooLarge()
{
    throw LotsListError(QStringLiteral("La lista de lotes excede el tamaño permitido (%1 bytes).")
                            .arg(kMaxLotsListBytes));
}

// ---- Parsing -----------------------------------------------------------------------------

// The attributes one element may carry: the reader compares each with all before it, so
// that tens of thousands of them cost seconds. A lots list uses none.
constexpr int kMaxAttributes = 64;

// Counts the attributes of each start tag in the raw text (an "=" outside quotes) before
// the reader sees the document; what is not well formed is left to the reader.
void checkAttributeCounts(const QString &document)
{
    const qsizetype n = document.size();
    auto skipPast = [&](qsizetype from, QLatin1StringView end) {
        const qsizetype at = document.indexOf(end, from);
        return at < 0 ? n : at + end.size();
    };
    for (qsizetype i = document.indexOf(u'<'); i >= 0 && i < n; i = document.indexOf(u'<', i)) {
        const QStringView rest = QStringView(document).mid(i);
        if (rest.startsWith(u"<!--")) {
            i = skipPast(i + 4, QLatin1StringView("-->"));
        } else if (rest.startsWith(u"<![CDATA[")) {
            i = skipPast(i + 9, QLatin1StringView("]]>"));
        } else if (rest.startsWith(u"<?")) {
            i = skipPast(i + 2, QLatin1StringView("?>"));
        } else {
            int attributes = 0;
            QChar quote;
            for (++i; i < n; ++i) {
                const QChar c = document[i];
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'=') {
                    if (++attributes > kMaxAttributes)
                        throw LotsListError(QStringLiteral("La lista de lotes tiene un elemento con más "
                                                           "de %1 atributos.")
                                                .arg(kMaxAttributes));
                } else if (c == u'>' || c == u'<') {
                    break;
                }
            }
        }
    }
}

class Parser {
public:
    explicit Parser(const QString &document) : m_reader(document) {}

    TXMLLotesArtsType parse()
    {
        TXMLLotesArtsType root;
        if (!nextElement())
            fail();   // no root element: the reader's error says why
        if (m_reader.qualifiedName() != u"LotesArts")
            throw LotsListError(QStringLiteral("La lista de lotes no es un documento LotesArts "
                                               "(su elemento raíz es %1).")
                                    .arg(quoted(m_reader.qualifiedName().toString())));
        bool lotesSeen = false;
        while (nextChild()) {
            if (m_reader.qualifiedName() == u"Lotes" && !lotesSeen) {
                lotesSeen = true;
                readLotes(root.lotes());
            } else {
                skipElement();
            }
        }
        // Whatever follows the root: only comments and instructions are well-formed there.
        while (!m_reader.atEnd())
            step();
        if (m_reader.hasError())
            fail();
        return root;
    }

private:
    // The next token, refusing what a lots list may not hold.
    QXmlStreamReader::TokenType step()
    {
        const QXmlStreamReader::TokenType t = m_reader.readNext();
        if (t == QXmlStreamReader::DTD)
            throw LotsListError(QStringLiteral("La lista de lotes no admite declaraciones DOCTYPE "
                                               "ni entidades."));
        if (t == QXmlStreamReader::EntityReference)
            throw LotsListError(QStringLiteral("La lista de lotes contiene la referencia a la "
                                               "entidad %1, que no se admite.")
                                    .arg(quoted(m_reader.name().toString())));
        if (t == QXmlStreamReader::Invalid)
            fail();
        return t;
    }

    // Before the root: the first start element; false at the end of the document.
    bool nextElement()
    {
        while (!m_reader.atEnd()) {
            if (step() == QXmlStreamReader::StartElement)
                return true;
        }
        return false;
    }

    // Inside an element: the next child element (true) or the element's end (false). Text
    // other than white space is refused when `textAllowed` is false.
    bool nextChild(bool textAllowed = true, const QString &where = {})
    {
        for (;;) {
            switch (step()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!textAllowed && !m_reader.isWhitespace())
                    throw LotsListError(QStringLiteral("La lista de lotes tiene texto dentro del "
                                                       "elemento %1.")
                                            .arg(where));
                break;
            default:
                break;
            }
        }
    }

    void skipElement()
    {
        int depth = 1;
        while (depth > 0) {
            const auto t = step();
            if (t == QXmlStreamReader::StartElement)
                ++depth;
            else if (t == QXmlStreamReader::EndElement)
                --depth;
        }
    }

    void readLotes(TXMLLotesType &lotes)
    {
        while (nextChild(false, QStringLiteral("Lotes"))) {
            if (m_reader.qualifiedName() != u"Lote")
                throw LotsListError(QStringLiteral("La lista de lotes contiene el elemento %1 "
                                                   "dentro de Lotes; sólo se admiten elementos "
                                                   "Lote.")
                                        .arg(quoted(m_reader.qualifiedName().toString())));
            readLote(lotes.Add());
        }
    }

    void readLote(TXMLLoteType &lote)
    {
        bool seen[TXMLLoteType::FieldCount] = {};
        while (nextChild()) {
            int field = 0;
            while (field < TXMLLoteType::FieldCount &&
                   m_reader.qualifiedName() != TXMLLoteType::fieldName(TXMLLoteType::Field(field)))
                ++field;
            if (field == TXMLLoteType::FieldCount || seen[field]) {
                skipElement();   // other children, and repeats: the first of a name counts
                continue;
            }
            seen[field] = true;
            readProperty(lote, TXMLLoteType::Field(field));
        }
    }

    // The text of a property element: its character data (CDATA included) concatenated;
    // an element child marks it as holding elements.
    void readProperty(TXMLLoteType &lote, TXMLLoteType::Field field)
    {
        QString text;
        bool holdsElements = false;
        for (;;) {
            const auto t = step();
            if (t == QXmlStreamReader::Characters) {
                text += m_reader.text();
            } else if (t == QXmlStreamReader::StartElement) {
                holdsElements = true;
                skipElement();
            } else if (t == QXmlStreamReader::EndElement) {
                break;
            }
        }
        if (holdsElements)
            lote.setHoldsElements(field);
        else
            lote.setText(field, text);
    }

    [[noreturn]] void fail()
    {
        const QString where = QStringLiteral("línea %1, columna %2")
                                  .arg(m_reader.lineNumber())
                                  .arg(m_reader.columnNumber());
        if (m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            throw LotsListError(QStringLiteral("La lista de lotes está incompleta: el documento "
                                               "XML termina antes de tiempo (%1).")
                                    .arg(where),
                                m_reader.errorString());
        throw LotsListError(QStringLiteral("La lista de lotes no es un documento XML bien formado "
                                           "(%1).")
                                .arg(where),
                            m_reader.errorString());
    }

    QXmlStreamReader m_reader;
};

} // namespace

// ---- TXMLLoteType ------------------------------------------------------------------------

QString TXMLLoteType::fieldName(Field field)
{
    static const QString names[FieldCount] = {
        QStringLiteral("AppId"),     QStringLiteral("ArticuloId"),
        QStringLiteral("Conteo"),    QStringLiteral("Resp"),
        QStringLiteral("Loc"),       QStringLiteral("LoteSerie"),
        QStringLiteral("FechaCaducidad"), QStringLiteral("UnidadesPorLote"),
    };
    return names[field];
}

QString TXMLLoteType::text(Field field) const
{
    const Child &child = m_children[field];
    if (child.holdsElements)
        throw LotsListError(QStringLiteral("El elemento %1 del %2 contiene elementos en lugar de "
                                           "texto.")
                                .arg(fieldName(field), entryName(m_index)));
    return child.text;
}

void TXMLLoteType::setText(Field field, QString value)
{
    m_children[field] = {std::move(value), false};
}

void TXMLLoteType::setHoldsElements(Field field)
{
    m_children[field] = {QString(), true};
}

int TXMLLoteType::integer(Field field) const
{
    const QString value = text(field);
    int start = value.startsWith(u'-') || value.startsWith(u'+') ? 1 : 0;
    bool plain = value.size() > start && value.size() - start <= 10;
    for (qsizetype k = start; k < value.size() && plain; ++k)
        plain = value[k] >= u'0' && value[k] <= u'9';
    bool ok = false;
    const qlonglong n = plain ? value.toLongLong(&ok) : 0;
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw LotsListError(QStringLiteral("El valor %1 de %2 en el %3 no es un número entero.")
                                .arg(quoted(value), fieldName(field), entryName(m_index)));
    return int(n);
}

text::Decimal TXMLLoteType::unidadesPorLoteValue() const
{
    const QString value = text(UnidadesPorLote);
    const std::optional<text::Decimal> n = text::parseDecimal(value, u'.');
    if (!n)
        throw LotsListError(QStringLiteral("El valor %1 de UnidadesPorLote en el %2 no es un número "
                                           "(se escribe con \".\" como separador decimal).")
                                .arg(quoted(value), entryName(m_index)));
    return *n;
}

std::optional<QDate> TXMLLoteType::fechaCaducidadValue() const
{
    const QString value = text(FechaCaducidad);
    if (value.isEmpty())
        return std::nullopt;
    const std::optional<QDate> d = text::parseDate(value);
    if (!d)
        throw LotsListError(QStringLiteral("El valor %1 de FechaCaducidad en el %2 no es una fecha "
                                           "dd/mm/aaaa.")
                                .arg(quoted(value), entryName(m_index)));
    return d;
}

TXMLLoteType &TXMLLotesType::Add()
{
    m_items.emplace_back(int(m_items.size()));
    return m_items.back();
}

// ---- The decoding ------------------------------------------------------------------------

QString descifraBase64(const QString &Str)
{
    // A text well beyond the base64 size of the largest list is refused before decoding.
    if (Str.size() > (kMaxLotsListBytes / 3 + 1) * 4 * 2)
        tooLarge();
    const std::optional<QByteArray> bytes = text::fromBase64(QStringView(Str),
                                                             text::Base64Spacing::LineBreaks);
    if (!bytes)
        throw LotsListError(QStringLiteral("La lista de lotes no es un texto base64 válido."));
    if (bytes->size() > kMaxLotsListBytes)
        tooLarge();
    return QString::fromLatin1(*bytes);
}

QString PalabrasAcentos(const QString &Cadena)
{
    QString result = Cadena;
    if (!result.contains(u'['))
        return result;
    for (const Replacement &r : tokenTable())
        result.replace(r.token, r.replacement, Qt::CaseSensitive);
    return result;
}

QString ReemplazaSimbolos(const QString &Cadena)
{
    QString result = Cadena;
    result.replace(QStringLiteral("XXPORCENTAJEXX"), QStringLiteral("%"), Qt::CaseInsensitive);
    result.replace(QStringLiteral("XXIGUALXX"), QStringLiteral("="), Qt::CaseInsensitive);
    return result;
}

QString decodeUtf8OrCp1252(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        char32_t code = 0;
        const int length = utf8Sequence(p + i, n - i, code);
        if (length == 0) {
            out.append(QChar(text::cp1252ToUnicode(p[i])));
            ++i;
        } else {
            out.append(QChar::fromUcs4(code));
            i += length;
        }
    }
    return out;
}

TXMLLotesArtsType GetLotesArts(const QString &Doc)
{
    if (Doc.size() > kMaxLotsListBytes)
        tooLarge();
    const QString document = decodeUtf8OrCp1252(bytesOf(Doc));
    if (document.trimmed().isEmpty())
        throw LotsListError(QStringLiteral("La lista de lotes está vacía."));
    checkAttributeCounts(document);
    return Parser(document).parse();
}

TXMLLotesArtsType decodeLotsList(const QString &xmlLotes)
{
    return GetLotesArts(ReemplazaSimbolos(PalabrasAcentos(descifraBase64(xmlLotes))));
}

QString encodeLotsList(const QString &document)
{
    QString text = document;
    text.replace(u'%', QStringLiteral("XXPORCENTAJEXX"));
    text.replace(u'=', QStringLiteral("XXIGUALXX"));
    return QString::fromLatin1(text::toBase64(text.toUtf8()));
}

} // namespace server
