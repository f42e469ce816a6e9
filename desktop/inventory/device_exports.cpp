#include "device_exports.h"

#include "platform/file_write.h"
#include "inventory/scope_parameters.h"

#include "db/error.h"
#include "db/statement.h"
#include "text/cp1252.h"
#include "text/dates.h"
#include "text/flags.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamWriter>

#include <map>

namespace inventory {

namespace {

// The scope's lines, as a condition on an article's LINEA_ARTICULO_ID column.
QString inScopeLines(const QString &lineColumn)
{
    return lineColumn + QStringLiteral(" IN (SELECT Q.LINEA_ID FROM QDARVELO_LINEAS Q "
                                       "WHERE Q.ALMACEN_ID = :ALMACEN_ID AND Q.SUCURSAL_ID = :SUCURSAL_ID)");
}

QString trimmedText(const db::Value &v)
{
    return v.toString().trimmed();
}

// A number as FloatToStr writes it: shortest, no grouping, the separator given.
QString numberText(const db::Value &v, QChar decimal)
{
    if (v.isNull())
        return {};
    const auto &s = v.storage();
    if (std::holds_alternative<db::Decimal>(s) || std::holds_alternative<double>(s) ||
        std::holds_alternative<std::int64_t>(s))
        return text::formatShortest(v.toDouble(), decimal);
    return v.toString().trimmed();
}

} // namespace

bool writeDeviceFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return platform::writeFileWhole(path, bytes, platform::kSharedFileMode, error);
}

QByteArray deviceText(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines) {
        out += text::toCp1252(line);
        out += "\r\n";
    }
    return out;
}

QString EscapeSqlQuotes(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == u'\'' || c == QChar(0x2018) || c == QChar(0x2019))
            out += QStringLiteral("''");
        else
            out += c;
    }
    return out;
}

// --- the administration grid's rows ---------------------------------------------------------

QStringList inventoryExportLines(const std::vector<db::Row> &gridRows, bool openDoor, const text::NumberFormat &numbers)
{
    const QChar decimal = numbers.decimal == u',' ? QChar(u'.') : numbers.decimal;
    static const char *const countColumns[] = {"CONTEO1", "CONTEO2", "CONTEO3"};
    static const char *const dateColumns[] = {"FECHA_CAPTURA", "FECHA_CAPTURA2", "FECHA_CAPTURA3"};
    static const char *const timeColumns[] = {"HORA_CAPTURA", "HORA_CAPTURA2", "HORA_CAPTURA3"};
    QStringList lines;
    for (const db::Row &r : gridRows) {
        for (int n = 0; n < 3; ++n) {
            const db::Value &count = r[countColumns[n]];
            if (count.isNull() || text::roundHalfEven(count.toDouble(), 0) <= 0)
                continue;
            const int stamp = openDoor ? n : 0;
            const QString when = text::formatDate(r[dateColumns[stamp]].toDate()) + u' ' +
                                 text::formatTime(r[timeColumns[stamp]].toTime());
            lines << QStringList{trimmedText(r["CLAVE"]),
                                 text::formatShortest(count.toDouble(), decimal),
                                 QString::number(n + 1),
                                 trimmedText(r["LOCALIZACION"]),
                                 trimmedText(r["RESPONSABLE"]),
                                 when}
                         .join(u',');
        }
    }
    return lines;
}

// --- Android --------------------------------------------------------------------------------

