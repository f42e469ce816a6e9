// The HTTP front over real HTTP on 127.0.0.1: the root page, the REST dispatcher's paths,
// verbs and sessions, typed parameters, the version check, static files and the refused
// paths, serverfunctions.js, long targets and idle keep-alive connections.
#include "server_test_support.h"

#include "firebird_env.h"
#include "root_page.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace servertest;

namespace {

const std::string kRest = "/Norva/VTS/Metodo/";

std::string rootPageBody()
{
    return server::rootPage().toUtf8().toStdString();
}

QString sessionId(const std::string &pragma)
{
    return server::SessionTable::idFromPragma(QString::fromStdString(pragma));
}

class HttpFront : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testenv::scratchFolder();
        running = std::make_unique<RunningServer>(folder);
        ASSERT_TRUE(running->form->started()) << running->form->Memo1.join('\n').toStdString();
        client = running->client();
    }

    Answer call(const std::string &verb, const std::string &target, const std::string &pragma = {})
    {
        return send(*client, verb, target, pragma);
    }

    QString folder;
    std::unique_ptr<RunningServer> running;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(HttpFront, RootAndAnyOtherPathAnswerTheRootPage)
{
    for (const auto &[verb, target] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "/"}, {"GET", "/cualquier/cosa"}, {"POST", "/otra?x=1"}, {"GET", "/NorvX"}}) {
        const Answer a = call(verb, target);
        EXPECT_EQ(a.status, 200) << target;
        EXPECT_EQ(a.body, rootPageBody()) << target;
        EXPECT_EQ(a.contentType.rfind("text/html", 0), 0u) << target;
    }
    EXPECT_NE(rootPageBody().find("<title>API Norva</title>\r\n"), std::string::npos);
    EXPECT_NE(rootPageBody().find("\r\n Versión 2026 V1.04.01\r\n"), std::string::npos);
}

TEST_F(HttpFront, RestPathsThatNameNoMethodAnswerTheFrameworkError)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"POST", "/norvaX"},
        {"POST", "/Norva/VTS/"},
        {"POST", "/Norva/VTS/Otra/VerificaRed/1002/Arvelo"},
        {"GET", "/Norva/VTS/DSAdmin/GetPlatformName"},
        {"GET", "/Norva/VTS/DSMetadata/GetDatabase"},
        {"GET", "/Norva/cache/1"},
        {"POST", "/Norva/VTS/Metodo/NoExiste/1"},
        {"POST", "/Norva/VTS/Metodo/"},
    };
    for (const auto &[verb, target] : cases) {
        const Answer a = call(verb, target);
        EXPECT_EQ(a.status, 404) << target;
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(a.body)).object();
        EXPECT_TRUE(json.contains("error")) << target << " " << a.body;
    }
}

TEST_F(HttpFront, VerbSelectsTheMethodName)
{
    // POST calls update + name.
    EXPECT_EQ(call("POST", kRest + "VerificaRed/1002/Arvelo").body, "Ok");
    // GET looks for the plain name, PUT for accept + name, DELETE for cancel + name.
    for (const std::string verb : {"GET", "PUT", "DELETE"}) {
        const Answer a = call(verb, kRest + "VerificaRed/1002/Arvelo");
        EXPECT_EQ(a.status, 404) << verb;
        EXPECT_NE(a.body.find("error"), std::string::npos) << verb;
    }
    // A string routine is reached with GET and answers the framework's JSON result.
    const Answer routine = call("GET", kRest + "CadenaValida/O'Brien%E2%80%99s");
    EXPECT_EQ(routine.status, 200);
    EXPECT_EQ(routine.body, R"({"result":["OBriens",false]})");
    EXPECT_EQ(call("GET", kRest + "Explode/%2C/a%2Cb%2C").body, R"({"result":[["a","b",""]]})");
    // Method and class names in any letter case.
    EXPECT_EQ(call("POST", "/norva/vts/metodo/verificared/1002/Arvelo").body, "Ok");
    // Other verbs are refused.
    auto patched = client->Patch((kRest + "VerificaRed/1002/Arvelo").c_str());
    ASSERT_TRUE(patched);
    EXPECT_EQ(patched->status, 405);
}

