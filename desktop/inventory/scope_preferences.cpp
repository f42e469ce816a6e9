#include "desktop/inventory/scope_preferences.h"

#include "inventory/scope_parameters.h"

#include "db/in_transaction.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"

#include <type_traits>

namespace inventory {

namespace {


db::Value textOrNull(const QString &text)
{
    return text.isEmpty() ? db::Value() : db::Value(text);
}

db::Value flagValue(const PreferencesRow &row, const QString &column)
{
    return textOrNull(row.flags.value(column).trimmed());
}

} // namespace

namespace preferences_texts {
QString notAQuantityColumn(const QString &column)
{
    return QStringLiteral("El dato particular \"%1\" no es un campo numérico de los artículos "
                          "(LIBRES_ARTICULOS).").arg(column);
}
} // namespace preferences_texts

const QStringList &editedFlagColumns()
{
    static const QStringList columns{
        QStringLiteral("PASSHABILITADO"), QStringLiteral("SCONTEO1"), QStringLiteral("SCONTEO2"),
        QStringLiteral("SCONTEO3"), QStringLiteral("SGENINV"), QStringLiteral("MODOREPORTEADOR"),
        QStringLiteral("INICIALIZAR"), QStringLiteral("EDITARCONTEOS"), QStringLiteral("POR_LINEA"),
        QStringLiteral("ENVIAR_A_CERO"), QStringLiteral("DISCRETOS"), QStringLiteral("CONTEO_QR"),
        QStringLiteral("ALERTA_APP"), QStringLiteral("SONIDO_ALERTA_APP")};
    return columns;
}

PreferencesRow newPreferencesRow(const Scope &scope)
{
    PreferencesRow row;
    row.scope = scope;
    for (const QString &c : editedFlagColumns())
        row.flags[c] = QString();
    row.flags[QStringLiteral("POR_LINEA")] = text::flag(false);
    row.flags[QStringLiteral("ENVIAR_A_CERO")] = text::flag(false);
    return row;
}

bool secondsKeyAccepted(QChar typed, int currentLength)
{
    if (typed == QChar(8) || typed == QChar(127))
        return true;
    return typed >= u'0' && typed <= u'9' && currentLength < 3;
}

ScopePreferences::ScopePreferences(db::Attachment company) : m_company(std::move(company)) {}

std::vector<BranchEntry> ScopePreferences::branches(const QString &user, bool usesBranches) const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        const QString everyBranch = QStringLiteral(
            "SELECT SUCURSAL_ID, NOMBRE FROM SUCURSALES WHERE TIPO_ELEMENTO = 'S' AND ACTIVA ORDER BY NOMBRE");
        std::vector<db::Row> rows;
        if (user.trimmed().toUpper() == u"SYSDBA" || !usesBranches) {
            rows = tr.query(everyBranch);
        } else {
            const db::Params who{{QStringLiteral("USUARIO"), user.trimmed().toUpper()}};
            const db::Row kind = tr.queryOne(
                QStringLiteral("SELECT TIPO_SEL_ELEMS FROM USUARIOS_SUCURSALES WHERE UPPER(USUARIO) = :USUARIO"), who);
            if (kind.isValid() && kind[0].toString().trimmed() == u"T")
                rows = tr.query(everyBranch);
            else
                rows = tr.query(QStringLiteral(
                    "SELECT S.SUCURSAL_ID, S.NOMBRE FROM USUARIOS_SUCURSALES US "
                    "JOIN USUARIOS_SUCURSALES_DET D ON D.USUARIO_SUCURSAL_ID = US.USUARIO_SUCURSAL_ID "
                    "JOIN SUCURSALES S ON S.SUCURSAL_ID = D.SUCURSAL_ID "
                    "WHERE UPPER(US.USUARIO) = :USUARIO AND S.TIPO_ELEMENTO = 'S' AND S.ACTIVA "
                    "ORDER BY S.NOMBRE"), who);
        }
        std::vector<BranchEntry> out;
        for (const db::Row &r : rows)
            out.push_back({r[0].toInt(), r[1].toString().trimmed()});
        return out;
    });
}