QStringList androidArticleLines(const db::Transaction &tr, const Scope &scope, bool byLine)
{
    const QString sql = QStringLiteral(
        "SELECT A.ARTICULO_ID, A.NOMBRE, C.CLAVE_ARTICULO, R.NOMBRE AS ROL, LA.NOMBRE AS LINEA, "
        "A.UNIDAD_VENTA, G.NOMBRE AS GRUPO, L.ABC, C.CONTENIDO_EMPAQUE, A.SEGUIMIENTO "
        "FROM ARTICULOS A "
        "LEFT JOIN CLAVES_ARTICULOS C ON C.ARTICULO_ID = A.ARTICULO_ID "
        "LEFT JOIN ROLES_CLAVES_ARTICULOS R ON R.ROL_CLAVE_ART_ID = C.ROL_CLAVE_ART_ID "
        "LEFT JOIN LINEAS_ARTICULOS LA ON LA.LINEA_ARTICULO_ID = A.LINEA_ARTICULO_ID "
        "LEFT JOIN GRUPOS_LINEAS G ON G.GRUPO_LINEA_ID = LA.GRUPO_LINEA_ID "
        "LEFT JOIN LIBRES_ARTICULOS L ON L.ARTICULO_ID = A.ARTICULO_ID ") +
                        (byLine ? QStringLiteral("WHERE ") + inScopeLines(QStringLiteral("A.LINEA_ARTICULO_ID")) : QString()) +
                        QStringLiteral(" ORDER BY A.ARTICULO_ID, C.CLAVE_ARTICULO_ID");
    db::Statement st = tr.prepare(sql);
    if (byLine)
        st.setParams(scopeParams(scope));
    st.open();
    QStringList lines;
    QStringList tuples;
    auto quoted = [](const QString &s) { return u'\'' + s + u'\''; };
    auto flush = [&] {
        if (!tuples.isEmpty())
            lines << QStringLiteral("VALUES") + tuples.join(u',');
        tuples.clear();
    };
    while (st.fetch()) {
        const db::Row &r = st.row();
        const db::Value &factor = r["CONTENIDO_EMPAQUE"];
        const QString factorText = factor.isNull() ? QStringLiteral("1") : numberText(factor, u'.');
        const QStringList fields = {
            quoted(QString::number(r["ARTICULO_ID"].toInt64())),
            quoted(EscapeSqlQuotes(trimmedText(r["NOMBRE"]))),
            quoted(EscapeSqlQuotes(trimmedText(r["CLAVE_ARTICULO"]))),
            quoted(EscapeSqlQuotes(trimmedText(r["ROL"]))),
            quoted(EscapeSqlQuotes(trimmedText(r["LINEA"]))),
            quoted(EscapeSqlQuotes(trimmedText(r["UNIDAD_VENTA"]))),
            quoted(EscapeSqlQuotes(trimmedText(r["GRUPO"]))),
            quoted(EscapeSqlQuotes(trimmedText(r["ABC"]))),
            quoted(factorText),
            quoted(EscapeSqlQuotes(trimmedText(r["SEGUIMIENTO"]))),
        };
        tuples << u'(' + fields.join(u',') + u')';
        if (tuples.size() == kArticlePageSize)
            flush();
    }
    st.close();
    flush();
    return lines;
}

QString androidWarehousesLine(const db::Transaction &tr, const QString &user, bool hasBranches)
{
    QString selection = QStringLiteral("T");
    if (user.trimmed().toUpper() != u"SYSDBA") {
        const db::Row r = tr.queryOne(QStringLiteral("SELECT TIPO_SEL_ELEMS FROM USUARIOS_SUCURSALES "
                                                     "WHERE USUARIO = :USUARIO"),
                                      {{QStringLiteral("USUARIO"), user.trimmed()}});
        selection = r.isValid() ? trimmedText(r[0]) : QString();
    }
    // The warehouses of a branch catalogue: all of them ("T") or those listed.
    const QString catalogue = QStringLiteral(
        "FROM ALMACENES W JOIN SUCURSALES S ON S.SUCURSAL_ID = SC.SUCURSAL_ID "
        "WHERE SC.NOM_TABLA = 'ALMACENES' AND (SC.TIPO_SEL_ELEMS = 'T' OR EXISTS (SELECT 1 FROM "
        "SUCURSALES_CATALOGOS_DET D WHERE D.SUCURSAL_CATALOGO_ID = SC.SUCURSAL_CATALOGO_ID "
        "AND D.ELEMENTO_ID = W.ALMACEN_ID)) ");
    QString sql;
    db::Params params;
    if (!hasBranches) {
        sql = QStringLiteral("SELECT W.ALMACEN_ID, W.NOMBRE, S.SUCURSAL_ID, S.NOMBRE AS SUCURSAL "
                             "FROM ALMACENES W CROSS JOIN (SELECT FIRST 1 SUCURSAL_ID, NOMBRE FROM SUCURSALES "
                             "WHERE ES_MATRIZ ORDER BY SUCURSAL_ID) S "
                             "WHERE COALESCE(W.OCULTO, 'N') <> 'S' ORDER BY W.NOMBRE");
    } else if (selection == u"T") {
        sql = QStringLiteral("SELECT W.ALMACEN_ID, W.NOMBRE, S.SUCURSAL_ID, S.NOMBRE AS SUCURSAL "
                             "FROM SUCURSALES_CATALOGOS SC CROSS JOIN ") +
              catalogue.mid(5) + QStringLiteral("ORDER BY S.NOMBRE, W.NOMBRE");
    } else {
        sql = QStringLiteral("SELECT W.ALMACEN_ID, W.NOMBRE, S.SUCURSAL_ID, S.NOMBRE AS SUCURSAL "
                             "FROM SUCURSALES_CATALOGOS SC CROSS JOIN ") +
              catalogue.mid(5) +
              QStringLiteral("AND S.ACTIVA AND COALESCE(W.OCULTO, 'N') <> 'S' AND S.SUCURSAL_ID IN ("
                             "SELECT UD.SUCURSAL_ID FROM USUARIOS_SUCURSALES_DET UD JOIN USUARIOS_SUCURSALES U "
                             "ON U.USUARIO_SUCURSAL_ID = UD.USUARIO_SUCURSAL_ID WHERE U.USUARIO = :USUARIO) "
                             "ORDER BY W.NOMBRE, S.NOMBRE");
        params = {{QStringLiteral("USUARIO"), user.trimmed()}};
    }
    const std::vector<db::Row> rows = tr.query(sql, params);
    if (rows.empty())
        return {};
    QString doc = QStringLiteral("<Almacenes>");
    for (const db::Row &r : rows) {
        const Scope scope{r["ALMACEN_ID"].toInt(), r["SUCURSAL_ID"].toInt()};
        QString door = ReadInventoryMode(tr, scope);
        if (door.isEmpty())
            door = text::flag(false);
        doc += QStringLiteral("<Almacen><Nombre>") + trimmedText(r["NOMBRE"]) + QStringLiteral("</Nombre><ID>") +
               QString::number(scope.warehouseId) + QStringLiteral("</ID><Sucursal>") +
               QString::number(scope.branchId) + QStringLiteral("</Sucursal><SucursalID>") +
               trimmedText(r["SUCURSAL"]) + QStringLiteral("</SucursalID><EsPuertaAbierta>") + door +
               QStringLiteral("</EsPuertaAbierta></Almacen>");
    }
    return doc + QStringLiteral("</Almacenes>");
}

