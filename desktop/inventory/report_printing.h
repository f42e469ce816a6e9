#pragma once
// The desk's printed lists: which template each print uses, the rows and report variables it
// is fed with, and the start of the report centre. No windows here: the main window loads the
// template, prepares it and shows the preview or the designer.
#include "inventory/scope.h"

#include "db/attachment.h"
#include "db/row.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

namespace inventory {

namespace report_templates {
inline const QString administration = QStringLiteral("Administracion");
inline const QString unknownKeys = QStringLiteral("Inexistentes");
inline const QString events = QStringLiteral("EventosInv");
inline const QString result = QStringLiteral("Resultado");
inline const QString resultOpenDoor = QStringLiteral("ResultadoPA");
inline const QString comparison = QStringLiteral("Comparativos");
inline const QString notCounted = QStringLiteral("NoContados");
inline const QString articleList = QStringLiteral("ListaArticulos");
inline const QString articleListByLine = QStringLiteral("ListaArticulosLin");
} // namespace report_templates

namespace report_texts {
inline const QString designModeOn =
    QStringLiteral("Ahora puede ejecutar cualquier reporte y podra modificar los formatos de cada uno de ellos.");
inline const QString printCaption = QStringLiteral("Imprimir Visor");
inline const QString designCaption = QStringLiteral("Modificar Rep.");
inline const QString reportCentreMissing =
    QStringLiteral("No se encuentra el archivo Reporteador.exe. No es posible continuar.");
} // namespace report_texts

// The folder "Reportes" beside the program, and a template's file in it.
QString reportsFolder(const QString &programFolder);
QString reportTemplatePath(const QString &programFolder, const QString &templateName);

// The result print: "ResultadoPA" in an open-door inventory (mode "S"), else "Resultado"
// (closed door, or no inventory started).
QString resultTemplateFor(const QString &inventoryMode);
// The articles-considered list: "ListaArticulosLin" when the scope's POR_LINEA is "S".
QString articleListTemplateFor(const QString &porLinea);

using ReportVariables = std::vector<std::pair<QString, QVariant>>;

// What one print gives the report: its template, the rows of its main data set and its
// variables (values, never expressions).
struct ReportRequest {
    QString templateName;
    std::vector<db::Row> rows;
    ReportVariables variables;
    // The data set's fields when there are no rows (a template may name them all the same).
    QStringList columns;
};

// The fields of the grids the main window prints, for a grid without rows.
namespace report_columns {
QStringList administration();
QStringList unknownKeys();
QStringList result();
} // namespace report_columns

// The inputs of a comparison with the theoretical stock, as the comparison tab ran it last
// (the scope's warehouse and branch are added by the queries). Before any comparison the
// article selector is "X" and the procedures give no rows.
struct ComparisonInputs {
    QString count = QStringLiteral("1");
    std::optional<QDateTime> cutOff;
    QString stockKind = QStringLiteral("E");
    QString articles = QStringLiteral("X");
    QString abc;
    QString onlyDifferences = QStringLiteral("N");
    QString onlyCounted = QStringLiteral("S");
    std::optional<int> lineId;
    std::optional<int> groupId;
    QString lastCost = QStringLiteral("S");
    std::optional<int> priceListId;
    QString taxIncluded = QStringLiteral("N");
};

// The queries of the lists printed from the menus and of the comparison print, on the
// company database in read-only transactions of their own.
class ReportQueries {
public:
    ReportQueries(db::Attachment company, Scope scope) : m_company(std::move(company)), m_scope(scope) {}

    // Articles without a count row: in a by-line inventory (`byLine`, the box "Líneas a
    // enviar") those of the scope's lines without a row in the warehouse (any branch);
    // otherwise those without a row in the scope. Ordered by key, then name.
    ReportRequest notCounted(bool byLine) const;
    // The one-row query of the scope's POR_LINEA, the template it chooses and NOMBRE_ALM
    // (with the by-line list also ALMACEN_ID).
    ReportRequest articlesConsidered() const;
    // The scope's events with the warehouse's name as ALMACEN, oldest first.
    ReportRequest inventoryEvents() const;
    // The comparison rows and their totals (the six totals, NOMBRE_ALM and FECHA).
    ReportRequest comparison(const ComparisonInputs &inputs) const;
    // The same with the procedures' 14 arguments as the comparison tab last sent them.
    ReportRequest comparison(const db::Params &params) const;

    QString warehouseName() const;
    // The database server's date as "dd/mm/yyyy".
    QString serverDate() const;

private:
    db::Params comparisonParams(const ComparisonInputs &inputs) const;

    db::Attachment m_company;
    Scope m_scope;
};

// How the report centre is started: the program beside this one, its arguments (the user, an
// empty position, the database) and what goes to its standard input (the password and a line
// break). Nothing when the program is not there.
struct ReportCentreStart {
    QString program;
    QStringList arguments;
    QByteArray standardInput;
};
QString reportCentreProgram(const QString &programFolder);
std::optional<ReportCentreStart> reportCentreStart(const QString &programFolder, const QString &user,
                                                   const QString &password, const QString &databaseName);
// Starts it detached (the desk does not wait); its standard input is a pipe already holding
// the password and closed for writing. False when it could not be started.
bool startReportCentre(const ReportCentreStart &start, qint64 *pid = nullptr);

} // namespace inventory
