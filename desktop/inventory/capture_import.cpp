#include "desktop/inventory/capture_import.h"

#include "db/error.h"
#include "db/transaction.h"
#include "messages/progress.h"
#include "text/cp1252.h"
#include "text/flags.h"

#include <QDir>
#include <climits>
#include <QFile>
#include <QXmlStreamReader>

namespace inventory {
namespace {

using ui::MessageButtons;
using ui::MessageKind;

void show(ui::Messages &m, MessageKind kind, const QString &text)
{
    m.show({kind, MessageButtons::Ok, text, {}});
}

QString errorText(const std::exception &e)
{
    if (auto d = dynamic_cast<const db::Error *>(&e))
        return d->text();
    if (auto c = dynamic_cast<const CaptureError *>(&e))
        return c->message();
    return QString::fromUtf8(e.what());
}

// An update conflict (a phone or another workstation changed a row of the file and committed
// first, or held it past the wait) makes the whole file run again from a clean transaction,
// which sees what the other one committed.
constexpr int kFileAttempts = 3;

bool runAgain(const std::exception &e, int attempt)
{
    const auto *d = dynamic_cast<const db::Error *>(&e);
    return d && db::isUpdateConflict(*d) && attempt < kFileAttempts;
}

// The user stopped an import before its commit: nothing of the file was kept.
ImportResult stoppedImport(db::Transaction &tr, ui::Messages &m)
{
    tr.rollbackIfActive();
    show(m, MessageKind::Information, import_texts::cancelled);
    return ImportResult{};
}

QString cannotOpen(const QString &path)
{
    return QStringLiteral("Error al accesar el archivo: ") + path +
           QStringLiteral(" o el archivo no cumple con el formato.");
}

} // namespace

bool readCaptureLines(const QString &path, QStringList *lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    const qsizetype eof = bytes.indexOf(char(26));
    if (eof >= 0)
        bytes.truncate(eof);
    lines->clear();
    if (bytes.isEmpty())
        return true;
    const QString text = text::fromCp1252(bytes);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype nl = text.indexOf(u'\n', start);
        qsizetype end = nl < 0 ? text.size() : nl;
        QString line = text.mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        lines->append(line);
        if (nl < 0)
            break;
        start = nl + 1;
    }
    return true;
}

QStringList splitFields(const QString &line, int count)
{
    QStringList parts = line.split(u',');
    QStringList fields;
    for (int i = 0; i < count; ++i)
        fields << (i < parts.size() ? parts[i] : QString());
    return fields;
}

QStringList splitCaptureLine(const QString &line)
{
    return splitFields(line, 6);
}

QString captureLine(const QString &key, const QString &quantity, const QString &count,
                    const QString &location, const QString &responsible, const QString &capturedAt)
{
    return QStringList{key, quantity, count, location, responsible, capturedAt}.join(u',');
}

CaptureImporter::CaptureImporter(db::Attachment company, Scope scope, RegistrationPolicy policy,
                                 ui::Messages &messages)
    : m_company(std::move(company)), m_scope(scope), m_policy(std::move(policy)), m_messages(messages)
{
}

bool CaptureImporter::readLinesOrSay(const QString &path, QStringList *lines)
{
    if (readCaptureLines(path, lines))
        return true;
    show(m_messages, MessageKind::Error, cannotOpen(path));
    return false;
}

ImportResult CaptureImporter::importCaptureText(const QString &path)
{
    ImportResult result;
    QStringList lines;
    if (!readLinesOrSay(path, &lines))
        return result;
    int n = 0;
    ui::ProgressWork work(ui::progress_texts::importing, int(lines.size()), true);
    for (int attempt = 1;; ++attempt) {
        db::Transaction tr = m_company.startTransaction();
        n = 0;
        result = {};
        QString current;
        try {
            CountRegistrar rule(tr, m_scope, m_policy);
            for (const QString &line : std::as_const(lines)) {
                if (!work.step(n))
                    return stoppedImport(tr, m_messages);
                current = line;
                const QStringList f = splitCaptureLine(line);
                RegistrationResult r = rule.registerCount(
                    Capture{f[0], f[1], f[2], f[3], f[4], QString(), QString(), QString(), f[5]});
                ++n;
                if (!r.registered()) {
                    if (r.outcome == Outcome::Refused)
                        show(m_messages, MessageKind::Information, r.message);
                    tr.rollback();
                    show(m_messages, MessageKind::Error,
                         QStringLiteral("Hubo un error al insertar un registro. Se cancela la operación. Linea: ") +
                             QString::number(n - 1));
                    return result;
                }
                result.lastLocation = f[3];
                result.lastResponsible = f[4];
            }
            result.rescaled = rule.rescaledCaptures();
            tr.commit();
            break;
        } catch (const std::exception &e) {
            tr.rollbackIfActive();
            if (runAgain(e, attempt))
                continue;
            show(m_messages, MessageKind::Error,
                 errorText(e) + QStringLiteral(" Error al importar el archivo. ") + current);
            return ImportResult{};
        }
    }
    result.committed = true;
    result.registered = n;
    QString done = QStringLiteral("Se agregaron los nuevos artículos. Renglones registrados: ") + QString::number(n);
    if (result.rescaled > 0)
        done += QStringLiteral(".") + QChar(13) + QString::number(result.rescaled) +
                QStringLiteral(" fueron modificados por otras presentaciones.");
    show(m_messages, MessageKind::Information, done);
    return result;
}