// --- Pocket PC ------------------------------------------------------------------------------

namespace {

// The scope's first five presentations: the key role and the LIBRES_ARTICULOS column of the
// quantity (empty when DP_CANTIDAD names no column of the table).
struct Presentation {
    int role = 0;
    QString quantityColumn;
};

std::vector<Presentation> firstPresentations(const db::Transaction &tr, const Scope &scope)
{
    QSet<QString> freeColumns;
    for (const db::Row &r : tr.query(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                                    "WHERE RDB$RELATION_NAME = 'LIBRES_ARTICULOS'")))
        freeColumns.insert(r[0].toString().trimmed().toUpper());
    std::vector<Presentation> out;
    for (const db::Row &r : tr.query(QStringLiteral("SELECT FIRST 5 ROL_CLAVE_ART_ID, DP_CANTIDAD FROM "
                                                    "QDARVELO_PRESENTACIONES WHERE ALMACEN_ID = :ALMACEN_ID "
                                                    "AND SUCURSAL_ID = :SUCURSAL_ID ORDER BY PRESENTACION_ID"),
                                     scopeParams(scope))) {
        const QString column = r[1].toString().trimmed().toUpper();
        out.push_back({r[0].toInt(), freeColumns.contains(column) ? column : QString()});
    }
    return out;
}

// The presentations' columns of the rows: Cn (the article's key of the role) and Un.
class PresentationValues {
public:
    PresentationValues(const db::Transaction &tr, const Scope &scope) : m_presentations(firstPresentations(tr, scope))
    {
        if (m_presentations.empty())
            return;
        QStringList roles, columns;
        for (const Presentation &p : m_presentations) {
            roles << QString::number(p.role);
            if (!p.quantityColumn.isEmpty() && !columns.contains(p.quantityColumn))
                columns << p.quantityColumn;
        }
        for (const db::Row &r : tr.query(QStringLiteral("SELECT ARTICULO_ID, ROL_CLAVE_ART_ID, CLAVE_ARTICULO FROM "
                                                        "CLAVES_ARTICULOS WHERE ROL_CLAVE_ART_ID IN (") +
                                         roles.join(u',') + QStringLiteral(") ORDER BY CLAVE_ARTICULO_ID DESC"))) {
            // Descending, so the first key of an article and role is the one kept.
            m_keys[{r[0].toInt(), r[1].toInt()}] = trimmedText(r[2]);
        }
        m_columns = columns;
    }