TEST_F(HttpFront, SegmentsAreSplitOnRawSlashesAndDecodedOneByOne)
{
    // "%2F" stays inside its argument; "+" stays "+"; UTF-8 and Windows-1252 bytes.
    EXPECT_EQ(call("GET", kRest + "CadenaValida/3%2F8+x").body, R"({"result":["3/8+x",true]})");
    EXPECT_EQ(call("GET", kRest + "EscaparCaracter/Pe%C3%B1a").body, R"({"result":["Peña"]})");
    EXPECT_EQ(call("GET", kRest + "EscaparCaracter/Pe%F1a").body, R"({"result":["Peña"]})");
    // A segment ending in a byte that would begin a UTF-8 sequence is Windows-1252 too.
    EXPECT_EQ(call("GET", kRest + "EscaparCaracter/A%D1").body, R"({"result":["AÑ"]})");
    EXPECT_EQ(call("GET", kRest + "EscaparCaracter/%C2").body, R"({"result":["Â"]})");
    EXPECT_EQ(call("GET", kRest + "EscaparCaracter/Pe%F1").body, R"({"result":["Peñ"]})");
    // A "%" without two hex digits stays as it is; a query is not an argument.
    EXPECT_EQ(call("GET", kRest + "EscaparCaracter/50%25%zz?x=1").body, R"({"result":["50%%zz"]})");
    // An encoded application name reaches the method decoded.
    EXPECT_EQ(call("POST", kRest + "VerificaRed/1001/%41rvelo").body.rfind("La versión de su App", 0), 0u);
}

TEST_F(HttpFront, VerificaRedVersions)
{
    const std::string cod1001 =
        "La API en su servidor no es compatible con la versión de su App, actualicé su API en el "
        "servidor Ventrago para solucionar este problema. Cod: 1001";
    const std::string cod1002 =
        "La versión de su App no es compatible con la versión del servidor. Actualice su "
        "aplicación desde Google Play. Cod: 1002";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1002/Arvelo", "Ok"},
        {"1001/Arvelo", cod1002},
        {"1003/Arvelo", cod1001},
        {"1003/Etiquetas", "Ok"},
        {"1002/Etiquetas", cod1002},
        {"1004/Etiquetas", cod1001},
        {"5/Otra", "Ok"},
        {"1001/%20Arvelo%20", cod1002},   // the name is trimmed
        {"1001/arvelo", "Ok"},            // and compared as written
        {"-7/Arvelo", cod1002},
        {"1002/Arvelo/", "Ok"},           // one empty segment after a final "/"
    };
    for (const auto &[args, expected] : cases) {
        const Answer a = call("POST", kRest + "VerificaRed/" + args);
        EXPECT_EQ(a.status, 200) << args;
        EXPECT_EQ(a.body, expected) << args;
        EXPECT_EQ(a.contentType.rfind("text/plain", 0), 0u) << args;
    }
}

TEST_F(HttpFront, TypedParameterThatDoesNotConvertAnswersTheMethodErrorForm)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc/Arvelo", "abc"},
        {"10.5/Arvelo", "10.5"},
        {"%201002/Arvelo", " 1002"},
        {"99999999999/Arvelo", "99999999999"},
        {"0x10/Arvelo", "0x10"},
        {"", ""},
    };
    for (const auto &[args, shown] : cases) {
        const Answer a = call("POST", kRest + "VerificaRed/" + args);
        EXPECT_EQ(a.status, 200) << args;
        // updateVerificaRed's error form is the message alone.
        EXPECT_EQ(a.body, "El parámetro VersionApp debe ser un número entero: \"" + shown + "\".")
            << args;
    }
    // Too many arguments: the method's error form too ("Error general: " for ValidaUsuario).
    const Answer extra = call("POST", kRest + "ValidaUsuario/a/b/c/d");
    EXPECT_EQ(extra.body,
              "Error general: El método ValidaUsuario recibe 3 parámetros y se enviaron 4.");
}

TEST_F(HttpFront, MethodsNotBuiltAnswerTheirOwnErrorForm)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ValidaUsuarioEtiq/E.FDB/U/C", "Error general: "},
        {"TInvGetAlmacenes/E.FDB/U/C", "<Error>Error general: "},
        {"EtiqGetArticulosPrecios/E.FDB/U/C/K/P/S", "Conectando a la base de datos: "},
        {"EtiqGetTicket/E.FDB/U/C/K/1", "Error_XSPX_"},
        {"ValidaPrefer/E.FDB/U/C/1", "E;"},
        {"LiberaDocto/E.FDB/U/C/T", "E;;"},
        {"MesaVerGetSurtidor/E.FDB/S", "E;"},
        {"MesVerGetEstatusListSurt/E.FDB/S", "E;:;"},
        {"MesVerSetDoctoVerifT/E.FDB/U/1/1/1/1/1/1", "Error: "},
    };
    for (const auto &[args, prefix] : cases) {
        const Answer a = call("POST", kRest + args);
        EXPECT_EQ(a.status, 200) << args;
        EXPECT_EQ(a.body.rfind(prefix, 0), 0u) << args << " -> " << a.body;
    }
    // Its integer parameters are still typed.
    EXPECT_EQ(call("POST", kRest + "ValidaPrefer/E.FDB/U/C/x").body,
              "E;El parámetro AlmacenID debe ser un número entero: \"x\".");
}

