#pragma once
// The lots list of the counting app: the serial numbers or lots of one count, sent as the
// text parameter `xmlLotes` of `updateTInvSetRegistrar`. The text "SIN_LOTE" in its place
// means the count has no list; anything else is an XML document
//
//     <LotesArts><Lotes><Lote><AppId>..</AppId><ArticuloId>..</ArticuloId>
//         <Conteo>..</Conteo><Resp>..</Resp><Loc>..</Loc><LoteSerie>..</LoteSerie>
//         <FechaCaducidad>dd/mm/yyyy</FechaCaducidad><UnidadesPorLote>1.5</UnidadesPorLote>
//     </Lote>...</Lotes></LotesArts>
//
// whose accented and special characters, and whose "%" and "=", the app writes as ASCII
// tokens, the whole encoded in base64. `decodeLotsList` undoes that, in this order:
//
//  1. `descifraBase64`: base64 (standard alphabet, "=" padding; CR and LF between the
//     characters are skipped, as the app's MIME encoder breaks lines). Each byte becomes
//     one character of the same code (0xE1 -> U+00E1), not a UTF-8 decoding.
//  2. `PalabrasAcentos`: the 107 tokens of the app's table, in table order, letter case
//     significant. Tokens 1-12 ("[a_ACNT]" ...) give the character itself; the "_ISO"
//     tokens give the two bytes of the character's UTF-8 form, each as the Windows-1252
//     character of that byte ("[n_ACNT_ISO]" -> U+00C3 U+00B1); "[SEPARADOR_ISO]" gives "-".
//  3. `ReemplazaSimbolos`: "XXPORCENTAJEXX" -> "%", then "XXIGUALXX" -> "=", any case.
//  4. `GetLotesArts`: the text parsed as XML and bound to the node classes below.
//
// How the characters come out. After step 3 the text is a byte string in disguise: every
// character is one byte (step 1 gives U+0000-U+00FF; the "_ISO" tokens give Windows-1252
// characters, of which U+20AC, U+2018 ... stand for the bytes 0x80-0x9F). Those bytes are
// read back (U+0000-U+00FF as that byte, any other character as its Windows-1252 byte) and
// decoded by one rule, `decodeUtf8OrCp1252`: every well-formed UTF-8 sequence is that
// character, every other byte is the Windows-1252 character of the byte. So the "_ISO"
// tokens and UTF-8 text sent as it is give their characters, and so do the single bytes
// of tokens 1-12 ("[a_ACNT]" is the byte E1) and Windows-1252 text, all in one document,
// whatever its declaration says: a lone byte E1 in a document declared UTF-8 is "á", not a
// parse error. The encoding of the XML declaration is not consulted.
//
// Safety: the decoded list is at most kMaxLotsListBytes bytes; a DOCTYPE (and with it any
// DTD or entity declaration) is refused, and so is any entity reference other than the
// five predefined ones (character references "&#...;" are fine). Every failure of the
// decoding and of the getters throws LotsListError with a Spanish message.
//
// The binding reads the document as the server needs it: the root must be `LotesArts`; its
// first `Lotes` child holds the entries (no `Lotes`: no entries); every element child of
// `Lotes` must be a `Lote`; within a `Lote` the child elements are found by name (the first
// of each name; order, other children and attributes do not matter), a missing one reads as
// the empty text, and one that holds elements fails when its property is read.
//
// The registrar keeps the list for the call (the data module's `xmlLotes`) and walks it:
//
//     if (!server::isSinLote(varXmlLotes)) {
//         xmlLotes = server::decodeLotsList(varXmlLotes);
//         for (const server::TXMLLoteType &lote : xmlLotes.Get_Lotes())
//             ... lote.Get_LoteSerie(), lote.unidadesPorLoteValue(), ...
//     }
//
// (not `for (... : decodeLotsList(x).Get_Lotes())`: the list would be gone before the walk).
#include "text/decimal.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringView>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace server {

// True for the text "SIN_LOTE" that stands for "no list" (letter case counts, no blanks).
inline bool isSinLote(QStringView xmlLotes) { return xmlLotes == u"SIN_LOTE"; }

// The largest decoded list accepted, in bytes (the base64 text is about 4/3 of it).
inline constexpr qsizetype kMaxLotsListBytes = 1024 * 1024;

