#pragma once
// The comparison of a count (or the calculated result) of a scope with the ERP's theoretical
// stock: the fourteen inputs of QDARVELO_CONTEOS_VS_TEORICOS and its totals procedure from the
// tab's choices, the grid query (location prefix bound as a parameter), the rating of the rows
// by the ABC tolerances of the scope, and the interval and article of the movements dialog.
#include "inventory/scope.h"

#include "db/db.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace inventory {

// The article filter of "Activar filtro de artículos:".
enum class ArticleFilter { Line, Group, SelectedLines, Location };

// What the tab's controls say, read by the window.
struct ComparisonChoices {
    QString countText;               // "Conteo 1".."Conteo 3", "Resultado", or typed text
    bool available = false;          // "Disponibles" (else "Existencia")
    QDateTime cutOff;                // "Fecha de corte:"
    bool filterOn = false;
    ArticleFilter filter = ArticleFilter::Line;
    std::optional<int> lineId;       // the line drop-down
    std::optional<int> groupId;      // the group drop-down
    QString location;                // "Localización Vtg" text
    QString abcText = QStringLiteral("Todos");
    bool onlyDifferences = false;
    bool onlyRegistered = true;
    QString costing;                 // the costing combo's text
    int priceListId = 0;             // PRECIO_EMPRESA_ID of the chosen list, 0 when none
    bool taxIncluded = false;
    bool orderByName = true;         // "Línea y nombre" (else "Línea y clave")
};

namespace comparison_texts {
inline const QString lastCost = QStringLiteral("Ultimo costo");
inline const QString priceList = QStringLiteral("Lista de precios");
inline const QString noLocation =
    QStringLiteral("Ingrese un prefijo o nombre de localización a filtrar para continuar");
inline const QString noPriceList = QStringLiteral("Indique precio de lista para continuar");
inline const QString multipleLocations = QStringLiteral(
    "Verifique que todos los artículos tengan la misma localización ventrago del almacén seleccionado.");
inline const QString zeroTolerance = QStringLiteral(" Alguna de las tolerancias de las clasificaciones es cero.");
QString unclassified(int rows);
} // namespace comparison_texts

// "1", "2", "3", "R", or empty for another text.
QString countSelector(const QString &countText);
// The fourteen inputs, by name, in the procedures' order.
db::Params comparisonParameters(const ComparisonChoices &choices, const Scope &scope);
// The check before a comparison: the message of a refused choice, empty when it may run.
QString comparisonRefusal(const ComparisonChoices &choices);

// The grid rows of one comparison and its inputs.
struct ComparisonResult {
    std::vector<db::Row> rows;
    db::Params params;               // what the print reuses
};
ComparisonResult runComparison(const db::Transaction &tr, const ComparisonChoices &choices, const Scope &scope);
// The totals row of QDARVELO_CONTEOS_VS_TEORICOS_T for a comparison's inputs. Read when they
// are printed, not with the grid: the procedure goes through every compared article again.
db::Row comparisonTotals(const db::Transaction &tr, const db::Params &params);
// The grid with the selector "X" (the tab before any comparison).
std::vector<db::Row> openEmptyComparison(const db::Transaction &tr, db::Params last, const Scope &scope);

// Tolerances of the scope's ABC classes (absolute values; 0 without a parameters row).
struct Tolerances {
    double a = 0, b = 0, c = 0;
};
Tolerances readTolerances(const db::Transaction &tr, const Scope &scope);
QString tolerancesText(const Tolerances &t);

// One compared row as the rating reads it.
struct RatedRow {
    double count = 0;        // CONTEO (0 when null)
    double stock = 0;        // EXISTENCIA
    double difference = 0;   // DIF
    QString abc;             // ABC of the article's key; empty when none
};
// 100 x the agreement of a count with its theoretical stock.
double agreement(double count, double stock);

struct Rating {
    int rows = 0;
    int positives = 0;
    int negatives = 0;
    int absolutes = 0;
    int outOfTolerance = 0;
    int unclassified = 0;
    double precision = 0;
    QString comment;
};
Rating rateComparison(const std::vector<RatedRow> &rows, const Tolerances &t);
// The grid rows as the rating reads them (the grid carries each row's class as ABC).
std::vector<RatedRow> ratedRows(const std::vector<db::Row> &rows);

// The tab's lists: lines and groups of lines by name (id, NOMBRE); the price lists of the
// branch's catalogue (every list for SYSDBA, a catalogue of kind 'T' or a branch without one).
std::vector<db::Row> lineCatalogue(const db::Transaction &tr);
std::vector<db::Row> groupCatalogue(const db::Transaction &tr);
std::vector<db::Row> comparisonPriceLists(const db::Transaction &tr, int branchId, bool sysdba);
// FECHA_HORA of the scope's first event `name`, if any.
std::optional<QDateTime> eventTime(const db::Transaction &tr, const Scope &scope, const QString &name);

// The movements dialog's interval: the scope's start and its last closed count (the zero
// date-time, 30/12/1899, when none is closed).
struct MovementsInterval {
    QDateTime start;
    QDateTime end;
};
MovementsInterval movementsInterval(const db::Transaction &tr, const Scope &scope);
// The movements of an article in a warehouse between two moments (AUXILIAR_ARTALM with its
// documents): FOLIO, NOMBRE_CONCEP, SALIDAS, ENTRADAS, FECHA_HORA_CREACION.
std::vector<db::Row> articleMovements(const db::Transaction &tr, int article, int warehouse, const QDateTime &start,
                                      const QDateTime &end);

} // namespace inventory