TEST_F(HttpFront, SessionIsKeptThroughThePragmaHeader)
{
    const Answer first = call("POST", kRest + "VerificaRed/1002/Arvelo");
    const QString id = sessionId(first.pragma);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(first.pragma, "dssession=" + id.toStdString() + ",dssessionexpires=1200000");

    const Answer again = call("POST", kRest + "VerificaRed/1002/Arvelo", "dssession=" + id.toStdString());
    EXPECT_EQ(sessionId(again.pragma), id);
    // Another client without the header, or with an unknown id, gets a session of its own.
    const Answer other = call("POST", kRest + "VerificaRed/1002/Arvelo");
    EXPECT_NE(sessionId(other.pragma), id);
    const Answer unknown = call("POST", kRest + "VerificaRed/1002/Arvelo", "dssession=NOEXISTE");
    EXPECT_NE(sessionId(unknown.pragma), QStringLiteral("NOEXISTE"));
    EXPECT_FALSE(sessionId(unknown.pragma).isEmpty());
}

TEST(HttpFrontSessions, SessionEndsAfterTwentyMinutesWithoutCalls)
{
    auto clock = std::make_shared<std::atomic<long long>>(0);   // minutes
    server::StartupOptions options;
    options.web.sessions.now = [clock] {
        return std::chrono::steady_clock::time_point(std::chrono::minutes(clock->load()));
    };
    RunningServer running(testenv::scratchFolder(), options);
    ASSERT_TRUE(running.form->started());
    auto client = running.client();
    const std::string target = kRest + "VerificaRed/1002/Arvelo";

    const QString id = sessionId(send(*client, "POST", target).pragma);
    // 19 minutes after each call the session is still there, and the wait starts again.
    clock->store(19);
    EXPECT_EQ(sessionId(send(*client, "POST", target, "dssession=" + id.toStdString()).pragma), id);
    clock->store(38);
    EXPECT_EQ(sessionId(send(*client, "POST", target, "dssession=" + id.toStdString()).pragma), id);
    // 20 minutes without a call end it: the client gets a new session.
    clock->store(58);
    const QString next = sessionId(send(*client, "POST", target, "dssession=" + id.toStdString()).pragma);
    EXPECT_FALSE(next.isEmpty());
    EXPECT_NE(next, id);
}

TEST_F(HttpFront, TargetsOfSeventyKilobytesReachTheMethod)
{
    // The counting app sends its lots list base64 in the path.
    const std::string lots(70000, 'Q');
    EXPECT_EQ(call("POST", kRest + "VerificaRed/1002/" + lots).body, "Ok");
    const Answer echoed = call("GET", kRest + "EscaparCaracter/" + lots + "'");
    EXPECT_EQ(echoed.body, R"({"result":[")" + lots + R"(''"]})");
    // The connection stays usable afterwards.
    EXPECT_EQ(call("POST", kRest + "VerificaRed/1002/Arvelo").body, "Ok");
}

TEST_F(HttpFront, ATargetPastTheCapIsAnsweredInTheMethodsErrorFormWithoutRunningIt)
{
    const QString tooLong = QStringLiteral(
        "La solicitud excede la longitud máxima que admite el servidor; no se procesó.");
    const std::string beyond(1100000, 'Q');
    const struct {
        std::string verb, target;
        int status;
        QString body;
    } cases[] = {
        {"POST", kRest + "VerificaRed/1002/" + beyond, 200, tooLong},
        {"POST", kRest + "TInvSetRegistrar/BD/SYSDBA/" + beyond, 200, QStringLiteral("Error general: ") + tooLong},
        // Not a method: no answer of a method, and no file looked up.
        {"GET", "/estilos/" + beyond, 414, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.substr(0, 40));
        const Answer a = call(c.verb, c.target);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(QString::fromStdString(a.body), c.body);
        // The next call is served as usual.
        EXPECT_EQ(call("POST", kRest + "VerificaRed/1002/Arvelo").body, "Ok");
    }
}

