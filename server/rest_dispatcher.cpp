#include "rest_dispatcher.h"

#include "method_failure.h"
#include "metodo.h"

#include "db/error.h"
#include "text/cp1252.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace server {
namespace {

const std::string kJson = "application/json; charset=UTF-8";
const std::string kText = "text/plain; charset=UTF-8";
const QString kTargetTooLong = QStringLiteral(
    "La solicitud excede la longitud máxima que admite el servidor; no se procesó.");

bool equalsNoCase(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

WebResponse frameworkError(int status, const QString &message)
{
    WebResponse r;
    r.status = status;
    r.contentType = kJson;
    r.body = QJsonDocument(QJsonObject{{"error", message}}).toJson(QJsonDocument::Compact).toStdString();
    return r;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString messageOf(const std::exception &e)
{
    if (auto *failure = dynamic_cast<const MethodFailure *>(&e))
        return failure->message();
    if (auto *dbError = dynamic_cast<const db::Error *>(&e))
        return dbError->text();
    return QString::fromUtf8(e.what());
}

} // namespace

RestDispatcher::RestDispatcher(const MethodTable &methods, SessionTable &sessions, QString className)
    : m_methods(methods), m_sessions(sessions), m_className(std::move(className))
{
}

bool RestDispatcher::takes(std::string_view target)
{
    if (target.empty() || target.front() != '/')
        return false;
    static constexpr std::string_view mask = "norva";
    if (target.size() < 1 + mask.size())
        return false;
    for (size_t i = 0; i < mask.size(); ++i) {
        char c = target[1 + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != mask[i])
            return false;
    }
    return true;
}

QString RestDispatcher::decodeSegment(std::string_view segment)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(segment.size()));
    for (size_t i = 0; i < segment.size(); ++i) {
        const char c = segment[i];
        if (c == '%' && i + 2 < segment.size()) {
            const int hi = hexValue(segment[i + 1]);
            const int lo = hexValue(segment[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        bytes += c;
    }
    // Stateless: a segment ending in the first byte of a sequence ("A%D1") is not UTF-8,
    // instead of a character the decoder keeps waiting for.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return text::fromCp1252(bytes);
}

QStringList RestDispatcher::splitTarget(std::string_view target)
{
    const size_t query = target.find('?');
    if (query != std::string_view::npos)
        target = target.substr(0, query);
    if (!target.empty() && target.front() == '/')
        target.remove_prefix(1);
    QStringList segments;
    size_t start = 0;
    while (true) {
        const size_t slash = target.find('/', start);
        segments << decodeSegment(target.substr(start, slash == std::string_view::npos
                                                            ? std::string_view::npos
                                                            : slash - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return segments;
}

WebResponse RestDispatcher::dispatch(const WebRequest &request) const
{
    const QStringList segments = splitTarget(request.target);
    if (segments.size() >= 2 && equalsNoCase(segments[0], "Norva") && equalsNoCase(segments[1], "cache"))
        return frameworkError(404, QStringLiteral("No existe el resultado solicitado."));
    if (segments.size() < 3 || !equalsNoCase(segments[0], "Norva") || !equalsNoCase(segments[1], "VTS"))
        return frameworkError(404, QStringLiteral("No existe el recurso solicitado."));
    if (segments[2].compare(m_className, Qt::CaseInsensitive) != 0)
        return frameworkError(404, QStringLiteral("No existe la clase ") + segments[2] + u'.');
    if (segments.size() < 4 || segments[3].isEmpty())
        return frameworkError(404, QStringLiteral("Falta el nombre del método."));

    QString prefix;
    if (request.method == "POST")
        prefix = QStringLiteral("update");
    else if (request.method == "PUT")
        prefix = QStringLiteral("accept");
    else if (request.method == "DELETE")
        prefix = QStringLiteral("cancel");
    else if (request.method != "GET")
        return frameworkError(405, QStringLiteral("El verbo HTTP ") +
                                       QString::fromStdString(request.method) +
                                       QStringLiteral(" no se admite."));

    const SessionTable::Lease lease =
        m_sessions.acquire(SessionTable::idFromPragma(QString::fromStdString(request.pragma)));
    auto withSession = [&](WebResponse r) {
        r.headers.emplace_back("Pragma", SessionTable::pragmaAnswer(lease).toStdString());
        return r;
    };

    const QString name = prefix + segments[3];
    const MethodEntry *entry = m_methods.find(name);
    if (!entry)
        return withSession(frameworkError(404, QStringLiteral("No existe el método ") + name + u'.'));

    QStringList values = segments.mid(4);
    const qsizetype expected = entry->parameters.size();
    if (values.size() == expected + 1 && values.back().isEmpty())
        values.removeLast();

    MethodResult result;
    bool failed = false;
    QString failure;
    if (request.targetTooLong) {
        // Only the beginning of the call arrived: it is not run, and the app is told in the
        // method's own form.
        failed = true;
        failure = kTargetTooLong;
    } else if (values.size() > expected) {
        failed = true;
        failure = QStringLiteral("El método ") + segments[3] + QStringLiteral(" recibe ") +
                  QString::number(expected) + QStringLiteral(" parámetros y se enviaron ") +
                  QString::number(values.size()) + u'.';
    } else {
        while (values.size() < expected)
            values << QString();
        try {
            const Arguments args(entry->parameters, values);
            result = entry->invoke(*lease.object, args);
        } catch (const std::exception &e) {
            failed = true;
            failure = messageOf(e);
        } catch (...) {
            failed = true;
            failure = QStringLiteral("Error desconocido.");
        }
    }

    if (failed) {
        if (entry->errorForm == ErrorForm::Framework)
            return withSession(frameworkError(500, failure));
        result.content = errorAnswer(entry->errorForm, failure);
    }

    WebResponse response;
    response.status = request.method == "PUT" ? 201 : 200;
    if (!result.content.isEmpty()) {
        response.contentType = kText;
        if (result.content != QLatin1String(" "))
            response.body = result.content.toUtf8().toStdString();
    } else {
        if (result.result.isEmpty())
            result.result.append(QString());
        response.contentType = kJson;
        response.body = QJsonDocument(QJsonObject{{"result", result.result}})
                            .toJson(QJsonDocument::Compact)
                            .toStdString();
    }
    return withSession(std::move(response));
}

} // namespace server
