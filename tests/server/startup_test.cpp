// The start of the server: puerto.txt, the start log, the listener, the start-up
// connection of Conexion.ini, and the heartbeat.
#include "server_test_support.h"

#include "service_module.h"

#include "db/db.h"
#include "firebird_env.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace servertest;

namespace {

const QDateTime kStart(QDate(2026, 12, 14), QTime(18, 5, 30));
const QString kStamp = QStringLiteral("Fecha_14_12_26_Hora_18_05");
const QString kLogName = QStringLiteral("Log_Fecha_14_12_26_Hora_18_05.txt");

std::unique_ptr<server::TfmPrincipal> start(const QString &folder,
                                            std::function<QDateTime()> now = [] { return kStart; })
{
    server::StartupOptions options;
    options.folder = folder;
    options.now = std::move(now);
    options.listener.host = "127.0.0.1";
    return std::make_unique<server::TfmPrincipal>(std::move(options));
}

QStringList logLines(const QString &folder)
{
    QByteArray bytes = readFile(folder + u'/' + kLogName);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    bytes.chop(2);
    QStringList lines;
    for (const QByteArray &line : bytes.split('\n'))
        lines << QString::fromLatin1(line.endsWith('\r') ? line.chopped(1) : line);
    return lines;
}

bool answers(int port)
{
    httplib::Client c("127.0.0.1", port);
    auto r = c.Get("/");
    return r && r->status == 200;
}

const QString kDate = QStringLiteral("Fecha y hora de proceso: ") + kStamp;

TEST(Startup, PortFileCases)
{
    const int port = freePort();
    const QString p = QString::number(port);
    const QString ini = QStringLiteral("Verifique que exista el archivo Conexion.ini en la siguiente ruta: ");
    const QStringList badNumber = {
        QStringLiteral("Error al iniciar el servidor."),
        QStringLiteral("El numero de puerto es incorrecto. "),
    };
    struct Case {
        const char *name;
        std::optional<QByteArray> file;   // nothing: no puerto.txt
        bool started;
        QStringList lines;                // after the date line; "@ini" = the ini message
    } cases[] = {
        {"missing", std::nullopt, false,
         {"Error al iniciar el servidor.", "El archivo puerto.txt no existe en el directorio: @folder"}},
        {"two lines, the last wins", "8081\r\n" + p.toLatin1() + "\r\n", true,
         {"Procesando puerto", "Puerto a utilizar: " + p, "El servidor se conectó correctamente.", "@ini"}},
        {"LF only, no final break", p.toLatin1(), true,
         {"Procesando puerto", "Puerto a utilizar: " + p, "El servidor se conectó correctamente.", "@ini"}},
        {"not a number", "80a\r\n", false,
         {"Procesando puerto", "Error al iniciar el servidor.", "El numero de puerto es incorrecto. ",
          "Valor actual: 80a", "Verifique su información en el archivo puerto.txt ",
          "Ejemplo de puerto: 8080 ", "Error al leer puerto."}},
        {"a bad line after a good one", p.toLatin1() + "\r\nx\r\n", false,
         {"Procesando puerto", "Error al iniciar el servidor.", "El numero de puerto es incorrecto. ",
          "Valor actual: x", "Verifique su información en el archivo puerto.txt ",
          "Ejemplo de puerto: 8080 ", "Error al leer puerto."}},
        {"empty", QByteArray(), false, {"Procesando puerto", "Error al leer puerto."}},
        {"zero", "0\r\n", false,
         {"Procesando puerto", "Puerto a utilizar: 0", "Error al iniciar el servidor.",
          "El puerto 0 no es válido: debe estar entre 1 y 65535."}},
        {"above 65535", "70000\r\n", false,
         {"Procesando puerto", "Puerto a utilizar: 70000", "Error al iniciar el servidor.",
          "El puerto 70000 no es válido: debe estar entre 1 y 65535."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = testenv::scratchFolder();
        if (c.file)
            writeFile(folder + "/puerto.txt", *c.file);
        auto form = start(folder);
        EXPECT_EQ(form->started(), c.started);
        EXPECT_EQ(form->exitCode() != 0, !c.started);
        EXPECT_EQ(form->listener().isActive(), c.started);
        QStringList expected = {kDate};
        for (QString line : c.lines) {
            line.replace("@folder", folder);
            if (line == "@ini")
                line = ini + folder + "/Conexion.ini\\";
            expected << line;
        }
        EXPECT_EQ(logLines(folder), expected);
        EXPECT_EQ(answers(port), c.started);
    }
}

TEST(Startup, PortInUseEndsTheProgram)
{
    const int port = freePort();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 1), 0);

    const QString folder = testenv::scratchFolder();
    writeFile(folder + "/puerto.txt", QByteArray::number(port));
    auto form = start(folder);
    EXPECT_FALSE(form->started());
    const QStringList lines = logLines(folder);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "Error al iniciar el servidor.");
    EXPECT_EQ(lines.back(), QStringLiteral("No se pudo abrir el puerto %1: el puerto ya está en uso.").arg(port));
    ::close(fd);
}