class StaticFiles : public HttpFront {
protected:
    void SetUp() override
    {
        HttpFront::SetUp();
        outside = testenv::scratchFolder();
        writeFile(folder + "/sub/estilo.css", "body { color: red; }");
        writeFile(folder + "/sub/IMG.PNG", "\x89PNG");
        writeFile(folder + "/sub/hondo/pagina.html", "<p>hola</p>");
        writeFile(folder + "/foto.JPE", "jpeg");
        writeFile(folder + "/templates/etiqueta.css", "plantilla");
        writeFile(folder + "/Templates/otra.js", "plantilla");
        writeFile(folder + "/sub/templates/x.gif", "plantilla");
        writeFile(folder + "/Conexion.ini", "[CONEXION]\r\nPASSWD=secreto\r\n");
        writeFile(folder + "/datos.txt", "privado");
        writeFile(outside + "/fuera.css", "fuera");
        QFile::link(outside + "/fuera.css", folder + "/sub/fuera.css");
        QFile::link(folder + "/templates/etiqueta.css", folder + "/sub/plantilla.css");
        QFile::link(folder + "/Conexion.ini", folder + "/sub/ini.css");
        QFile::link(outside, folder + "/externa");
    }
    QString outside;
};

TEST_F(StaticFiles, FilesOfTheProgramFolderAreServedAsTheyAre)
{
    struct Case {
        std::string target;
        std::string body;
        std::string type;
    } cases[] = {
        {"/sub/estilo.css", "body { color: red; }", "text/css"},
        {"/sub/est%69lo.css", "body { color: red; }", "text/css"},
        {"/sub/IMG.PNG", "\x89PNG", "image/x-png"},
        {"/sub/hondo/pagina.html?v=2", "<p>hola</p>", "text/html"},
        {"/foto.JPE", "jpeg", "image/jpeg"},
    };
    for (const Case &c : cases) {
        const Answer a = call("GET", c.target);
        EXPECT_EQ(a.status, 200) << c.target;
        EXPECT_EQ(a.body, c.body) << c.target;
        EXPECT_EQ(a.contentType, c.type) << c.target;
    }
}

TEST_F(StaticFiles, RefusedPathsAnswerTheRootPage)
{
    const std::string refused[] = {
        "/templates/etiqueta.css",
        "/Templates/otra.js",
        "/sub/templates/x.gif",
        "/sub/../templates/etiqueta.css",
        "/sub/%2e%2e/templates/etiqueta.css",
        "/sub%2Festilo.css",
        "/sub%2festilo.css",
        "/sub%5Cestilo.css",
        "/sub\\estilo.css",
        "/sub/estilo.css%00.css",
        "/Conexion.ini",
        "/datos.txt",
        "/puerto.txt",
        "/sub/fuera.css",
        "/externa/fuera.css",
        "/sub/plantilla.css",
        "/sub/ini.css",
        "/sub/nada.css",
        "/sub",
    };
    for (const std::string &target : refused) {
        const Answer a = call("GET", target);
        EXPECT_EQ(a.status, 200) << target;
        EXPECT_EQ(a.body, rootPageBody()) << target;
    }
}

