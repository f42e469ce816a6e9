#include "label_image.h"

#include "method_failure.h"
#include "server_context.h"

#include "db/error.h"
#include "db/row.h"
#include "reports/db_query.h"
#include "reports/error.h"
#include "reports/exports.h"
#include "reports/report.h"

#include <QFileInfo>

#include <memory>

namespace server {

TDataPDF::TDataPDF(const ServerContext &context)
    : dm(context.programFolder, context.connections.get())
{
}

bool TDataPDF::Conexion(const QString &BaseDatos, const QString &Usuario, const QString &Pass,
                        QString &Error)
{
    return dm.Conexion(BaseDatos, Usuario, Pass, Error);
}

QByteArray TDataPDF::GeneraPDF(int IdArticulo, int IdForma, QString &Error)
{
    Error.clear();
    try {
        const db::Row folderRow = dm.trTrans.queryOne(QStringLiteral(
            "SELECT FIRST 1 VALOR FROM QDETIQ_PREFER WHERE NOMBRE = 'RutaFormasApp'"));
        const QString folder = folderRow.isValid() ? folderRow[0].toString() : QString();
        const db::Row format = dm.trTrans.queryOne(
            QStringLiteral("SELECT FORMA FROM QDETIQ_FORMA_NO_ALPASO WHERE FORMA_NO_ALPASO_ID = :ID"),
            {{QStringLiteral("ID"), IdForma}});
        const QString path =
            folder + u'/' + (format.isValid() ? format[0].toString() : QString());
        if (!QFileInfo(path).isFile())
            throw MethodFailure(QStringLiteral("No se encontró el formato indicado: ") + path);

        reports::Report report;
        report.load(path);
        report.setVariable(QStringLiteral("ARTICULO_ID"), IdArticulo);
        report.setQueryRunner(reports::QueryConnection::Firebird,
                              std::make_shared<reports::FirebirdQueryRunner>(dm.IBDatabase1));
        report.prepare();
        const reports::PreparedPtr pages = report.prepared();
        if (!pages || pages->pages.empty())
            return QByteArray();
        return reports::jpegBytes(pages->pages.front());
    } catch (const MethodFailure &e) {
        Error = e.message();
    } catch (const reports::Error &e) {
        Error = e.text();
    } catch (const db::Error &e) {
        Error = e.text();
    } catch (const std::exception &e) {
        Error = QString::fromLocal8Bit(e.what());
    }
    Error = QStringLiteral("Ocurrió un error al generar la imagen. Error: ") + Error;
    return QByteArray();
}

} // namespace server
