#pragma once
// The catalogue files of the capture devices and the exports of the count table: the capture
// text of the administration grid's rows, ImportarArticulos.txt and ImportarAlmacenes.txt for
// the Android app, ARTICULOS_PROD.XML for the Pocket PC (from the catalogue and from the
// comparison grid's rows), Claves.txt for the Unitech terminal, the seeding of the count
// table with the articles to count, and the check for characters the XML catalogue cannot
// carry. The rules read through the caller's transaction; the windows ask the questions and
// show the messages.
#include "inventory/scope.h"

#include "db/attachment.h"
#include "db/row.h"
#include "db/transaction.h"
#include "text/numbers.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace inventory {

// Every file of the device exports and the terminal download goes through here: written whole
// (temporary file, then rename). False, with the reason, when it could not be written.
bool writeDeviceFile(const QString &path, const QByteArray &bytes, QString *error);

// Windows-1252 text with CR LF after every line.
QByteArray deviceText(const QStringList &lines);

// "'" and the typographic single quotes (Windows-1252 145 and 146) each become "''".
QString EscapeSqlQuotes(const QString &text);

// --- the administration grid's rows as a capture text -------------------------------------

// One line per count of each row whose value rounded to a whole number (halves to even) is
// above 0: key, count value, count number, location, responsible, "dd/mm/yyyy hh:nn:ss". In
// an open-door inventory counts 2 and 3 take their own capture date and time. The count value
// uses the decimal separator of `numbers`, except "," (the field separator), which becomes ".".
QStringList inventoryExportLines(const std::vector<db::Row> &gridRows, bool openDoor,
                                 const text::NumberFormat &numbers);

// --- Android --------------------------------------------------------------------------------

inline constexpr int kArticlePageSize = 100;
inline const QString kAndroidArticlesFile = QStringLiteral("ImportarArticulos.txt");
inline const QString kAndroidWarehousesFile = QStringLiteral("ImportarAlmacenes.txt");

// The lines of ImportarArticulos.txt: "VALUES" and the tuples of one page of at most 100
// article-and-key rows each, ordered by article and key. `byLine`: only articles of the
// scope's lines.
QStringList androidArticleLines(const db::Transaction &tr, const Scope &scope, bool byLine);

// The one line of ImportarAlmacenes.txt for `user` (the login's user name). `hasBranches`:
// the company has branches besides the head office (the login's branch use, which leaves
// out the goods-in-transit branch); the warehouses then come from the branch catalogues,
// all of them for SYSDBA and users of every branch, else those of the user's branches.
QString androidWarehousesLine(const db::Transaction &tr, const QString &user, bool hasBranches);

// --- Pocket PC ------------------------------------------------------------------------------

inline const QString kPocketPcCatalogueFile = QStringLiteral("ARTICULOS_PROD.XML");

// One row of the comparison grid as the XML takes it.
struct ComparisonExportRow {
    QString key;
    db::Value existence;
};

// The comparison grid's rows (CLAVE_ARTICULO, EXISTENCIA) as the XML takes them, in their order.
std::vector<ComparisonExportRow> comparisonExportRows(const std::vector<db::Row> &gridRows);

// ARTICULOS_PROD.XML of the catalogue: every key of a storable article, ordered by key, with
// its stock in the scope's warehouse at `when`, its tracking flag and the scope's first five
// presentations. `byLine`: only keys with a role whose article is of the scope's lines.
QByteArray catalogueXml(const db::Transaction &tr, const Scope &scope, bool byLine, const QDateTime &when,
                        const text::NumberFormat &numbers);
// ARTICULOS_PROD.XML of the comparison grid's rows, in their order (no SEGUIMIENTO).
// `byLine`: only rows whose key's article is of the scope's lines.
QByteArray comparisonXml(const db::Transaction &tr, const Scope &scope, const std::vector<ComparisonExportRow> &rows,
                         bool byLine, const text::NumberFormat &numbers);

// --- Unitech --------------------------------------------------------------------------------

inline const QString kUnitechKeysFile = QStringLiteral("Claves.txt");

// The keys of storable articles without tracking, ordered by key; `byLine`: of the scope's
// lines only.
QStringList unitechKeys(const db::Transaction &tr, const Scope &scope, bool byLine);

// The names of the scope's lines (the messages of the by-line exports), by name.
QStringList scopeLineNames(const db::Transaction &tr, const Scope &scope);

// --- seeding --------------------------------------------------------------------------------

struct SeedOptions {
    bool onlyWithStock = false;   // skip articles whose stock in the warehouse is 0
    bool byLine = false;          // only articles of the scope's lines
    QDateTime now;                // the capture date and time of the new rows
};
// Adds one count row (count 1 at 0, counts 2 and 3 empty) for every active storable article
// with a line that the scope has no count row of, in `tr` (the caller commits or rolls back).
// Returns the rows added. A second seeding of the scope, even from another workstation at the
// same moment, adds nothing twice: seedings of one scope take their turn on its parameters row.
int seedCountRows(const db::Transaction &tr, const Scope &scope, const SeedOptions &options);

// --- the XML compatibility check ------------------------------------------------------------

struct KeyAndName {
    QString key;
    QString name;
};
// The characters that the Pocket PC's XML catalogue cannot carry.
bool hasXmlIncompatibleCharacter(const QString &text);
// Every article key whose key or article name has one of them, ordered by key.
std::vector<KeyAndName> incompatibleKeys(const db::Transaction &tr);

} // namespace inventory
