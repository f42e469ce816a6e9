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

#include <arpa/inet.h>
#include <atomic>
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
        {"EtiqGetArticulosPrecios/E.FDB/U/C/K/P/S", "La función "},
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
    // Beyond the listener's own limit the answer is 414.
    EXPECT_EQ(call("POST", kRest + "VerificaRed/1002/" + std::string(1100000, 'Q')).status, 414);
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

TEST(HttpFrontProxy, ServerFunctionsIsWrittenWhenMissingOrOlderThanTheProgram)
{
    const QString folder = testenv::scratchFolder();
    const QString program = folder + "/API_VTS_NORVA";
    writeFile(program, "programa");
    writeFile(folder + "/js/otro.txt", "");
    server::StartupOptions options;
    options.web.programFile = program;
    RunningServer running(folder, options);
    ASSERT_TRUE(running.form->started());
    auto client = running.client();

    // Missing: written, then served.
    const Answer written = send(*client, "GET", "/js/serverfunctions.js");
    EXPECT_EQ(written.status, 200);
    EXPECT_EQ(written.contentType, "text/javascript");
    EXPECT_NE(written.body.find("Metodo.prototype.updateVerificaRed = function (VersionApp, Aplicacion, done, fail)"),
              std::string::npos);
    EXPECT_NE(written.body.find("NorvaVTS.call(\"POST\", \"Metodo\", \"VerificaRed\""), std::string::npos);
    EXPECT_EQ(readFile(folder + "/js/serverfunctions.js").toStdString(), written.body);

    // Newer than the program: served unchanged.
    writeFile(folder + "/js/serverfunctions.js", "// propio");
    EXPECT_EQ(send(*client, "GET", "/js/serverfunctions.js").body, "// propio");

    // Older than the program: written again.
    QFile js(folder + "/js/serverfunctions.js");
    ASSERT_TRUE(js.open(QIODevice::ReadWrite));
    ASSERT_TRUE(js.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    js.close();
    EXPECT_NE(send(*client, "GET", "/js/serverfunctions.js").body.find("updateValidaUsuario"),
              std::string::npos);

    // Not in a folder that does not exist, nor under templates.
    writeFile(folder + "/templates/x.txt", "");
    EXPECT_EQ(send(*client, "GET", "/nada/serverfunctions.js").body, rootPageBody());
    EXPECT_EQ(send(*client, "GET", "/templates/serverfunctions.js").body, rootPageBody());
    EXPECT_FALSE(QFileInfo::exists(folder + "/templates/serverfunctions.js"));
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
