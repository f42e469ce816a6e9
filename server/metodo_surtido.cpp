// The methods of the picking-list verification app of the sales module: a picker, known by
// his key, gets the rows of the picking lists waiting for him, sends the quantity verified
// of each row with the times of the verification, and asks which of his lists have been
// cancelled. Every method connects with the user and password of `Conexion.ini`.
//
// A list waits for a picker while the sales module has not recorded its verification times
// and one of its rows is the picker's; it is offered while it is not cancelled (its flag or
// its sales order) and the picker has not finished it in the app (both app times set).
#include "metodo.h"

#include "call_arguments.h"
#include "data_module.h"
#include "method_failure.h"
#include "server_context.h"
#include "value_lists.h"

#include "db/row.h"
#include "text/flags.h"

#include <QStringList>

namespace server {
namespace {

const QString kUnknownPicker = QStringLiteral(
    "El surtidor no se encuentra registrado en el módulo de Halcor Ventas.");

// The picker id of a key, without regard to case; 0 when none.
int pickerId(TfrmDataModule &dm, const QString &key)
{
    const db::Row r = dm.trTrans.queryOne(
        QStringLiteral("SELECT FIRST 1 SURTIDOR_ID FROM QD_SURTIDORES "
                       "WHERE UPPER(CLAVE) = UPPER(:CLAVE) ORDER BY SURTIDOR_ID"),
        {{QStringLiteral("CLAVE"), key}});
    return r.isValid() ? r[0].toInt() : 0;
}

int knownPicker(TfrmDataModule &dm, const QString &key)
{
    const int id = pickerId(dm, key);
    if (id == 0)
        throw MethodFailure(kUnknownPicker);
    return id;
}

// The pending lists of a picker with what the answers need of them: the list, its sales
// order (type "P", by folio), the picker's app times, zone, route and customer.
std::vector<db::Row> pendingLists(TfrmDataModule &dm, int picker)
{
    return dm.trTrans.query(
        QStringLiteral(
            "SELECT P.QD_PEDIDO_SURTIDO_ID, P.FOLIO, P.NO_LISTA_SURTIDO, "
            "P.FECHA_HORA_LISTA_SURTIDO, P.TARA, COALESCE(P.CANCELADO, 'N') AS CANCELADO, "
            "D.ESTATUS, D.ALMACEN_ID, Z.NOMBRE AS ZONA, V.NOMBRE AS RUTA, C.NOMBRE AS CLIENTE, "
            "L.FECHA_HORA_INI_VERIFICACION_APP AS INI_APP, "
            "L.FECHA_HORA_FIN_VERIFICACION_APP AS FIN_APP "
            "FROM QD_PEDIDOS_SURTIDOS P "
            "LEFT JOIN DOCTOS_VE D ON D.FOLIO = P.FOLIO AND D.TIPO_DOCTO = 'P' "
            "LEFT JOIN QD_ZONAS_ENTREGA Z ON Z.ZONA_ENTREGA_ID = P.ZONA_ENTREGA_ID "
            "LEFT JOIN VIAS_EMBARQUE V ON V.VIA_EMBARQUE_ID = P.RUTA_ID "
            "LEFT JOIN CLIENTES C ON C.CLIENTE_ID = P.CLIENTE_ID "
            "LEFT JOIN QD_LISTAS_SURTIDO_SURTIDORES L "
            "ON L.QD_PEDIDO_SURTIDO_ID = P.QD_PEDIDO_SURTIDO_ID AND L.SURTIDOR_ID = :SURTIDOR "
            "WHERE P.FECHA_HORA_INI_VERIFICACION IS NULL AND P.FECHA_HORA_FIN_VERIFICACION IS NULL "
            "AND EXISTS (SELECT 1 FROM QD_PEDIDOS_SURTIDOS_DET R "
            "WHERE R.QD_PEDIDO_SURTIDO_ID = P.QD_PEDIDO_SURTIDO_ID AND R.SURTIDOR_ID = :SURTIDOR) "
            "ORDER BY P.QD_PEDIDO_SURTIDO_ID"),
        {{QStringLiteral("SURTIDOR"), picker}});
}

bool cancelled(const db::Row &list)
{
    return text::isYes(list["CANCELADO"].toString()) || list["ESTATUS"].toString() == u"C";
}

// A text value of the row tuple with its quotes doubled (`EscaparCaracter`).
QString escaped(const QString &value)
{
    return quoted(EscaparCaracter(value));
}

QString plain(const QString &value)
{
    bool correcta = false;
    return quoted(CadenaValida(value, correcta));
}

// The tuples of the picker's rows of one list.
QStringList listTuples(TfrmDataModule &dm, const db::Row &list, int picker)
{
    const std::vector<db::Row> rows = dm.trTrans.query(
        QStringLiteral(
            "SELECT R.QD_PEDIDO_SURTIDO_DET_ID, R.QD_PEDIDO_SURTIDO_ID, R.ARTICULO_ID, "
            "R.CANT_COMPROM_ACT, A.NOMBRE, A.SEGUIMIENTO, "
            "COALESCE((SELECT FIRST 1 K.CLAVE_ARTICULO FROM CLAVES_ARTICULOS K "
            "WHERE K.ARTICULO_ID = R.ARTICULO_ID AND K.ROL_CLAVE_ART_ID = 17 "
            "ORDER BY K.ARTICULO_ID, K.CLAVE_ARTICULO_ID), "
            "(SELECT FIRST 1 K.CLAVE_ARTICULO FROM CLAVES_ARTICULOS K "
            "WHERE K.ARTICULO_ID = R.ARTICULO_ID ORDER BY K.ARTICULO_ID, K.CLAVE_ARTICULO_ID)) AS CLAVE, "
            "(SELECT FIRST 1 N.LOCALIZACION FROM NIVELES_ARTICULOS N "
            "WHERE N.ARTICULO_ID = R.ARTICULO_ID AND N.ALMACEN_ID = :ALMACEN) AS LOCALIZACION "
            "FROM QD_PEDIDOS_SURTIDOS_DET R LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = R.ARTICULO_ID "
            "WHERE R.QD_PEDIDO_SURTIDO_ID = :LISTA AND R.SURTIDOR_ID = :SURTIDOR "
            "ORDER BY R.QD_PEDIDO_SURTIDO_DET_ID"),
        {{QStringLiteral("ALMACEN"), list["ALMACEN_ID"]},
         {QStringLiteral("LISTA"), list["QD_PEDIDO_SURTIDO_ID"]},
         {QStringLiteral("SURTIDOR"), picker}});
    const QString st = quoted(QStringLiteral("ST"));
    const QString zero = quoted(QStringLiteral("0"));
    const QDateTime listed = list["FECHA_HORA_LISTA_SURTIDO"].isNull()
                                 ? QDateTime()
                                 : list["FECHA_HORA_LISTA_SURTIDO"].toDateTime();
    QStringList tuples;
    for (const db::Row &r : rows) {
        const QString rowId = plain(answerText(r["QD_PEDIDO_SURTIDO_DET_ID"]));
        const QString committed = quoted(answerText(r["CANT_COMPROM_ACT"]));
        tuples << tuple({
            rowId,
            plain(answerText(list["NO_LISTA_SURTIDO"])),
            st,
            escaped(list["FOLIO"].toString()),
            escaped(list["CLIENTE"].toString()),
            escaped(r["CLAVE"].toString()),
            escaped(r["NOMBRE"].toString()),
            escaped(r["LOCALIZACION"].toString()),
            escaped(r["SEGUIMIENTO"].toString()),
            committed,
            committed,
            zero,
            committed,
            zero,
            rowId,
            quoted(answerText(r["QD_PEDIDO_SURTIDO_ID"])),
            quoted(answerText(r["ARTICULO_ID"])),
            quoted(QStringLiteral("N")),
            st,
            escaped(list["ZONA"].toString()),
            quoted(listed.isValid() ? listed.date().toString(QStringLiteral("yyyy-MM-dd")) : QString()),
            escaped(list["RUTA"].toString()),
            quoted(answerText(list["TARA"])),
        });
    }
    return tuples;
}

} // namespace

QString Metodo::updateMesaVerGetSurtidor(QString NombreBD, QString surtidor)
{
    const QString key = QuitarBuscar(surtidor);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectarIni(NombreBD);
    dm.iniciarTransaccion();
    return QString::number(pickerId(dm, key));
}

QString Metodo::updateMesaVerGetListaSurtido(QString NombreBD, QString surtidor)
{
    const QString key = QuitarBuscar(surtidor);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectarIni(NombreBD);
    // The rows' sent flags may be written meanwhile by a verification of the same rows.
    return dm.inCallTransaction(TfrmDataModule::sharedRowsPolicy(), [&] {
        const int picker = knownPicker(dm, key);
        QStringList tuples;
        for (const db::Row &list : pendingLists(dm, picker)) {
            if (cancelled(list))
                continue;
            if (!list["INI_APP"].isNull() && !list["FIN_APP"].isNull())
                continue;   // finished in the app
            tuples += listTuples(dm, list, picker);
            dm.trTrans.execute(
                QStringLiteral("UPDATE QD_PEDIDOS_SURTIDOS_DET SET SINCRONIZADO_APP = 'S' "
                               "WHERE QD_PEDIDO_SURTIDO_ID = :LISTA AND SURTIDOR_ID = :SURTIDOR"),
                {{QStringLiteral("LISTA"), list["QD_PEDIDO_SURTIDO_ID"]},
                 {QStringLiteral("SURTIDOR"), picker}});
        }
        dm.trTrans.commit();
        return QStringLiteral("ok;:;") + valuesList(tuples);
    });
}

QString Metodo::updateMesVerSetDoctoVerifT(QString NombreBD, QString Usuario, QString idArtsVerif,
                                           QString cantidad, QString pedidoSurtidoId,
                                           QString /*folio*/, QString fechaI, QString fechaF)
{
    const QString key = QuitarBuscar(Usuario);
    // Everything the call sends is read before anything is written.
    QString startText = fechaI, endText = fechaF;
    startText.replace(u'-', u'/');
    endText.replace(u'-', u'/');
    const QDateTime start = dateTimeArgument(startText);
    const QDateTime end = dateTimeArgument(endText);
    const int listId = integerArgument(pedidoSurtidoId);
    const int rowId = integerArgument(idArtsVerif);
    const text::Decimal quantity = numberArgument(cantidad);

    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectarIni(NombreBD);
    return dm.inCallTransaction(TfrmDataModule::sharedRowsPolicy(), [&] {
        const int picker = knownPicker(dm, key);
        const db::Params row = {{QStringLiteral("RENGLON"), rowId},
                                {QStringLiteral("LISTA"), listId},
                                {QStringLiteral("SURTIDOR"), picker}};
        // Only a row of the picker's own list takes his quantity.
        const db::Row own = dm.trTrans.queryOne(
            QStringLiteral("SELECT QD_PEDIDO_SURTIDO_DET_ID FROM QD_PEDIDOS_SURTIDOS_DET "
                           "WHERE QD_PEDIDO_SURTIDO_DET_ID = :RENGLON "
                           "AND QD_PEDIDO_SURTIDO_ID = :LISTA AND SURTIDOR_ID = :SURTIDOR"),
            row);
        if (!own.isValid())
            throw MethodFailure(
                QStringLiteral("El renglón %1 no pertenece a la lista de surtido %2 del surtidor.")
                    .arg(rowId)
                    .arg(listId));
        dm.trTrans.execute(
            QStringLiteral("UPDATE QD_LISTAS_SURTIDO_SURTIDORES "
                           "SET FECHA_HORA_INI_VERIFICACION_APP = :INI, "
                           "FECHA_HORA_FIN_VERIFICACION_APP = :FIN "
                           "WHERE QD_PEDIDO_SURTIDO_ID = :LISTA AND SURTIDOR_ID = :SURTIDOR"),
            {{QStringLiteral("INI"), start},
             {QStringLiteral("FIN"), end},
             {QStringLiteral("LISTA"), listId},
             {QStringLiteral("SURTIDOR"), picker}});
        // Added to the stored quantity by the database: two verifications of one row at
        // once both count.
        dm.trTrans.execute(
            QStringLiteral("UPDATE QD_PEDIDOS_SURTIDOS_DET "
                           "SET CANTIDAD_VERIFICADA_APP = COALESCE(CANTIDAD_VERIFICADA_APP, 0) + :CANTIDAD "
                           "WHERE QD_PEDIDO_SURTIDO_DET_ID = :RENGLON"),
            {{QStringLiteral("CANTIDAD"), quantity}, {QStringLiteral("RENGLON"), rowId}});
        dm.trTrans.commit();
        return QStringLiteral("ok");
    });
}

QString Metodo::updateMesVerGetEstatusListSurt(QString NombreBD, QString surtidor)
{
    const QString key = QuitarBuscar(surtidor);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectarIni(NombreBD);
    dm.iniciarTransaccion();
    const int picker = knownPicker(dm, key);
    QStringList numbers;
    for (const db::Row &list : pendingLists(dm, picker))
        if (cancelled(list))
            numbers << answerText(list["NO_LISTA_SURTIDO"]);
    return QStringLiteral("ok;:;") + numbers.join(u',');
}

} // namespace server