TEST(HttpFrontProxy, ServerFunctionsIsWrittenOnceAtStartUpBesideTheProgram)
{
    const QString folder = testenv::scratchFolder();
    const QString program = folder + "/API_VTS_NORVA";
    const QString script = folder + "/serverfunctions.js";
    writeFile(program, "programa");
    writeFile(folder + "/js/otro.txt", "");
    server::StartupOptions options;
    options.web.programFile = program;
    auto startAndAsk = [&](const std::string &target) {
        RunningServer running(folder, options);
        EXPECT_TRUE(running.form->started());
        auto client = running.client();
        return send(*client, "GET", target);
    };
    auto age = [](const QString &path, int days) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(days), QFileDevice::FileModificationTime));
    };

    // Missing: written at start-up, then served.
    const Answer written = startAndAsk("/serverfunctions.js");
    EXPECT_EQ(written.status, 200);
    EXPECT_EQ(written.contentType, "text/javascript");
    EXPECT_NE(written.body.find("Metodo.prototype.updateVerificaRed = function (VersionApp, Aplicacion, done, fail)"),
              std::string::npos);
    EXPECT_NE(written.body.find("NorvaVTS.call(\"POST\", \"Metodo\", \"VerificaRed\""), std::string::npos);
    EXPECT_EQ(readFile(script).toStdString(), written.body);

    // Newer than the program: kept and served unchanged.
    writeFile(script, "// propio");
    age(script, 2);
    EXPECT_EQ(startAndAsk("/serverfunctions.js").body, "// propio");

    // Older than the program: written again at the next start.
    age(script, -2);
    EXPECT_NE(startAndAsk("/serverfunctions.js").body.find("updateValidaUsuario"), std::string::npos);

    // Requests in subfolders write nothing and get the root page, a copy there too.
    {
        RunningServer running(folder, options);
        ASSERT_TRUE(running.form->started());
        auto client = running.client();
        writeFile(folder + "/templates/x.txt", "");
        for (const char *target : {"/js/serverfunctions.js", "/nada/serverfunctions.js", "/templates/serverfunctions.js"})
            EXPECT_EQ(send(*client, "GET", target).body, rootPageBody()) << target;
        EXPECT_FALSE(QFileInfo::exists(folder + "/js/serverfunctions.js"));
        EXPECT_FALSE(QFileInfo::exists(folder + "/templates/serverfunctions.js"));
        writeFile(folder + "/js/serverfunctions.js", "// copia");
        EXPECT_EQ(send(*client, "GET", "/js/serverfunctions.js").body, rootPageBody());
    }

    // A link beside the program is not written through, however old its target.
    const QString outside = testenv::scratchFolder() + "/fuera.js";
    writeFile(outside, "// fuera");
    age(outside, -2);
    QFile::remove(script);
    ASSERT_TRUE(QFile::link(outside, script));
    startAndAsk("/");
    EXPECT_EQ(readFile(outside), "// fuera");
    EXPECT_EQ(QFileInfo(script).symLinkTarget(), outside);
}

// A socket that connects, sends one request and then stays idle on its kept-alive
// connection, as a phone in a pocket does.
int idlePhone(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        return -1;
    const std::string request =
        "POST /Norva/VTS/Metodo/VerificaRed/1002/Arvelo HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    ::recv(fd, buffer, sizeof buffer, 0);
    return fd;
}

// Sends `bytes` on a connection of its own and reads what comes back until the server
// closes it (or five seconds pass).
std::string rawExchange(int port, const std::string &bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return {};
    }
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, size_t(n));
    ::close(fd);
    return answer;
}

// The status lines of the answers in `answer`, in order.
std::vector<std::string> statusLines(const std::string &answer)
{
    std::vector<std::string> lines;
    for (size_t at = answer.find("HTTP/1.1 "); at != std::string::npos; at = answer.find("HTTP/1.1 ", at + 1))
        lines.push_back(answer.substr(at, answer.find("\r\n", at) - at));
    return lines;
}

const std::string kVerify = "POST /Norva/VTS/Metodo/VerificaRed/1002/Arvelo HTTP/1.1\r\nHost: x\r\n";
const std::string kLast = kVerify + "Content-Length: 0\r\nConnection: close\r\n\r\n";
// A body that reads as a request of its own when it is not taken as a body.
const std::string kHidden = "GET /Norva/VTS/Metodo/EscaparCaracter/oculto HTTP/1.1\r\nHost: x\r\n\r\n";

TEST_F(HttpFront, BodiesAreReadBeforeTheAnswerSoTheNextRequestGetsItsOwnAnswer)
{
    std::string chunked;
    for (size_t at = 0; at < kHidden.size(); at += 10) {
        const std::string part = kHidden.substr(at, 10);
        char size[16];
        std::snprintf(size, sizeof size, "%zx;ext=1\r\n", part.size());
        chunked += size + part + "\r\n";
    }
    chunked += "0\r\nX-Trailer: y\r\n\r\n";
    const struct {
        const char *what;
        std::string request;
    } cases[] = {
        {"sized", kVerify + "Content-Length: " + std::to_string(kHidden.size()) + "\r\n\r\n" + kHidden},
        {"chunked", kVerify + "Transfer-Encoding: chunked\r\n\r\n" + chunked},
        {"expecting 100", kVerify + "Expect: 100-continue\r\nContent-Length: " + std::to_string(kHidden.size()) +
                              "\r\n\r\n" + kHidden},
        {"a GET with a body", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kHidden.size()) +
                                  "\r\n\r\n" + kHidden},
    };
    for (const auto &c : cases) {
        const std::string answer = rawExchange(running->port, c.request + kLast);
        std::vector<std::string> lines = statusLines(answer);
        std::erase(lines, "HTTP/1.1 100 Continue");
        EXPECT_EQ(lines, (std::vector<std::string>{"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"})) << c.what << "\n" << answer;
        EXPECT_EQ(answer.find("oculto"), std::string::npos) << c.what;
        EXPECT_EQ(answer.substr(answer.size() - 2), "Ok") << c.what;
    }
}