// A lots list that cannot be read: bad base64, too large, not well-formed XML, a DOCTYPE or
// entity, a document that is not a lots list, a property that holds elements, a value of
// a typed getter that cannot be read. `message()` is the Spanish text for the answer;
// `what()` is the same in UTF-8; `detail()` is the XML parser's own text when it has one.
class LotsListError : public std::runtime_error {
public:
    explicit LotsListError(const QString &message, QString detail = {})
        : std::runtime_error(message.toStdString()), m_message(message),
          m_detail(std::move(detail)) {}
    const QString &message() const { return m_message; }
    const QString &detail() const { return m_detail; }

private:
    QString m_message;
    QString m_detail;
};

// One `Lote` of the list: the texts of its child elements.
class TXMLLoteType {
public:
    // The child elements, in the order of the getters.
    enum Field { AppId, ArticuloId, Conteo, Resp, Loc, LoteSerie, FechaCaducidad,
                 UnidadesPorLote, FieldCount };
    static QString fieldName(Field field);

    TXMLLoteType() = default;
    // `index` is the entry's 0-based position, used in messages.
    explicit TXMLLoteType(int index) : m_index(index) {}

    // The text of the child element of that name; empty when there is none. A child that
    // holds elements throws LotsListError.
    QString Get_AppId() const { return text(AppId); }
    QString Get_ArticuloId() const { return text(ArticuloId); }
    QString Get_Conteo() const { return text(Conteo); }
    QString Get_Resp() const { return text(Resp); }
    QString Get_Loc() const { return text(Loc); }
    QString Get_LoteSerie() const { return text(LoteSerie); }
    QString Get_FechaCaducidad() const { return text(FechaCaducidad); }
    QString Get_UnidadesPorLote() const { return text(UnidadesPorLote); }
    QString text(Field field) const;

    // Typed readings for the registration. Each throws LotsListError naming the entry, the
    // field and the value when the text cannot be read.
    // `AppId` / `ArticuloId`: optional sign and decimal digits within 32 bits.
    int appIdValue() const { return integer(AppId); }
    int articuloIdValue() const { return integer(ArticuloId); }
    // `UnidadesPorLote`: a decimal number with "." (text::parseDecimal); empty is refused.
    text::Decimal unidadesPorLoteValue() const;
    // `FechaCaducidad`: "dd/mm/yyyy"; nothing when the text is empty.
    std::optional<QDate> fechaCaducidadValue() const;

    // Used by the parser and by whoever builds a list.
    void setText(Field field, QString value);
    void setHoldsElements(Field field);
    int index() const { return m_index; }

private:
    int integer(Field field) const;

    struct Child {
        QString text;
        bool holdsElements = false;
    };
    Child m_children[FieldCount];
    int m_index = 0;
};

// `Lotes`: the `Lote` entries in document order.
class TXMLLotesType {
public:
    int Count() const { return int(m_items.size()); }
    // The entry at a 0-based index; out of range throws std::out_of_range.
    const TXMLLoteType &Get_Lote(int Index) const { return m_items.at(size_t(Index)); }
    const std::vector<TXMLLoteType> &items() const { return m_items; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    TXMLLoteType &Add();   // appends an empty entry

private:
    std::vector<TXMLLoteType> m_items;
};

// The root `LotesArts`.
class TXMLLotesArtsType {
public:
    const TXMLLotesType &Get_Lotes() const { return m_lotes; }
    TXMLLotesType &lotes() { return m_lotes; }

private:
    TXMLLotesType m_lotes;
};

// Step 1: the base64 text as one character per decoded byte. Bad base64 and a list larger
// than kMaxLotsListBytes throw LotsListError.
QString descifraBase64(const QString &Str);
// Step 2: every token of the table replaced, in table order, letter case significant.
QString PalabrasAcentos(const QString &Cadena);
// Step 3: "XXPORCENTAJEXX" -> "%", then "XXIGUALXX" -> "=", letter case ignored.
QString ReemplazaSimbolos(const QString &Cadena);
// The characters of the document after steps 1-3 (see above): each UTF-8 sequence its
// character, each other byte its Windows-1252 character.
QString decodeUtf8OrCp1252(QByteArrayView bytes);
// Step 4: the document parsed and bound. `Doc` is the text after steps 1-3, each character
// one byte as described above. Throws LotsListError.
TXMLLotesArtsType GetLotesArts(const QString &Doc);

// Steps 1-4 for a parameter that is not "SIN_LOTE".
TXMLLotesArtsType decodeLotsList(const QString &xmlLotes);

// The other way, for the tests and tools that play the app: the document text with every
// "%" and "=" written as its symbol token, as UTF-8, in base64.
QString encodeLotsList(const QString &document);

} // namespace server
