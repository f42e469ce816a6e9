#pragma once
// The preferences of one inventory scope: its parameters row in QDARVELO_PARAMETROS (one per
// warehouse and branch), its article lines (QDARVELO_LINEAS) and its presentations
// (QDARVELO_PRESENTACIONES), with the lists the preferences dialog offers (branches,
// warehouses, lines, key roles, the numeric columns of LIBRES_ARTICULOS) and the checks and
// messages of each row. Every write is committed on its own.
#include "desktop/inventory/scope_lines.h"
#include "inventory/scope.h"

#include "db/attachment.h"
#include "db/row.h"
#include "text/flags.h"

#include <QChar>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace inventory {

namespace preferences_texts {
inline const QString noWarehouse = QStringLiteral("Debe configurar al menos un almacén.");
inline const QString noAlertSeconds = QStringLiteral("Debe configurar los segundos de la duración de la alerta.");
inline const QString &lineRegistered = lines_texts::lineRegistered;
inline const QString presentationRegistered = QStringLiteral(
    "Estos datos ya se encuentran registrados en el mismo almacén.");
inline const QString noName = QStringLiteral("Debe indicar un nombre.");
inline const QString noQuantityColumn = QStringLiteral("Debe indicar el dato particular para la cantidad.");
inline const QString noRole = QStringLiteral("Debe indicar el rol del dato particular.");
inline const QString &noLine = lines_texts::noLine;
inline const QString emptyCatalogue = QStringLiteral("VACIO");
inline const QString qrSample = QStringLiteral("#QR,CLAVE_ARTICULO,LOTE,FECHA_CADUCIDAD_DD/MM/YYYY");
// DP_CANTIDAD that names no numeric column of LIBRES_ARTICULOS.
QString notAQuantityColumn(const QString &column);
} // namespace preferences_texts

struct BranchEntry {
    int id = 0;
    QString name;
};

struct WarehouseEntry {
    int id = 0;
    QString name;
};

// The S/N columns of the parameters row that the preferences dialog edits, in the order of
// the dialog.
const QStringList &editedFlagColumns();

// The parameters row of a scope as the dialog edits it. The closed-count flags,
// SINICIALIZAR and LINEA_ARTICULO_ID are not edited here and never written by a save.
struct PreferencesRow {
    Scope scope;
    int parameterId = 0;                  // 0: the scope has no row yet
    QMap<QString, QString> flags;         // editedFlagColumns() -> "S" / "N" / "" (null)
    QString password;                     // PASS, kept as typed (the counting app reads it)
    double toleranceA = 0, toleranceB = 0, toleranceC = 0;
    std::optional<int> alertSeconds;      // TIEMPO_ALERTA_APP, 0..999
    std::optional<int> lineId;            // LINEA_ARTICULO_ID (read only)
    QString lineName;                     // its NOMBRE

    bool isOn(const QString &column) const { return text::isYes(flags.value(column)); }
    void set(const QString &column, bool on) { flags[column] = text::flag(on); }
};

// A new row's defaults: POR_LINEA and ENVIAR_A_CERO "N", the tolerances 0, the rest empty.
PreferencesRow newPreferencesRow(const Scope &scope);

// The seconds edit of the alerts takes backspace and delete always, and a digit only while
// it holds fewer than 3 characters.
bool secondsKeyAccepted(QChar typed, int currentLength);

class ScopePreferences {
public:
    explicit ScopePreferences(db::Attachment company);

    // The branches offered: every active branch for SYSDBA and in a company without branches;
    // otherwise the user's branches (all active ones when the user may use every branch).
    std::vector<BranchEntry> branches(const QString &user, bool usesBranches) const;
    // The warehouses offered: the branch's ALMACENES catalogue, or every warehouse in a
    // company without branches; in order of name.
    std::vector<WarehouseEntry> warehouses(bool usesBranches, int branchId) const;
    int headOfficeBranchId() const;
    QString branchName(int branchId) const;

    // The scope's row, or nothing.
    std::optional<PreferencesRow> read(const Scope &scope) const;
    PreferencesRow readOrNew(const Scope &scope) const { return read(scope).value_or(newPreferencesRow(scope)); }
    // Saves the row of `row.scope`: the edited columns of its existing row, or a new row with
    // the highest PARAMETRO_ID plus 1 (1 for an empty table). Two workstations saving a new
    // scope at once meet the unique rules; the loser saves again as an update. Returns the
    // row's PARAMETRO_ID. Throws db::Error.
    int save(const PreferencesRow &row) const;

    // The ERP's lines: LINEA_ARTICULO_ID, NOMBRE, in order of name.
    std::vector<db::Row> lineCatalogue() const;
    // The scope's lines: QDARVELO_LINEA_ID, LINEA_ID, NOMBRE, NO_ARTICULOS (articles of the
    // line), in order of name.
    std::vector<db::Row> lines(const Scope &scope) const;
    // Articles over all the scope's lines.
    int linesFooter(const Scope &scope) const;
    // "" when added, else the message to show.
    QString addLine(const Scope &scope, std::optional<int> lineId) const;
    void deleteLine(const Scope &scope, int qdarveloLineId) const;

    // The scope's presentations: PRESENTACION_ID, NOMBRE, DP_CANTIDAD, ROL_CLAVE_ART_ID, ROL.
    std::vector<db::Row> presentations(const Scope &scope) const;
    // ROL_CLAVE_ART_ID, NOMBRE of ROLES_CLAVES_ARTICULOS, in order of name.
    std::vector<db::Row> keyRoles() const;
    // The numeric columns of LIBRES_ARTICULOS (its key left out), which DP_CANTIDAD may name.
    QStringList quantityColumns() const;
    // Checks in this order: name, quantity column, role, the column against the table; then
    // inserts. "" when added, else the message to show.
    QString addPresentation(const Scope &scope, const QString &name, const QString &column,
                            std::optional<int> roleId) const;
    void deletePresentation(const Scope &scope, int presentationId) const;

private:
    db::Attachment m_company;
};

} // namespace inventory