TEST_F(HttpFront, BodiesThatCannotBeReadAreRefusedAndTheConnectionClosed)
{
    const struct {
        const char *what;
        std::string head;
        std::string status;
    } cases[] = {
        {"over the payload limit", "Content-Length: 2000000\r\n", "HTTP/1.1 413 Payload Too Large"},
        // Refused before the client is told to send its body.
        {"over the limit, waiting for leave", "Expect: 100-continue\r\nContent-Length: 2000000\r\n",
         "HTTP/1.1 413 Payload Too Large"},
        {"a length and chunks", "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n", "HTTP/1.1 400 Bad Request"},
        {"two lengths", "Content-Length: 3\r\nContent-Length: 4\r\n", "HTTP/1.1 400 Bad Request"},
        {"a length that is no number", "Content-Length: -3\r\n", "HTTP/1.1 400 Bad Request"},
        {"a chunk size that is no number", "Transfer-Encoding: chunked\r\n", "HTTP/1.1 400 Bad Request"},
        {"an unknown coding", "Transfer-Encoding: gzip\r\n", "HTTP/1.1 501 Not Implemented"},
    };
    for (const auto &c : cases) {
        // The request after it is never answered: the connection ends with the refusal.
        const std::string answer = rawExchange(running->port, kVerify + c.head + "\r\nzz\r\n" + kLast);
        EXPECT_EQ(statusLines(answer), std::vector<std::string>{c.status}) << c.what << "\n" << answer;
    }
    EXPECT_EQ(call("POST", kRest + "VerificaRed/1002/Arvelo").body, "Ok");
}

TEST_F(HttpFront, HeaderFloodsAreRefusedWith431)
{
    auto headers = [](int count, size_t valueLength) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "X-Relleno-" + std::to_string(i) + ": " + std::string(valueLength, 'v') + "\r\n";
        return text;
    };
    const struct {
        const char *what;
        std::string headers;
        std::vector<std::string> statuses;
    } cases[] = {
        {"97 headers and the 3 of the requests", headers(97, 10), {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"}},
        {"101 headers", headers(101, 10), {"HTTP/1.1 431 Request Header Fields Too Large"}},
        {"10,000 headers", headers(10000, 10), {"HTTP/1.1 431 Request Header Fields Too Large"}},
        {"one header of 70,000 bytes", headers(1, 70000), {"HTTP/1.1 431 Request Header Fields Too Large"}},
        {"60,000 bytes in 10 headers", headers(10, 6000), {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"}},
    };
    for (const auto &c : cases) {
        const std::string answer = rawExchange(running->port, kVerify + c.headers + "Content-Length: 0\r\n\r\n" + kLast);
        EXPECT_EQ(statusLines(answer), c.statuses) << c.what;
    }
    EXPECT_EQ(call("POST", kRest + "VerificaRed/1002/Arvelo").body, "Ok");
}

TEST_F(HttpFront, TheListenBacklogIsTheSystemsMaximum)
{
    QFile limit(QStringLiteral("/proc/sys/net/core/somaxconn"));
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const QByteArray expected = limit.readAll().trimmed();
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-ltnH"), QStringLiteral("sport = :%1").arg(running->port)});
    ASSERT_TRUE(ss.waitForFinished(10000));
    // State, Recv-Q, Send-Q (the backlog of a listening socket), ...
    const QList<QByteArray> fields = ss.readAllStandardOutput().simplified().split(' ');
    ASSERT_GE(fields.size(), 3) << fields.join(' ').toStdString();
    EXPECT_EQ(fields[2], expected);
}

TEST(HttpFrontThreads, IdleKeptAliveConnectionsDoNotStarveOthers)
{
    server::StartupOptions options;
    options.listener.keepAliveTimeoutSec = 120;   // longer than the client below waits
    RunningServer running(testenv::scratchFolder(), options);
    ASSERT_TRUE(running.form->started());
    std::vector<int> phones;
    for (int i = 0; i < 64; ++i)
        phones.push_back(idlePhone(running.port));
    auto client = running.client();
    client->set_read_timeout(20, 0);
    EXPECT_EQ(send(*client, "POST", kRest + "VerificaRed/1002/Arvelo").body, "Ok");
    for (int fd : phones)
        ::close(fd);
}

} // namespace
