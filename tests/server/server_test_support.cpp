#include "server_test_support.h"

#include "firebird_env.h"

#include <gtest/gtest.h>

#include <QSaveFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray conexionIniText(const QString &dataFolder, const QString &empresa,
                           const QString &user, const QString &password)
{
    QString text = QStringLiteral("[CONEXION]\r\nLR=L\r\nSERVIDOR=\r\n");
    text += QStringLiteral("PUERTO_BD=%1\r\n").arg(testenv::PrivateServer::port());
    text += QStringLiteral("DATOS=%1/\r\n").arg(dataFolder);
    text += QStringLiteral("EMPRESA=%1\r\nUSUARIO=%2\r\nPASSWD=%3\r\n").arg(empresa, user, password);
    return text.toUtf8();
}

RunningServer::RunningServer(const QString &f, server::StartupOptions options) : folder(f)
{
    port = freePort();
    writeFile(folder + QStringLiteral("/puerto.txt"), QByteArray::number(port) + "\r\n");
    options.folder = folder;
    options.listener.host = "127.0.0.1";
    form = std::make_unique<server::TfmPrincipal>(std::move(options));
}

std::unique_ptr<httplib::Client> RunningServer::client() const
{
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_keep_alive(true);
    c->set_url_encode(false);
    c->set_read_timeout(30, 0);
    return c;
}

Answer send(httplib::Client &client, const std::string &verb, const std::string &target,
            const std::string &pragma)
{
    httplib::Headers headers;
    if (!pragma.empty())
        headers.emplace("Pragma", pragma);
    auto request = [&]() -> httplib::Result {
        if (verb == "GET")
            return client.Get(target.c_str(), headers);
        if (verb == "POST")
            return client.Post(target.c_str(), headers, std::string(), "text/plain");
        if (verb == "PUT")
            return client.Put(target.c_str(), headers, std::string(), "text/plain");
        if (verb == "DELETE")
            return client.Delete(target.c_str(), headers);
        return client.Head(target.c_str(), headers);
    };
    const httplib::Result r = request();
    Answer a;
    if (!r)
        return a;
    a.status = r->status;
    a.body = r->body;
    a.contentType = r->get_header_value("Content-Type");
    a.pragma = r->get_header_value("Pragma");
    return a;
}

} // namespace servertest
