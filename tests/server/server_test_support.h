#pragma once
// Helpers of the server tests: a program folder of its own, free ports, the server started
// on loopback from that folder, and a keep-alive HTTP client that sends targets as written.
#include "startup_form.h"

#include <httplib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <memory>
#include <string>

namespace servertest {

// A free TCP port on 127.0.0.1 (bound once by the kernel's choice, then released).
int freePort();

void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// Conexion.ini for the private Firebird server of the test run: local data folder,
// PUERTO_BD the server's port.
QByteArray conexionIniText(const QString &dataFolder, const QString &empresa,
                           const QString &user, const QString &password);

// A program folder with puerto.txt on a free port, and the server started from it.
struct RunningServer {
    // `options` as given, with the folder, loopback host and the port of puerto.txt set here.
    explicit RunningServer(const QString &folder, server::StartupOptions options = {});
    QString folder;
    int port = 0;
    std::unique_ptr<server::TfmPrincipal> form;

    std::unique_ptr<httplib::Client> client() const;
};

// POST/GET/PUT/DELETE of a raw target; status -1 when there is no answer.
struct Answer {
    int status = -1;
    std::string body;
    std::string contentType;
    std::string pragma;
};
Answer send(httplib::Client &client, const std::string &verb, const std::string &target,
            const std::string &pragma = {});

} // namespace servertest