TEST(Startup, PortFileThatCannotBeOpenedEndsTheProgram)
{
    // A folder, a pipe (opening it would wait for a writer) and a device without end.
    const struct {
        const char *what;
        std::function<bool(const QString &)> make;
    } cases[] = {
        {"a folder", [](const QString &path) { return QDir().mkpath(path); }},
        {"a pipe", [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0; }},
        {"a link to a device", [](const QString &path) { return QFile::link(QStringLiteral("/dev/zero"), path); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = testenv::scratchFolder();
        ASSERT_TRUE(c.make(folder + "/puerto.txt"));
        auto form = start(folder);
        EXPECT_FALSE(form->started());
        EXPECT_EQ(logLines(folder),
                  (QStringList{kDate, "Procesando puerto", "Verifique que el archivo exista o este disponible."}));
    }
}

TEST(Startup, LogIsWindows1252WithCrLfAndOneFilePerMinute)
{
    const QString folder = testenv::scratchFolder();
    writeFile(folder + "/puerto.txt", "80a");
    start(folder);
    const QByteArray bytes = readFile(folder + u'/' + kLogName);
    EXPECT_TRUE(bytes.contains("Verifique su informaci\xF3n en el archivo puerto.txt \r\n"));

    // A second start in the same minute writes the same file anew.
    writeFile(folder + "/puerto.txt", QByteArray::number(freePort()));
    auto second = start(folder, [] { return kStart.addSecs(20); });
    EXPECT_TRUE(second->started());
    const QStringList lines = logLines(folder);
    EXPECT_FALSE(lines.join('\n').contains("80a"));
    EXPECT_EQ(lines.value(2).left(18), "Puerto a utilizar:");
    EXPECT_EQ(QDir(folder).entryList({"Log_*.txt"}).size(), 1);
}

class StartupConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testenv::PrivateServer::available())
            GTEST_SKIP() << "no private Firebird server in this run";
        data = testenv::scratchFolder();
        db::Attachment att = db::Attachment::create(testenv::PrivateServer::sysdba(data + "/EMPRESA.FDB"));
        att.detach();
    }
    QString data;
};

TEST_F(StartupConnection, OpensTheCompanyOfConexionIni)
{
    const QString folder = testenv::scratchFolder();
    writeFile(folder + "/puerto.txt", QByteArray::number(freePort()));
    writeFile(folder + "/Conexion.ini",
              conexionIniText(data, "EMPRESA.FDB", "SYSDBA", testenv::PrivateServer::sysdbaPassword()));
    auto form = start(folder);
    ASSERT_TRUE(form->started());
    EXPECT_EQ(logLines(folder).back(), "Conectado BD");
    EXPECT_TRUE(form->context().startupConnection.isAttached());
}

TEST_F(StartupConnection, FailureGoesToTheLogWithoutThePassword)
{
    const QString folder = testenv::scratchFolder();
    writeFile(folder + "/puerto.txt", QByteArray::number(freePort()));
    writeFile(folder + "/Conexion.ini", conexionIniText(data, "EMPRESA.FDB", "SYSDBA", "Clave-Secreta-9"));
    auto form = start(folder);
    // The listener runs; the last line is Firebird's message.
    EXPECT_TRUE(form->started());
    EXPECT_TRUE(answers(form->listener().port()));
    const QString last = logLines(folder).back();
    EXPECT_TRUE(last.contains("Your user name and password are not defined")) << last.toStdString();
    EXPECT_FALSE(readFile(folder + u'/' + kLogName).contains("Clave-Secreta-9"));
    EXPECT_FALSE(form->context().startupConnection.isAttached());
}

TEST(Heartbeat, EachTickAddsOneLine)
{
    const QString folder = testenv::scratchFolder();
    QDateTime now = kStart;
    server::TAPI_Norva_VTS service(folder, [&] { return now; });
    service.temporizadorTimer();
    now = now.addSecs(300);
    service.temporizadorTimer();
    EXPECT_EQ(readFile(service.heartbeatPath()),
              "14/12/2026 18:05:30 Ejecutado servicio\r\n14/12/2026 18:10:30 Ejecutado servicio\r\n");
    EXPECT_EQ(service.temporizador.interval(), 300000);
}

TEST(Heartbeat, AHeartbeatFileThatIsALinkIsNotWrittenThrough)
{
    const QString folder = testenv::scratchFolder();
    const QString outside = testenv::scratchFolder() + "/otro.txt";
    writeFile(outside, "ajeno\r\n");
    server::TAPI_Norva_VTS service(folder, [] { return kStart; });
    ASSERT_TRUE(QFile::link(outside, service.heartbeatPath()));
    service.temporizadorTimer();
    EXPECT_EQ(readFile(outside), "ajeno\r\n");
    EXPECT_EQ(QFileInfo(service.heartbeatPath()).symLinkTarget(), outside);
}

} // namespace
