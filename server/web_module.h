#pragma once
// `TWebModule1`: the web module. Each request goes to the REST dispatcher (paths "norva*"),
// to the file dispatcher (files of the program's folder), or gets the root page. One
// instance serves every request thread: what it holds is the session table (locked) and
// read-only settings.
#include "rest_dispatcher.h"
#include "sessions.h"
#include "static_files.h"
#include "web_types.h"

#include <QString>
#include <mutex>

namespace server {

struct ServerContext;

struct WebModuleOptions {
    SessionOptions sessions;
    // The program file, whose date `serverfunctions.js` must not predate.
    QString programFile;
};

class TWebModule1 {
public:
    TWebModule1(const ServerContext &context, WebModuleOptions options);

    WebResponse handle(const WebRequest &request);

    // The root page (status and content type are the defaults).
    WebResponse WebModule1DefaultHandlerAction() const;
    // Writes `serverfunctions.js` at `path` when it is missing or older than the program
    // (at start-up, for the one beside the program).
    void WebFileDispatcher1BeforeDispatch(const QString &path);
    // The class of the REST sessions.
    static QString DSServerClass1GetClass() { return QStringLiteral("Metodo"); }

    const SessionTable &sessions() const { return m_sessions; }

private:
    std::optional<WebResponse> serveFile(const WebRequest &request);

    const ServerContext &m_context;
    WebModuleOptions m_options;
    SessionTable m_sessions;
    RestDispatcher m_rest;
    StaticFiles m_files;
};

} // namespace server