std::vector<WarehouseEntry> ScopePreferences::warehouses(bool usesBranches, int branchId) const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        std::vector<db::Row> rows;
        if (!usesBranches)
            rows = tr.query(QStringLiteral("SELECT ALMACEN_ID, NOMBRE FROM ALMACENES ORDER BY NOMBRE"));
        else
            rows = tr.query(QStringLiteral(
                "SELECT A.ALMACEN_ID, A.NOMBRE FROM SUCURSALES_CATALOGOS C "
                "JOIN SUCURSALES_CATALOGOS_DET D ON D.SUCURSAL_CATALOGO_ID = C.SUCURSAL_CATALOGO_ID "
                "JOIN ALMACENES A ON A.ALMACEN_ID = D.ELEMENTO_ID "
                "WHERE C.SUCURSAL_ID = :SUCURSAL_ID AND C.NOM_TABLA = 'ALMACENES' ORDER BY A.NOMBRE"),
                {{QStringLiteral("SUCURSAL_ID"), branchId}});
        std::vector<WarehouseEntry> out;
        for (const db::Row &r : rows)
            out.push_back({r[0].toInt(), r[1].toString().trimmed()});
        return out;
    });
}

int ScopePreferences::headOfficeBranchId() const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        const db::Row r = tr.queryOne(
            QStringLiteral("SELECT FIRST 1 SUCURSAL_ID FROM SUCURSALES WHERE ES_MATRIZ ORDER BY SUCURSAL_ID"));
        return r.isValid() ? r[0].toInt() : 0;
    });
}

QString ScopePreferences::branchName(int branchId) const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        const db::Row r = tr.queryOne(QStringLiteral("SELECT NOMBRE FROM SUCURSALES WHERE SUCURSAL_ID = :ID"),
                                      {{QStringLiteral("ID"), branchId}});
        return r.isValid() ? r[0].toString().trimmed() : QString();
    });
}

std::optional<PreferencesRow> ScopePreferences::read(const Scope &scope) const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) -> std::optional<PreferencesRow> {
        const ScopeParametersRow stored = ScopeParametersRow::read(tr, scope);
        if (!stored.exists())
            return std::nullopt;
        const db::Row &r = stored.row();
        PreferencesRow row;
        row.scope = scope;
        row.parameterId = r["PARAMETRO_ID"].toInt();
        // A column the company's metadata does not have yet reads as null.
        for (const QString &c : editedFlagColumns())
            row.flags[c] = r.has(c) ? stored.flag(c) : QString();
        row.password = stored.text(QStringLiteral("PASS"));
        row.toleranceA = r["TOLERANCIA_A"].toDouble();
        row.toleranceB = r["TOLERANCIA_B"].toDouble();
        row.toleranceC = r["TOLERANCIA_C"].toDouble();
        if (r.has(QStringLiteral("TIEMPO_ALERTA_APP")) && !r["TIEMPO_ALERTA_APP"].isNull())
            row.alertSeconds = r["TIEMPO_ALERTA_APP"].toInt();
        if (!r["LINEA_ARTICULO_ID"].isNull()) {
            row.lineId = r["LINEA_ARTICULO_ID"].toInt();
            const db::Row line = tr.queryOne(
                QStringLiteral("SELECT NOMBRE FROM LINEAS_ARTICULOS WHERE LINEA_ARTICULO_ID = :ID"),
                {{QStringLiteral("ID"), *row.lineId}});
            row.lineName = line.isValid() ? line[0].toString().trimmed() : QString();
        }
        return row;
    });
}