ImportResult CaptureImporter::importLotsFile(const QString &path)
{
    return importTracked(path, true);
}

ImportResult CaptureImporter::importSerialsFile(const QString &path)
{
    return importTracked(path, false);
}

ImportResult CaptureImporter::importTracked(const QString &path, bool lots)
{
    ImportResult result;
    QStringList lines;
    if (!readLinesOrSay(path, &lines))
        return result;
    int n = 0, skipped = 0, unattachedLines = 0;
    QStringList unattached;
    ui::ProgressWork work(ui::progress_texts::importing, int(lines.size()), true);
    for (int attempt = 1;; ++attempt) {
        db::Transaction tr = m_company.startTransaction();
        n = skipped = unattachedLines = 0;
        unattached.clear();
        try {
            CountRegistrar rule(tr, m_scope, m_policy);
            db::Statement rows = tr.prepare(QStringLiteral(
                "SELECT ARVELO_ID, CONTEO1, CONTEO2, CONTEO3 FROM QDARVELO_INVENTARIO WHERE CLAVE = :CLAVE "
                "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"));
            rows.set("ALMACEN_ID", m_scope.warehouseId);
            rows.set("SUCURSAL_ID", m_scope.branchId);
            int done = 0;
            for (const QString &line : std::as_const(lines)) {
                if (!work.step(done++))
                    return stoppedImport(tr, m_messages);
                const QStringList f = splitFields(line, lots ? 4 : 2);
                rows.set("CLAVE", f[0]);
                rows.open();
                std::vector<db::Row> found = rows.fetchAll();
                if (found.size() != 1) {
                    // No count row of the key, or one at several locations: nowhere to attach it.
                    if (!f[0].isEmpty() && !unattached.contains(f[0]))
                        unattached << f[0];
                    ++unattachedLines;
                    continue;
                }
                const db::Row &row = found.front();
                // The lot or serial goes to the highest count of the row that holds units.
                int count = 0;
                for (int c = 3; c >= 1 && count == 0; --c)
                    if (row[c].toDecimal() > text::Decimal(0, 0))
                        count = c;
                if (count == 0) {
                    if (!unattached.contains(f[0]))
                        unattached << f[0];
                    ++unattachedLines;
                    continue;
                }
                const int rowId = row[0].toInt();
                if (lots) {
                    auto qty = text::parseDecimal(f[3].trimmed(), m_policy.numbers);
                    if (!qty)
                        throw CaptureError(QStringLiteral("\"%1\" no es una cantidad válida.").arg(f[3]));
                    if (!rule.registerLot(f[0], f[1], f[2], *qty, rowId, count)) {
                        ++skipped;
                        continue;
                    }
                } else if (!rule.registerSerial(f[0], f[1], rowId, count)) {
                    ++skipped;   // recorded before, or without its number
                    continue;
                }
                ++n;
            }
            tr.commit();
            break;
        } catch (const std::exception &e) {
            tr.rollbackIfActive();
            if (runAgain(e, attempt))
                continue;
            show(m_messages, MessageKind::Error, QStringLiteral("Error al importar el archivo."));
            return ImportResult{};
        }
    }
    result.committed = true;
    result.registered = n;
    result.skipped = skipped;
    result.refused = unattachedLines;
    QString done = QStringLiteral("Se agregaron los nuevos números de serie. Series registradas: ") + QString::number(n);
    if (skipped > 0)
        done += QChar(13) + QStringLiteral("Renglones omitidos por estar ya registrados o incompletos: ") +
                QString::number(skipped);
    if (unattachedLines > 0)
        done += QChar(13) + QStringLiteral("Renglones no registrados por no tener la clave un único renglón de conteo "
                                           "con unidades: ") +
                QString::number(unattachedLines) + QStringLiteral(" (") + unattached.join(QStringLiteral(", ")) +
                QStringLiteral(")");
    show(m_messages, MessageKind::Information, done);
    return result;
}

QString CaptureImporter::dataProdPath(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + QStringLiteral("Data_prod.xml");
    return folder + QStringLiteral("/Data_prod.xml");
}

