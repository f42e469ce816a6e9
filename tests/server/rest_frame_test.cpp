// The REST frame with a method table of its own: verbs and prefixes, status codes, the
// answer body forms, the error forms, and the session table's cap.
#include "metodo.h"
#include "method_failure.h"
#include "rest_dispatcher.h"
#include "server_context.h"

#include "db/error.h"

#include <gtest/gtest.h>

using namespace server;

namespace {

MethodEntry answering(const QString &name, QStringList params, ErrorForm form,
                      std::function<QString(const Arguments &)> body)
{
    MethodEntry e;
    e.name = name;
    e.parameters = std::move(params);
    e.types.assign(size_t(e.parameters.size()), ParamType::Text);
    e.errorForm = form;
    e.invoke = [body = std::move(body)](Metodo &, const Arguments &a) {
        MethodResult r;
        r.content = body(a);
        return r;
    };
    return e;
}

class RestFrame : public ::testing::Test {
protected:
    RestFrame()
        : context(QStringLiteral("/nonexistent")),
          sessions({}, [this] { return std::make_shared<Metodo>(context); }),
          dispatcher(table, sessions, QStringLiteral("Metodo"))
    {
        auto name = [](const char *n) {
            return [n](const Arguments &) { return QString::fromLatin1(n); };
        };
        table.add(answering("updatePrueba", {}, ErrorForm::GeneralError, name("update")));
        table.add(answering("acceptPrueba", {}, ErrorForm::GeneralError, name("accept")));
        table.add(answering("cancelPrueba", {}, ErrorForm::GeneralError, name("cancel")));
        table.add(answering("Prueba", {}, ErrorForm::GeneralError, name("plain")));
        table.add(answering("updateBlanco", {}, ErrorForm::GeneralError,
                            [](const Arguments &) { return QStringLiteral(" "); }));
        table.add(answering("updateVacio", {}, ErrorForm::GeneralError,
                            [](const Arguments &) { return QString(); }));
        table.add(answering("updateEco", {"A", "B", "C"}, ErrorForm::GeneralError,
                            [](const Arguments &a) {
                                return a.text(0) + u'|' + a.text(1) + u'|' + a.text(2);
                            }));
    }

    WebResponse call(const std::string &verb, const std::string &path)
    {
        return dispatcher.dispatch({verb, "/Norva/VTS/Metodo/" + path, {}});
    }

    ServerContext context;
    MethodTable table;
    SessionTable sessions;
    RestDispatcher dispatcher;
};

TEST_F(RestFrame, VerbPrefixesAndStatus)
{
    struct Case {
        std::string verb;
        std::string body;
        int status;
    } cases[] = {
        {"POST", "update", 200}, {"PUT", "accept", 201}, {"DELETE", "cancel", 200}, {"GET", "plain", 200}};
    for (const Case &c : cases) {
        const WebResponse r = call(c.verb, "Prueba");
        EXPECT_EQ(r.body, c.body) << c.verb;
        EXPECT_EQ(r.status, c.status) << c.verb;
    }
}

TEST_F(RestFrame, AnswerBodyForms)
{
    // A single blank goes out as an empty body; an empty text as the framework's result.
    const WebResponse blank = call("POST", "Blanco");
    EXPECT_EQ(blank.body, "");
    EXPECT_EQ(blank.status, 200);
    const WebResponse empty = call("POST", "Vacio");
    EXPECT_EQ(empty.body, R"({"result":[""]})");
    EXPECT_EQ(empty.contentType.rfind("application/json", 0), 0u);
}

TEST_F(RestFrame, MissingTrailingArgumentsAreEmptyTexts)
{
    EXPECT_EQ(call("POST", "Eco/x").body, "x||");
    EXPECT_EQ(call("POST", "Eco/x//z").body, "x||z");
    EXPECT_EQ(call("POST", "Eco/x/y/z/").body, "x|y|z");
    EXPECT_EQ(call("POST", "Eco/x/y/z//").body,
              "Error general: El método Eco recibe 3 parámetros y se enviaron 5.");
}

TEST(RestFrameErrors, EveryFailureBecomesTheMethodsErrorForm)
{
    struct Case {
        ErrorForm form;
        std::string expected;
    } cases[] = {
        {ErrorForm::GeneralError, "Error general: falla"},
        {ErrorForm::XmlGeneralError, "<Error>Error general: falla</Error>"},
        {ErrorForm::MessageOnly, "falla"},
        {ErrorForm::Ticket, "Error_XSPX_falla"},
        {ErrorForm::ESemicolon, "E;falla"},
        {ErrorForm::EDoubleSemicolon, "E;;falla"},
        {ErrorForm::EColonSemicolon, "E;:;falla"},
        {ErrorForm::ErrorColon, "Error: falla"},
    };
    // Whatever is thrown: our failures, the database layer's errors, anything else.
    std::vector<std::function<void()>> throwers = {
        [] { throw MethodFailure(QStringLiteral("falla")); },
        [] { throw db::Error(QStringLiteral("falla")); },
        [] { throw std::runtime_error("falla"); },
    };
    for (const Case &c : cases) {
        for (auto &thrower : throwers) {
            ServerContext context(QStringLiteral("/nonexistent"));
            MethodTable table;
            MethodEntry e = answering("updateFalla", {}, c.form, [&](const Arguments &) -> QString {
                thrower();
                return {};
            });
            table.add(std::move(e));
            SessionTable sessions({}, [&] { return std::make_shared<Metodo>(context); });
            RestDispatcher dispatcher(table, sessions, QStringLiteral("Metodo"));
            const WebResponse r = dispatcher.dispatch({"POST", "/Norva/VTS/Metodo/Falla", {}});
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body, c.expected);
        }
    }
    // The string routines' failures are the framework's: 500 with its JSON error.
    ServerContext context(QStringLiteral("/nonexistent"));
    MethodTable table;
    table.add(answering("Rutina", {}, ErrorForm::Framework, [](const Arguments &) -> QString {
        throw MethodFailure(QStringLiteral("falla"));
    }));
    SessionTable sessions({}, [&] { return std::make_shared<Metodo>(context); });
    RestDispatcher dispatcher(table, sessions, QStringLiteral("Metodo"));
    const WebResponse r = dispatcher.dispatch({"GET", "/Norva/VTS/Metodo/Rutina", {}});
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, R"({"error":"falla"})");
}