int ScopePreferences::save(const PreferencesRow &row) const
{
    if (row.alertSeconds && (*row.alertSeconds < 0 || *row.alertSeconds > 999))
        throw db::Error(QStringLiteral("Los segundos de la duración de la alerta van de 0 a 999."),
                        db::ErrorKind::Other);
    db::Params values = scopeParams(row.scope);
    QStringList assignments;
    for (const QString &c : editedFlagColumns()) {
        values.push_back({c, flagValue(row, c)});
        assignments << c + QStringLiteral(" = :") + c;
    }
    values.push_back({QStringLiteral("PASS"), textOrNull(row.password)});
    values.push_back({QStringLiteral("TOLERANCIA_A"), row.toleranceA});
    values.push_back({QStringLiteral("TOLERANCIA_B"), row.toleranceB});
    values.push_back({QStringLiteral("TOLERANCIA_C"), row.toleranceC});
    values.push_back({QStringLiteral("TIEMPO_ALERTA_APP"),
                      row.alertSeconds ? db::Value(*row.alertSeconds) : db::Value()});
    assignments << QStringLiteral("PASS = :PASS") << QStringLiteral("TOLERANCIA_A = :TOLERANCIA_A")
                << QStringLiteral("TOLERANCIA_B = :TOLERANCIA_B") << QStringLiteral("TOLERANCIA_C = :TOLERANCIA_C")
                << QStringLiteral("TIEMPO_ALERTA_APP = :TIEMPO_ALERTA_APP");

    for (int attempt = 0;; ++attempt) {
        try {
            return db::inTransaction(m_company, [&](db::Transaction &tr) {
                const db::Row existing = tr.queryOne(
                    QStringLiteral("SELECT PARAMETRO_ID FROM QDARVELO_PARAMETROS "
                                   "WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                    scopeParams(row.scope));
                if (existing.isValid()) {
                    // Only what the dialog edits: a count closed meanwhile stays closed.
                    db::Params params = values;
                    params.push_back({QStringLiteral("PARAMETRO_ID"), existing[0]});
                    tr.execute(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET ") +
                                   assignments.join(QStringLiteral(", ")) +
                                   QStringLiteral(" WHERE PARAMETRO_ID = :PARAMETRO_ID AND ALMACEN_ID = :ALMACEN_ID "
                                                  "AND SUCURSAL_ID = :SUCURSAL_ID"),
                               params);
                    return existing[0].toInt();
                }
                const int id = tr.queryOne(QStringLiteral(
                    "SELECT COALESCE(MAX(PARAMETRO_ID), 0) + 1 FROM QDARVELO_PARAMETROS"))[0].toInt();
                db::Params params = values;
                params.push_back({QStringLiteral("PARAMETRO_ID"), id});
                QStringList columns{QStringLiteral("PARAMETRO_ID"), QStringLiteral("ALMACEN_ID"),
                                    QStringLiteral("SUCURSAL_ID")};
                for (const QString &c : editedFlagColumns())
                    columns << c;
                columns << QStringLiteral("PASS") << QStringLiteral("TOLERANCIA_A") << QStringLiteral("TOLERANCIA_B")
                        << QStringLiteral("TOLERANCIA_C") << QStringLiteral("TIEMPO_ALERTA_APP");
                QStringList placeholders;
                for (const QString &c : columns)
                    placeholders << u':' + c;
                tr.execute(QStringLiteral("INSERT INTO QDARVELO_PARAMETROS (") + columns.join(QStringLiteral(", ")) +
                               QStringLiteral(", CONTEO1_CERRADO, CONTEO2_CERRADO, CONTEO3_CERRADO) VALUES (") +
                               placeholders.join(QStringLiteral(", ")) + QStringLiteral(", 'N', 'N', 'N')"),
                           params);
                return id;
            });
        } catch (const db::Error &e) {
            if (!db::isUniqueViolation(e) || attempt >= 2)
                throw;
        }
    }
}

std::vector<db::Row> ScopePreferences::lineCatalogue() const
{
    return ScopeLines(m_company, {}).catalogue();
}

std::vector<db::Row> ScopePreferences::lines(const Scope &scope) const
{
    return ScopeLines(m_company, scope).lines();
}

int ScopePreferences::linesFooter(const Scope &scope) const
{
    return ScopeLines(m_company, scope).footer();
}

QString ScopePreferences::addLine(const Scope &scope, std::optional<int> lineId) const
{
    if (!lineId)
        return preferences_texts::noLine;
    return ScopeLines(m_company, scope).add(lineId).refusal;
}

void ScopePreferences::deleteLine(const Scope &scope, int qdarveloLineId) const
{
    db::inTransaction(m_company, [&](db::Transaction &tr) {
        db::Params params = scopeParams(scope);
        params.push_back({QStringLiteral("ID"), qdarveloLineId});
        tr.execute(QStringLiteral("DELETE FROM QDARVELO_LINEAS WHERE QDARVELO_LINEA_ID = :ID "
                                  "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                   params);
    });
}

std::vector<db::Row> ScopePreferences::presentations(const Scope &scope) const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        return tr.query(QStringLiteral(
            "SELECT P.PRESENTACION_ID, P.NOMBRE, P.DP_CANTIDAD, P.ROL_CLAVE_ART_ID, R.NOMBRE AS ROL "
            "FROM QDARVELO_PRESENTACIONES P JOIN ROLES_CLAVES_ARTICULOS R ON R.ROL_CLAVE_ART_ID = P.ROL_CLAVE_ART_ID "
            "WHERE P.ALMACEN_ID = :ALMACEN_ID AND P.SUCURSAL_ID = :SUCURSAL_ID ORDER BY P.NOMBRE"),
            scopeParams(scope));
    });
}

std::vector<db::Row> ScopePreferences::keyRoles() const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        return tr.query(QStringLiteral("SELECT ROL_CLAVE_ART_ID, NOMBRE FROM ROLES_CLAVES_ARTICULOS ORDER BY NOMBRE"));
    });
}

