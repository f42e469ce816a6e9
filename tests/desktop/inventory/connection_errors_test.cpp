#include "desktop/inventory/connection_errors.h"

#include "db/db.h"
#include "scripted_messages.h"

#include <gtest/gtest.h>

using namespace inventory;

namespace {

const QString kLogin = QStringLiteral("El usuario o la contraseña no son válidos.");
const QString kNetwork = QStringLiteral("No se puede hacer contacto con el servidor.");
const QString kFolder = QStringLiteral("La carpeta de datos Ventrago no es válida.");
const QString kLibrary = QStringLiteral(
    "No es posible cargar la librería fbclient.dll. \rIntente copiarla a la carpeta del programa e "
    "intente nuevamente.");
const QString kPrivilege = QStringLiteral("El usuario no cuenta con permisos.");

TEST(ConnectionErrors, MessagesByKindAndWording)
{
    struct Case {
        const char *text;
        db::ErrorKind kind;
        QStringList first;
        QStringList every;
    };
    const QString general = QStringLiteral(
        "Ha ocurrido un error al intentarse conectar a la base de datos. \rError: ");
    const Case cases[] = {
        // Recognised by the code the layer classified, whatever the wording.
        {"acceso denegado", db::ErrorKind::LoginRefused, {kLogin}, {kLogin}},
        {"sin red", db::ErrorKind::Network, {kNetwork}, {kNetwork}},
        {"I/O error during \"open\" operation for file \"/x/Config.fdb\"\nError while trying to open file",
         db::ErrorKind::MissingFile, {kFolder}, {kFolder}},
        {"cannot load", db::ErrorKind::ClientLibrary, {kLibrary}, {}},
        {"no permission for read/select access to TABLE SUCURSALES", db::ErrorKind::NoPrivilege,
         {general + QStringLiteral("no permission for read/select access to TABLE SUCURSALES")}, {kPrivilege}},
        // Recognised by the wording of older engines.
        {"I/O error for file \"C:\\x.fdb\"", db::ErrorKind::Other, {kFolder}, {kFolder}},
        {"Unable to complete network request to host \"srv\".", db::ErrorKind::Other, {kNetwork}, {kNetwork}},
        {"This user does not have privilege to perform this operation", db::ErrorKind::Other,
         {general + QStringLiteral("This user does not have privilege to perform this operation")}, {kPrivilege}},
        // Several phrases: the company table shows each, the first-match table one.
        {"Your user name and password are not defined.\nUnable to complete network request",
         db::ErrorKind::LoginRefused, {kLogin}, {kLogin, kNetwork}},
        {"something else", db::ErrorKind::Other, {general + QStringLiteral("something else")}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const db::Error e(QString::fromUtf8(c.text), c.kind);
        EXPECT_EQ(connectionFailureMessages(e, ConnectionFailureTable::FirstMatch), c.first);
        EXPECT_EQ(connectionFailureMessages(e, ConnectionFailureTable::EveryMatch), c.every);
    }
}

// A failed action after the login: a lost server is told in the program's words, with the way
// back, before the engine's text; other errors keep the general text.
TEST(ConnectionErrors, ActionsTellALostConnectionInSpanish)
{
    const QString lost = QStringLiteral(
        "Se perdió la conexión con el servidor de la base de datos.\rVerifique la red y el servidor, y "
        "vuelva a iniciar sesión para reconectarse.");
    EXPECT_EQ(databaseErrorMessage(db::Error(QStringLiteral("connection lost to database"), db::ErrorKind::Network)),
              lost + QStringLiteral("\rconnection lost to database"));
    EXPECT_EQ(databaseErrorMessage(db::Error(QStringLiteral("violation"), db::ErrorKind::UniqueViolation)),
              QStringLiteral("Ha ocurrido un error con la base de datos:\rviolation"));

    // The client library's own error for a server that does not answer.
    try {
        db::ConnectParams p;
        p.database = QStringLiteral("127.0.0.1/1:/nada/empresa.fdb");
        p.user = QStringLiteral("SYSDBA");
        p.password = QStringLiteral("x");
        db::Attachment::attach(p);
        FAIL() << "attached to a closed port";
    } catch (const db::Error &e) {
        EXPECT_TRUE(db::isNetworkError(e)) << qPrintable(e.text());
        EXPECT_TRUE(databaseErrorMessage(e).startsWith(lost + u'\r')) << qPrintable(databaseErrorMessage(e));
    }
}

// What an action says when it fails: its own words and the engine's text, or, for a lost
// server, the offer to reconnect and what came of it.
TEST(ConnectionErrors, AFailedActionSaysWhatFailedAndOffersToReconnectALostServer)
{
    const QString ask = QStringLiteral(
        "Se perdió la conexión con el servidor de la base de datos.\r¿Desea reconectarse ahora?\rError: lost");
    const QString back = QStringLiteral("Se restableció la conexión con la base de datos. Repita la operación.");
    const QString failed = QStringLiteral(
        "No se pudo restablecer la conexión con el servidor de la base de datos. Verifique la red y el servidor, "
        "e intente de nuevo.\rError: still away");
    const db::Error other(QStringLiteral("violation"), db::ErrorKind::UniqueViolation);
    const db::Error lost(QStringLiteral("lost"), db::ErrorKind::Network);
    enum class Way { None, Works, Fails };
    struct Case {
        const char *name;
        const db::Error *error;
        QString action;
        Way reconnect;
        ui::MessageAnswer answer;
        QStringList shown;
        int reconnects;
    } cases[] = {
        {"own words", &other, QStringLiteral("No se pudo iniciar el inventario."), Way::Works, ui::MessageAnswer::Yes,
         {QStringLiteral("No se pudo iniciar el inventario.\rError: violation")}, 0},
        {"general words", &other, {}, Way::Works, ui::MessageAnswer::Yes,
         {QStringLiteral("Ha ocurrido un error con la base de datos:\rviolation")}, 0},
        {"lost, nothing to bring back", &lost, QStringLiteral("No se pudo iniciar el inventario."), Way::None,
         ui::MessageAnswer::Yes, {databaseErrorMessage(lost)}, 0},
        {"lost, Yes", &lost, QStringLiteral("No se pudo iniciar el inventario."), Way::Works, ui::MessageAnswer::Yes,
         {ask, back}, 1},
        {"lost, No", &lost, {}, Way::Works, ui::MessageAnswer::No, {ask}, 0},
        {"lost, Yes, still away", &lost, {}, Way::Fails, ui::MessageAnswer::Yes, {ask, failed}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int reconnects = 0;
        if (c.reconnect == Way::None)
            setReconnect({});
        else
            setReconnect([&, fails = c.reconnect == Way::Fails] {
                ++reconnects;
                if (fails)
                    throw db::Error(QStringLiteral("still away"), db::ErrorKind::Network);
            });
        ui::ScriptedMessages messages;
        messages.answerNext(c.answer);
        reportDatabaseError(*c.error, messages, c.action);
        QStringList texts;
        for (const ui::Message &m : messages.shown)
            texts << m.text;
        EXPECT_EQ(texts, c.shown);
        EXPECT_EQ(reconnects, c.reconnects);
        if (c.error == &lost && c.reconnect != Way::None)
            EXPECT_EQ(messages.shown.front().buttons, ui::MessageButtons::YesNo);
    }
    setReconnect({});
    // The kind an action asks for, for errors other than a lost server.
    ui::ScriptedMessages messages;
    reportDatabaseError(other, messages, QStringLiteral("x"), ui::MessageKind::Information);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Information);
}

} // namespace
