#pragma once
// `TfmPrincipal`: the start-up object of the server (a hidden form in the Windows
// program). Its creation reads `puerto.txt`, starts the HTTP listener, opens the start-up
// connection of `Conexion.ini` and writes the start log
// "Log_Fecha_<dd_mm_yy>_Hora_<hh_nn>.txt" beside the program.
//
// The start ends the program (started() false, a non-zero exitCode()) when `puerto.txt`
// is missing, cannot be read, holds a line that is not an integer, its last port is outside
// 1-65535, or the listener cannot bind the port; the log says why. A missing
// `Conexion.ini` or a failed start-up connection only goes to the log: the listener runs.
#include "http_listener.h"
#include "server_context.h"
#include "web_module.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace server {

struct StartupOptions {
    QString folder;                         // the program's folder
    std::function<QDateTime()> now;         // the clock; local time when empty
    ListenerOptions listener;
    WebModuleOptions web;
};

class TfmPrincipal {
public:
    // Runs FormCreate.
    explicit TfmPrincipal(StartupOptions options);
    ~TfmPrincipal();
    TfmPrincipal(const TfmPrincipal &) = delete;
    TfmPrincipal &operator=(const TfmPrincipal &) = delete;

    // Creates the listener, then StartServer.
    void FormCreate();
    // Reads the port, starts the listener, opens the start-up connection, writes the log.
    // False when the program must end.
    bool StartServer();
    // Reads every line of the open `Data` into NumPuerto and Puerto; true when at least one
    // line was read and every line is an integer.
    bool ImportarArchivo();
    // The start-up connection (no role, no character set). False with the reason in Error.
    bool Conexion(QString &Error);
    // The program's folder, no final separator.
    QString RutaEjetutable(QString &Error) const;

    bool started() const { return m_started; }
    int exitCode() const { return m_started ? 0 : 1; }
    const QString &logPath() const { return m_logPath; }

    ServerContext &context() { return m_context; }
    TWebModule1 &webModule() { return *m_webModule; }
    HttpListener &listener() { return *FServer; }

    QFile Data;              // `puerto.txt` while it is read
    QString NumPuerto;       // the last line read
    int Puerto = 0;          // the port; 0 before the file is read
    QStringList Memo1;       // the lines of the start log

private:
    void saveLog() const;

    StartupOptions m_options;
    ServerContext m_context;
    std::unique_ptr<TWebModule1> m_webModule;
    std::unique_ptr<HttpListener> FServer;
    QString m_logPath;
    bool m_started = false;
};

} // namespace server