TEST(RestFrameTable, EveryMethodOfTheListIsRoutedWithItsParameters)
{
    const MethodTable &methods = Metodo::methods();
    struct Case {
        const char *name;
        int parameters;
        ErrorForm form;
    } cases[] = {
        {"updateVerificaRed", 2, ErrorForm::MessageOnly},
        {"updateValidaUsuario", 3, ErrorForm::GeneralError},
        {"updateTInvSetRegistrar", 17, ErrorForm::GeneralError},
        {"updateTInvGetExisteRegistro", 17, ErrorForm::GeneralError},
        {"updateEtiqGetArticulos", 5, ErrorForm::XmlGeneralError},
        {"updateSetExterna", 7, ErrorForm::GeneralError},
        {"updateMesVerSetDoctoVerifLotes", 13, ErrorForm::ErrorColon},
        {"updateMesaVerGetClaves", 7, ErrorForm::EColonSemicolon},
        {"updateMesVerSetDoctoVerifT", 8, ErrorForm::ErrorColon},
    };
    for (const Case &c : cases) {
        const MethodEntry *e = methods.find(QString::fromLatin1(c.name));
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->parameters.size(), c.parameters) << c.name;
        EXPECT_EQ(e->errorForm, c.form) << c.name;
    }
    const MethodEntry *registrar = methods.find(QStringLiteral("updateTInvSetRegistrar"));
    EXPECT_EQ(registrar->parameters.indexOf("AlmacenID"), 12);
    EXPECT_EQ(registrar->types[12], ParamType::Integer);
    EXPECT_EQ(methods.find(QStringLiteral("updateSetExterna"))->types[6], ParamType::Double);
}

TEST(SessionTableCap, AFullTableDropsTheSessionUnusedTheLongest)
{
    long long minute = 0;
    SessionOptions options;
    options.cap = 2;
    options.now = [&] { return std::chrono::steady_clock::time_point(std::chrono::minutes(minute)); };
    ServerContext context(QStringLiteral("/nonexistent"));
    SessionTable table(options, [&] { return std::make_shared<Metodo>(context); });
    const QString a = table.acquire({}).id;
    minute = 1;
    const QString b = table.acquire({}).id;
    minute = 2;
    EXPECT_EQ(table.acquire(a).id, a);   // a used after b
    minute = 3;
    const QString c = table.acquire({}).id;
    EXPECT_EQ(table.acquire(a).id, a);
    EXPECT_EQ(table.acquire(c).id, c);
    EXPECT_NE(table.acquire(b).id, b);   // b went to make room
}

} // namespace