    // The free columns the rows must carry, for a query joining LIBRES_ARTICULOS as L: the
    // table's own column names only.
    QString selectList() const
    {
        QString out;
        for (int i = 0; i < int(m_columns.size()); ++i)
            out += QStringLiteral(", L.\"%1\" AS QD_U%2").arg(m_columns[i]).arg(i);
        return out;
    }

    // The ten attributes C1, U1 ... C5, U5 of an article, from a row of such a query.
    void write(QXmlStreamWriter &xml, const db::Row &row, int articleId, QChar decimal)
    {
        for (int i = 0; i < 5; ++i) {
            QString key, quantity;
            if (i < int(m_presentations.size())) {
                const Presentation &p = m_presentations[size_t(i)];
                auto it = m_keys.find({articleId, p.role});
                if (it != m_keys.end())
                    key = it->second;
                if (row.isValid() && !p.quantityColumn.isEmpty())
                    quantity = numberText(row[QStringLiteral("QD_U%1").arg(m_columns.indexOf(p.quantityColumn))], decimal);
            }
            xml.writeAttribute(QStringLiteral("C%1").arg(i + 1), key);
            xml.writeAttribute(QStringLiteral("U%1").arg(i + 1), quantity);
        }
    }

private:
    std::vector<Presentation> m_presentations;
    std::map<std::pair<int, int>, QString> m_keys;
    QStringList m_columns;
};

struct XmlDocument {
    QByteArray bytes;
    QXmlStreamWriter xml{&bytes};
    XmlDocument()
    {
        xml.writeStartDocument(QStringLiteral("1.0"), true);
        xml.writeStartElement(QStringLiteral("DATAPACKET"));
        xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
        xml.writeStartElement(QStringLiteral("ROWDATA"));
    }
    QByteArray finish()
    {
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndDocument();
        return bytes;
    }
};

} // namespace

QByteArray catalogueXml(const db::Transaction &tr, const Scope &scope, bool byLine, const QDateTime &when,
                        const text::NumberFormat &numbers)
{
    PresentationValues presentations(tr, scope);
    QString sql = QStringLiteral(
        "SELECT C.CLAVE_ARTICULO, C.ARTICULO_ID, A.NOMBRE, A.SEGUIMIENTO, "
        "(SELECT FIRST 1 E.EXISTENCIA FROM EXIVAL_ART(C.ARTICULO_ID, :ALMACEN_ID, :FECHA, 'N') E) AS EXISTENCIA") +
                  presentations.selectList() +
                  QStringLiteral(" FROM CLAVES_ARTICULOS C JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
                                 "LEFT JOIN LIBRES_ARTICULOS L ON L.ARTICULO_ID = C.ARTICULO_ID "
                                 "WHERE A.ES_ALMACENABLE = 'S' ");
    if (byLine)
        sql += QStringLiteral("AND C.ROL_CLAVE_ART_ID IS NOT NULL AND ") + inScopeLines(QStringLiteral("A.LINEA_ARTICULO_ID"));
    sql += QStringLiteral(" ORDER BY C.CLAVE_ARTICULO");
    db::Statement st = tr.prepare(sql);
    st.set(QStringLiteral("ALMACEN_ID"), scope.warehouseId);
    st.set(QStringLiteral("FECHA"), when.date());
    if (byLine)
        st.set(QStringLiteral("SUCURSAL_ID"), scope.branchId);
    XmlDocument doc;
    st.open();
    while (st.fetch()) {
        const db::Row &r = st.row();
        const int articleId = r["ARTICULO_ID"].toInt();
        doc.xml.writeEmptyElement(QStringLiteral("ROW"));
        doc.xml.writeAttribute(QStringLiteral("CLAVE_ARTICULO"), trimmedText(r["CLAVE_ARTICULO"]));
        doc.xml.writeAttribute(QStringLiteral("ARTICULO_ID"), QString::number(articleId));
        doc.xml.writeAttribute(QStringLiteral("NOMBRE"), trimmedText(r["NOMBRE"]));
        presentations.write(doc.xml, r, articleId, numbers.decimal);
        doc.xml.writeAttribute(QStringLiteral("EXISTENCIA"), numberText(r["EXISTENCIA"], numbers.decimal));
        doc.xml.writeAttribute(QStringLiteral("SEGUIMIENTO"), trimmedText(r["SEGUIMIENTO"]));
    }
    st.close();
    return doc.finish();
}