ImportResult CaptureImporter::importDataProdXml(const QString &folder)
{
    ImportResult result;
    const QString path = dataProdPath(folder);
    QFile file(path);
    if (!file.exists()) {
        show(m_messages, MessageKind::Error,
             QStringLiteral("El archivo en la ruta especificada no existe. Ruta del archivo: ") + path);
        return result;
    }
    int n = 0, skipped = 0;
    bool asked = false;
    // The file's bytes read tell how far the import is.
    ui::ProgressWork work(ui::progress_texts::importing, int(std::min<qint64>(file.size(), INT_MAX)), true);
    QStringList refusals;   // shown once the file is in
    for (int attempt = 1;; ++attempt) {
        db::Transaction tr = m_company.startTransaction();
        n = 0;
        skipped = 0;
        refusals.clear();
        try {
            CountRegistrar rule(tr, m_scope, m_policy);
            const bool openDoor = text::isYes(rule.doorMode());
            if (openDoor && !asked &&
                !m_messages.confirmYesNo(QStringLiteral(
                    "Solo se tomarán en cuenta los artículos registrados en el conteo 1,  mientras este activo el "
                    "inventario a puerta abierta. ¿Desea continua?"))) {
                tr.rollback();
                return result;
            }
            asked = true;
            if (!file.open(QIODevice::ReadOnly))
                throw CaptureError(QStringLiteral("No se puede leer el archivo ") + path);
            QXmlStreamReader xml(&file);
            bool inEntries = false, sawEntries = false;
            int depth = 0;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isDTD())
                    throw CaptureError(QStringLiteral("El archivo no debe declarar un DTD."));
                if (xml.isStartElement()) {
                    ++depth;
                    if (depth == 2 && xml.name() == u"ENTRADAS" && !sawEntries) {
                        inEntries = sawEntries = true;
                    } else if (inEntries && depth == 3) {
                        if (!work.step(int(std::min<qint64>(xml.characterOffset(), INT_MAX)))) {
                            file.close();
                            return stoppedImport(tr, m_messages);
                        }
                        const auto a = xml.attributes();
                        auto attr = [&](const char *name) { return a.value(QLatin1StringView(name)).toString(); };
                        Capture c{attr("CLAVE"), attr("UNIDADES"), attr("CONTEO").trimmed(), attr("LOCALIZACION"),
                                  attr("RESPONSABLE"), attr("SEGUIMIENTO"), attr("SERIE_LOTE"),
                                  attr("FECHA_CADUCIDAD"), attr("FECHAHORA")};
                        result.lastLocation = c.location;
                        result.lastResponsible = c.responsible;
                        if (openDoor && c.count != u"1") {
                            ++skipped;
                            continue;
                        }
                        RegistrationResult r = rule.registerCount(c);
                        if (r.registered())
                            ++n;
                        else if (r.outcome == Outcome::Refused)
                            refusals << r.message;
                        else
                            ++skipped;
                    }
                } else if (xml.isEndElement()) {
                    if (depth == 2 && inEntries)
                        inEntries = false;
                    --depth;
                }
            }
            if (xml.hasError())
                throw CaptureError(xml.errorString());
            if (!sawEntries)
                throw CaptureError(QStringLiteral("El archivo no contiene el elemento ENTRADAS."));
            file.close();
            tr.commit();
            break;
        } catch (const std::exception &e) {
            tr.rollbackIfActive();
            file.close();
            if (runAgain(e, attempt))
                continue;
            show(m_messages, MessageKind::Error,
                 QStringLiteral("Error al importar el archivo Data_prod.xml.") + QChar(13) + QStringLiteral("Error: ") +
                     errorText(e));
            return ImportResult{};
        }
    }
    for (const QString &refusal : std::as_const(refusals))
        show(m_messages, MessageKind::Information, refusal);
    result.committed = true;
    result.registered = n;
    result.skipped = skipped;
    result.refused = int(refusals.size());
    const QString added =
        QStringLiteral("Se han agregado los nuevos artículos. Renglones registrados: ") + QString::number(n);
    if (skipped > 0 || !refusals.isEmpty()) {
        // What was not registered is still only in the file: it stays.
        show(m_messages, MessageKind::Information,
             added + QChar(13) + QStringLiteral("Renglones omitidos: ") + QString::number(skipped) + QChar(13) +
                 QStringLiteral("Renglones rechazados: ") + QString::number(refusals.size()) + QChar(13) +
                 QStringLiteral("El archivo Data_prod.xml se conserva porque no se registraron todos sus renglones."));
        return result;
    }
    if (m_messages.confirmYesNo(added + QChar(13) + QStringLiteral("¿Desea eliminar el archivo Data_prod.xml.?"))) {
        QFile done(path);
        if (!done.remove())
            show(m_messages, MessageKind::Error,
                 QStringLiteral("No se pudo eliminar el archivo ") + path + QStringLiteral(": ") + done.errorString());
    }
    return result;
}

} // namespace inventory
