#pragma once
// The ERP inventory document: the checks before it (discontinued articles, rows not
// calculated, folio, lots and serials, storable articles), the folio of the ERP's inventory
// series, and the document itself in one transaction: its header in DOCTOS_ARVELO, one row
// per counted article in DOCTOS_ARVELO_DET with the summed result, the lot and serial
// breakdown of tracked articles (DESGLOSE_EN_DISCRETOS_ARVELO, creating ARTICULOS_DISCRETOS
// records where needed), zero rows for storable articles not counted when the scope sends
// them, and the clearing of the line selection. The supervisor check before and the offer to
// reset the scope after a created document belong to the caller.
#include "desktop/inventory/result_calculation.h"

#include "db/row.h"
#include "db/transaction.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace inventory {

namespace document_texts {
inline const QString discontinued = QStringLiteral(
    "Existen artículos con estatus Baja, los artículos son los siguientes: ");
inline const QString uncalculated = QStringLiteral(
    "Existen artículos sin cálculo del Resultado, ejecute nuevamente el calculo antes de continuar.");
inline const QString typeFolio = QStringLiteral("Indique el folio del documento antes de continuar.");
inline const QString serialNotWhole = QStringLiteral(
    "El artículo con número de serie deberá tener un número entero en su existencia: ");
inline const QString serialMismatch = QStringLiteral("No concuerda la existencia con los números de serie: ");
inline const QString lotMismatch = QStringLiteral("No concuerda la existencia con las unidades del lote: ");
inline const QString tracked = QStringLiteral("Con Seguimiento: ");
inline const QString notStorable = QStringLiteral("No Almacenable: ");
inline const QString trackedProblem = QStringLiteral(
    "Existen artículos con seguimiento de número de serie o lote. Verifique sus unidades antes de importar. "
    "No es posible continuar.");
inline const QString notStorableProblem = QStringLiteral(
    "Existen artículos No Almacenables. No es posible crear el documento en el Módulo de Inventarios, todos los "
    "artículos deben ser Almacenables. Eliminelos antes de continuar.");
inline const QString beforeDocument = QStringLiteral(
    "Antes de llevar a cabo este proceso, obtenga los reportes necesarios. ¿Desea continuar?");
inline const QString invalidFolio = QStringLiteral("El folio dado ya existe o es invalido.");
inline const QString nothingToRegister = QStringLiteral("No hay artículos por registrar.");
inline const QString created = QStringLiteral(
    "Se ha creado con exito el documento. %1 articulos con existencia, %2 con existencia cero, un total de %3. "
    "Ahora apliquelo en Inventarios BX.");
inline const QString failed = QStringLiteral("No se pudo generar el Documento en Ventrago. Se cancela la operación.");
inline const QString genDoctoEvent = QStringLiteral("GenDocto");
inline const QString genDoctoDescription = QStringLiteral("Se generó el documento  en Ventrago.");
} // namespace document_texts

// What the document panel shows when the result tab opens.
struct DocumentPanelData {
    bool automaticFolio = false;       // the folio comes from the ERP's series (read-only edit)
    QString warehouseName;
    std::vector<std::pair<int, QString>> warehouses;   // ComboBox1's list, by name
    bool sendToZero = false;           // dbACero: ENVIAR_A_CERO
    bool byLine = false;               // dbPorLinea: POR_LINEA (the lines grid is enabled)
    std::vector<db::Row> lines;        // dsLineasSel: QDARVELO_LINEA_ID, LINEA_ID, NOMBRE, SELECCIONADO
};
// `usesBranches`: the company has branches besides the head office (the warehouse list is
// then the working branch's catalogue; branch 0 stands for the head office).
DocumentPanelData PrepareDocumentPanel(const db::Transaction &tr, const Scope &scope, bool usesBranches);
// The scope's lines with their names (dsLineasSel), by name.
std::vector<db::Row> documentLines(const db::Transaction &tr, const Scope &scope);
// Automatic folio: the branch has a sales-folio row of the inventory series (SISTEMA "IN",
// TIPO_DOCTO "I") whose FOLIO_VENTAS_ID is 1 or more.
bool automaticFolioMode(const db::Transaction &tr, int branchId);

// The document panel's values.
struct DocumentRequest {
    bool automaticFolio = false;
    QString folio;          // EDIT1 as typed (typed mode)
    QDate date;             // DateTimePicker1; the workstation's date when not valid
    QString description;    // Edit2
};

// The folio of series `series` and consecutive `consecutive`: nine characters, the series
// ("" and "@" stand for none) followed by the consecutive zero-padded. Empty when the series
// is longer than 3 characters or the consecutive does not fit.
QString folioFromSeries(const QString &series, qint64 consecutive);
// A typed folio: digits only, as a number zero-padded to 9 digits ("45" -> "000000045");
// empty for anything else.
QString typedFolio(const QString &text);
// The folio the next document of the branch's series will take, without advancing it.
QString peekDocumentFolio(const db::Transaction &tr, int branchId);
// The next folio of the branch's series, advancing the series in `tr` (a rollback leaves it
// as it was). Empty, with the series left alone, when no folio can be made.
QString NextDocumentFolio(const db::Transaction &tr, int branchId);

// The keys of the result rows whose article is discontinued, each after a "\r".
QString FindDiscontinuedArticles(const db::Transaction &tr, const Scope &scope);
// The article's first key (lowest CLAVE_ARTICULO_ID); "" when it has none.
QString FirstArticleKey(const db::Transaction &tr, int articleId);
// The article's SEGUIMIENTO ("N", "S", "L"; "" for no article).
QString ArticleTracking(const db::Transaction &tr, int articleId);

// The check stage of "Crear documento en Ventrago". Its refusals are shown through the
// context's messages; when `showList` is set the caller shows TfmSeguimiento modally with
// `memo` and the row ids of `rowsToDelete` ("Eliminar partidas").
struct DocumentCheck {
    bool passed = false;
    QString folio;                 // automatic mode: the folio the document will take
    QStringList memo;              // Memo1's lines
    QList<int> rowsToDelete;       // ARVELO_ID of count rows whose lots or serials disagree
    bool showList = false;
    QString refusal;               // the message of the check that failed
};
DocumentCheck CheckErpDocument(const ResultContext &context, const DocumentRequest &request);

// GenerateErpDocument: asks first; in open door recalculates (committed on its own; the
// document stops when that does not complete); then writes the document in one transaction
// and shows its closing message. Any failure rolls back the whole document, the series and
// the line selection included.
struct DocumentResult {
    bool created = false;
    QString folio;
    int documentId = 0;
    int withStock = 0;             // rows of counted articles
    int atZero = 0;                // zero rows of articles not counted
};
DocumentResult GenerateErpDocument(const ResultContext &context, const DocumentRequest &request);

// The button after the supervisor check: the checks, the document and its "GenDocto" event.
// `checked` is told the checks' outcome before the document is made: the caller shows the list
// dialog when `showList` is set, and the folio the document will take. True when a document
// was created (the caller then offers the reset); `result`, when given, gets its figures.
bool CreateErpDocument(const ResultContext &context, const DocumentRequest &request,
                       const std::function<void(const DocumentCheck &)> &checked,
                       DocumentResult *result = nullptr);

} // namespace inventory