QStringList ScopePreferences::quantityColumns() const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        QStringList out;
        for (const db::Row &r : tr.query(QStringLiteral(
                 "SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                 "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                 "WHERE RF.RDB$RELATION_NAME = 'LIBRES_ARTICULOS' AND F.RDB$FIELD_TYPE IN (7, 8, 10, 16, 27) "
                 "AND RF.RDB$FIELD_NAME <> 'ARTICULO_ID' ORDER BY RF.RDB$FIELD_POSITION")))
            out << r[0].toString().trimmed();
        return out;
    });
}

QString ScopePreferences::addPresentation(const Scope &scope, const QString &name, const QString &column,
                                          std::optional<int> roleId) const
{
    const QString trimmedName = name.trimmed();
    const QString wanted = column.trimmed().toUpper();
    if (trimmedName.isEmpty())
        return preferences_texts::noName;
    if (wanted.isEmpty())
        return preferences_texts::noQuantityColumn;
    if (!roleId)
        return preferences_texts::noRole;
    if (!quantityColumns().contains(wanted))
        return preferences_texts::notAQuantityColumn(column.trimmed());
    try {
        db::inTransaction(m_company, [&](db::Transaction &tr) {
            const int id = tr.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_CATALOGO_ID")).execute()[0].toInt();
            db::Params params = scopeParams(scope);
            params.push_back({QStringLiteral("ID"), id});
            params.push_back({QStringLiteral("NOMBRE"), trimmedName});
            params.push_back({QStringLiteral("ROL"), *roleId});
            params.push_back({QStringLiteral("DP"), wanted});
            tr.execute(QStringLiteral("INSERT INTO QDARVELO_PRESENTACIONES (PRESENTACION_ID, NOMBRE, ROL_CLAVE_ART_ID, "
                                      "DP_CANTIDAD, ALMACEN_ID, SUCURSAL_ID) VALUES (:ID, :NOMBRE, :ROL, :DP, "
                                      ":ALMACEN_ID, :SUCURSAL_ID)"),
                       params);
        });
    } catch (const db::Error &e) {
        if (db::isUniqueViolation(e))
            return preferences_texts::presentationRegistered;
        throw;
    }
    return {};
}

void ScopePreferences::deletePresentation(const Scope &scope, int presentationId) const
{
    db::inTransaction(m_company, [&](db::Transaction &tr) {
        db::Params params = scopeParams(scope);
        params.push_back({QStringLiteral("ID"), presentationId});
        tr.execute(QStringLiteral("DELETE FROM QDARVELO_PRESENTACIONES WHERE PRESENTACION_ID = :ID "
                                  "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                   params);
    });
}

} // namespace inventory