std::vector<ComparisonExportRow> comparisonExportRows(const std::vector<db::Row> &gridRows)
{
    std::vector<ComparisonExportRow> rows;
    rows.reserve(gridRows.size());
    for (const db::Row &r : gridRows)
        rows.push_back({r["CLAVE_ARTICULO"].toString(), r["EXISTENCIA"]});
    return rows;
}

QByteArray comparisonXml(const db::Transaction &tr, const Scope &scope, const std::vector<ComparisonExportRow> &rows,
                         bool byLine, const text::NumberFormat &numbers)
{
    PresentationValues presentations(tr, scope);
    db::Statement article = tr.prepare(
        QStringLiteral("SELECT FIRST 1 A.ARTICULO_ID, A.NOMBRE, A.LINEA_ARTICULO_ID") + presentations.selectList() +
        QStringLiteral(" FROM CLAVES_ARTICULOS C JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
                       "LEFT JOIN LIBRES_ARTICULOS L ON L.ARTICULO_ID = C.ARTICULO_ID WHERE C.CLAVE_ARTICULO = :CLAVE "
                       "ORDER BY C.CLAVE_ARTICULO_ID"));
    QSet<int> lines;
    if (byLine)
        for (const db::Row &r : tr.query(QStringLiteral("SELECT LINEA_ID FROM QDARVELO_LINEAS WHERE "
                                                        "ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                                         scopeParams(scope)))
            lines.insert(r[0].toInt());
    XmlDocument doc;
    for (const ComparisonExportRow &row : rows) {
        article.set(QStringLiteral("CLAVE"), row.key.trimmed());
        article.open();
        const db::Row a = article.fetch() ? article.row() : db::Row();
        article.close();
        if (byLine && (!a.isValid() || a[2].isNull() || !lines.contains(a[2].toInt())))
            continue;
        const int articleId = a.isValid() ? a[0].toInt() : 0;
        doc.xml.writeEmptyElement(QStringLiteral("ROW"));
        doc.xml.writeAttribute(QStringLiteral("CLAVE_ARTICULO"), row.key.trimmed());
        doc.xml.writeAttribute(QStringLiteral("ARTICULO_ID"), a.isValid() ? QString::number(articleId) : QString());
        doc.xml.writeAttribute(QStringLiteral("NOMBRE"), a.isValid() ? trimmedText(a[1]) : QString());
        presentations.write(doc.xml, a, articleId, numbers.decimal);
        doc.xml.writeAttribute(QStringLiteral("EXISTENCIA"), numberText(row.existence, numbers.decimal));
    }
    return doc.finish();
}

// --- Unitech --------------------------------------------------------------------------------

QStringList unitechKeys(const db::Transaction &tr, const Scope &scope, bool byLine)
{
    QString sql = QStringLiteral("SELECT C.CLAVE_ARTICULO FROM CLAVES_ARTICULOS C JOIN ARTICULOS A "
                                 "ON A.ARTICULO_ID = C.ARTICULO_ID WHERE A.ES_ALMACENABLE = 'S' "
                                 "AND A.SEGUIMIENTO = 'N' ");
    if (byLine)
        sql += QStringLiteral("AND ") + inScopeLines(QStringLiteral("A.LINEA_ARTICULO_ID"));
    sql += QStringLiteral(" ORDER BY C.CLAVE_ARTICULO");
    QStringList keys;
    for (const db::Row &r : tr.query(sql, byLine ? scopeParams(scope) : db::Params{}))
        keys << trimmedText(r[0]);
    return keys;
}

QStringList scopeLineNames(const db::Transaction &tr, const Scope &scope)
{
    QStringList names;
    for (const db::Row &r : tr.query(QStringLiteral("SELECT LA.NOMBRE FROM QDARVELO_LINEAS Q JOIN LINEAS_ARTICULOS LA "
                                                    "ON LA.LINEA_ARTICULO_ID = Q.LINEA_ID WHERE Q.ALMACEN_ID = :ALMACEN_ID "
                                                    "AND Q.SUCURSAL_ID = :SUCURSAL_ID ORDER BY LA.NOMBRE"),
                                     scopeParams(scope)))
        names << trimmedText(r[0]);
    return names;
}

// --- seeding --------------------------------------------------------------------------------

int seedCountRows(const db::Transaction &tr, const Scope &scope, const SeedOptions &options)
{
    // Seedings of one scope wait for each other here, so the test below sees the rows that
    // an earlier seeding committed.
    // A seeding that waited here for another one's commit meets its update as a conflict; the
    // statement run again takes the row as committed.
    for (int attempt = 1;; ++attempt) {
        try {
            tr.execute(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET ALMACEN_ID = ALMACEN_ID "
                                      "WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                       scopeParams(scope));
            break;
        } catch (const db::Error &e) {
            if (!db::isUpdateConflict(e) || attempt == 3)
                throw;
        }
    }
    QString sql = QStringLiteral("SELECT A.ARTICULO_ID, (SELECT FIRST 1 K.CLAVE_ARTICULO FROM GET_CLAVE_ART(A.ARTICULO_ID) K) "
                                 "AS CLAVE");
    if (options.onlyWithStock)
        sql += QStringLiteral(", (SELECT FIRST 1 E.EXISTENCIA FROM EXIVAL_ART(A.ARTICULO_ID, :ALMACEN_ID, "
                              "DATE '9999-01-01', 'S') E) AS EXISTENCIA");
    sql += QStringLiteral(" FROM ARTICULOS A LEFT JOIN LINEAS_ARTICULOS LA ON LA.LINEA_ARTICULO_ID = A.LINEA_ARTICULO_ID "
                          "WHERE COALESCE(A.ESTATUS, '') <> 'B' AND A.ES_ALMACENABLE = 'S' "
                          "AND A.LINEA_ARTICULO_ID IS NOT NULL ");
    if (options.byLine)
        sql += QStringLiteral("AND ") + inScopeLines(QStringLiteral("A.LINEA_ARTICULO_ID")) +
               QStringLiteral(" ORDER BY LA.NOMBRE, A.ARTICULO_ID");
    else
        sql += QStringLiteral("ORDER BY A.NOMBRE, A.ARTICULO_ID");
    db::Params params;
    if (options.onlyWithStock || options.byLine)
        params.push_back({QStringLiteral("ALMACEN_ID"), scope.warehouseId});
    if (options.byLine)
        params.push_back({QStringLiteral("SUCURSAL_ID"), scope.branchId});
    const std::vector<db::Row> candidates = tr.query(sql, params);

    db::Statement insert = tr.prepare(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, CONTEO1, CONTEO2, CONTEO3, CALCULADO, "
        "ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA) "
        "SELECT -1, :ARTICULO_ID, :CLAVE, 0, NULL, NULL, 'N', :ALMACEN_ID, :SUCURSAL_ID, :FECHA, :HORA, :FECHA_HORA "
        "FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM QDARVELO_INVENTARIO I WHERE I.ALMACEN_ID = :ALMACEN_ID "
        "AND I.SUCURSAL_ID = :SUCURSAL_ID AND I.ARTICULO_ID = :ARTICULO_ID)"));
    insert.set(QStringLiteral("ALMACEN_ID"), scope.warehouseId);
    insert.set(QStringLiteral("SUCURSAL_ID"), scope.branchId);
    insert.set(QStringLiteral("FECHA"), options.now.date());
    insert.set(QStringLiteral("HORA"), options.now.time());
    insert.set(QStringLiteral("FECHA_HORA"), options.now);
    int added = 0;
    for (const db::Row &c : candidates) {
        if (options.onlyWithStock && c["EXISTENCIA"].toDouble() == 0)
            continue;
        insert.set(QStringLiteral("ARTICULO_ID"), c[0]);
        insert.set(QStringLiteral("CLAVE"), c[1]);
        insert.execute();
        added += insert.affectedRows();
    }
    return added;
}

// --- the XML compatibility check ------------------------------------------------------------

bool hasXmlIncompatibleCharacter(const QString &text)
{
    static const QString chars = QStringLiteral("ÑñÁáÉéÍíÓóÚúÜü\u00B4'°");
    for (QChar c : text)
        if (chars.contains(c))
            return true;
    return false;
}

std::vector<KeyAndName> incompatibleKeys(const db::Transaction &tr)
{
    std::vector<KeyAndName> out;
    db::Statement st = tr.prepare(QStringLiteral("SELECT C.CLAVE_ARTICULO, A.NOMBRE FROM CLAVES_ARTICULOS C "
                                                 "JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
                                                 "ORDER BY C.CLAVE_ARTICULO"));
    st.open();
    while (st.fetch()) {
        const QString key = trimmedText(st.row()[0]);
        const QString name = trimmedText(st.row()[1]);
        if (hasXmlIncompatibleCharacter(key) || hasXmlIncompatibleCharacter(name))
            out.push_back({key, name});
    }
    st.close();
    return out;
}

} // namespace inventory
