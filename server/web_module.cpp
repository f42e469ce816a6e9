#include "web_module.h"

#include "metodo.h"
#include "proxy_generator.h"
#include "root_page.h"
#include "server_context.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace server {
namespace {

constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

} // namespace

TWebModule1::TWebModule1(const ServerContext &context, WebModuleOptions options)
    : m_context(context),
      m_options(std::move(options)),
      m_sessions(m_options.sessions,
                 [&context] { return std::make_shared<Metodo>(context); }),
      m_rest(Metodo::methods(), m_sessions, DSServerClass1GetClass()),
      m_files(context.programFolder)
{
    // Once, at start-up, beside the program; a request never writes a file.
    WebFileDispatcher1BeforeDispatch(QDir(context.programFolder).filePath(QStringLiteral("serverfunctions.js")));
}

WebResponse TWebModule1::WebModule1DefaultHandlerAction() const
{
    WebResponse r;
    r.contentType = "text/html; charset=UTF-8";
    r.body = rootPage().toUtf8().toStdString();
    return r;
}

void TWebModule1::WebFileDispatcher1BeforeDispatch(const QString &path)
{
    QFileInfo current(path);
    bool write = !current.exists();
    if (!write && !m_options.programFile.isEmpty()) {
        const QFileInfo program(m_options.programFile);
        const QDateTime fileDate = current.lastModified();
        const QDateTime programDate = program.lastModified();
        write = fileDate.isValid() && programDate.isValid() && fileDate < programDate;
    }
    // The writer refuses a link: nothing is written out of the program's folder.
    if (write)
        writeServerFunctions(path, DSServerClass1GetClass(), Metodo::methods());
}

std::optional<WebResponse> TWebModule1::serveFile(const WebRequest &request)
{
    if (request.method != "GET" && request.method != "HEAD")
        return std::nullopt;
    const std::optional<StaticFiles::File> file = m_files.resolve(request.target);
    if (!file)
        return std::nullopt;
    // The script of the methods is the one beside the program, never a copy in a subfolder.
    const QFileInfo info(file->path);
    if (info.fileName().compare(QLatin1String("serverfunctions.js"), Qt::CaseInsensitive) == 0 &&
        info.absolutePath() != QFileInfo(m_context.programFolder).canonicalFilePath())
        return std::nullopt;
    QFile f(file->path);
    if (f.size() > kMaxFileSize || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    WebResponse r;
    r.contentType = file->contentType.toStdString();
    const QByteArray bytes = f.readAll();
    r.body.assign(bytes.constData(), size_t(bytes.size()));
    return r;
}

WebResponse TWebModule1::handle(const WebRequest &request)
{
    if (RestDispatcher::takes(request.target))
        return m_rest.dispatch(request);
    if (request.targetTooLong) {
        // Not a method's call: no file or page is looked up by a part of its name.
        WebResponse tooLong;
        tooLong.status = 414;
        return tooLong;
    }
    if (std::optional<WebResponse> file = serveFile(request))
        return std::move(*file);
    return WebModule1DefaultHandlerAction();
}

} // namespace server
