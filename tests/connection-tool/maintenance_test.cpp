// Metadata maintenance on the private server: versions, the attachment gate, the script,
// drops and grants.
#include "maintenance_fixture.h"

#include <QDir>
#include <QFile>

using namespace conexion;
using tooltest::ServerFixture;

namespace {

const QString upToDate = QStringLiteral("La base de datos está actualizada.");

QString updatedTo(int version)
{
    return QStringLiteral("La base de datos se actualizó correctamente.\nVersión : ") + QString::number(version);
}

QString failedAt(int version)
{
    return QStringLiteral("No se pudo actualizar la base de datos. Asegurese que no se encuentre nadie "
                          "conectado a la base de datos. Version: ")
           + QString::number(version);
}

// Each act connects, runs a single action and disconnects, so later queries and runs never find an
// extra attachment held by an earlier action.
class Maintenance : public ServerFixture {
protected:
    ActionResult act(MaintenanceAction action, const MaintenanceTarget &t)
    {
        MetadataMaintenance m;
        // If connecting fails, the captured messages are shown with the failure, giving its
        // reason.
        EXPECT_TRUE(m.ConnectAsSysdba(t, password())) << messages.texts().join(u'|').toStdString();
        const ActionResult result = m.RunMaintenance(action);
        m.disconnectAll();
        return result;
    }
    ActionResult act(MaintenanceAction action) { return act(action, target()); }

    void writeScriptFile(const QByteArray &text)
    {
        // The script action reads a file of this name in the program folder, which here is the
        // fixture folder.
        QFile f(folder + QStringLiteral("/Metadatos.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

} // namespace

// The scripts are added as 3, 1, 2, yet they run in version order, since version 3 alters and
// version 2 reads the table that version 1 creates. Each applied version gets its own row with a
// distinct id in a newly created version table that has a primary key.
TEST_F(Maintenance, VersionsGoOntoAMissingVersionTableInOrder)
{
    // Each statement needs the one before it.
    addScript(3, QStringLiteral("ALTER TABLE QDPRUEBA_A ADD C2 VARCHAR(10)"));
    addScript(1, QStringLiteral("CREATE TABLE QDPRUEBA_A (ID INTEGER NOT NULL PRIMARY KEY)"));
    addScript(2, QStringLiteral("CREATE PROCEDURE QDPRUEBA_P RETURNS (N INTEGER) AS "
                                "BEGIN SELECT COUNT(*) FROM QDPRUEBA_A INTO :N; SUSPEND; END"));
    ASSERT_FALSE(relationExists(QStringLiteral("QDPRUEBA_VERSION_DB")));

    EXPECT_EQ(act(MaintenanceAction::Upgrade), ActionResult::Done);
    EXPECT_EQ(messages.texts(), QStringList{updatedTo(3)});
    EXPECT_EQ(recordedVersions(), (QList<int>{1, 2, 3}));
    const auto ids = query(companyPath, QStringLiteral("SELECT COUNT(DISTINCT VERSION_ID) FROM QDPRUEBA_VERSION_DB"));
    EXPECT_EQ(ids[0][0].toInt(), 3);
    EXPECT_TRUE(procedureExists(QStringLiteral("QDPRUEBA_P")));
    EXPECT_EQ(query(companyPath, QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                                "'QDPRUEBA_A' AND RDB$FIELD_NAME = 'C2'")).size(), 1u);
    const auto key = query(companyPath, QStringLiteral("SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE "
                                                       "RDB$CONSTRAINT_NAME = 'PK_QDPRUEBA_VERSION_DB'"));
    EXPECT_EQ(key.size(), 1u);
}

TEST_F(Maintenance, UpToDateRunsNothing)
{
    addScript(1, QStringLiteral("CREATE TABLE QDPRUEBA_A (ID INTEGER)"));
    addScript(2, QStringLiteral("CREATE TABLE QDPRUEBA_B (ID INTEGER)"));
    // A first run applies both versions. The scripts are then replaced with invalid SQL, so a
    // second run that stays silent and succeeds proves that nothing was executed again.
    act(MaintenanceAction::Upgrade);
    messages.clear();
    // Already there: running it again would fail.
    run(metadataPath, QStringLiteral("UPDATE QDPRUEBA_METADATOS SET METADATOS = 'NO ES SQL'"));

    EXPECT_EQ(act(MaintenanceAction::Upgrade), ActionResult::Done);
    EXPECT_EQ(messages.texts(), QStringList{upToDate});
    EXPECT_EQ(recordedVersions(), (QList<int>{1, 2}));
}

TEST_F(Maintenance, FailureStopsAtItsVersionAndTheNextRunResumesThere)
{
    // Versions 1 and 2 are in place before.
    run(companyPath, versionTableStatement(QStringLiteral("QDPRUEBA_VERSION_DB")));
    run(companyPath, QStringLiteral("INSERT INTO QDPRUEBA_VERSION_DB (VERSION_ID, VERSION) VALUES (901, 1)"));
    run(companyPath, QStringLiteral("INSERT INTO QDPRUEBA_VERSION_DB (VERSION_ID, VERSION) VALUES (902, 2)"));
    addScript(1, QStringLiteral("NO DEBE CORRER"));
    addScript(3, QStringLiteral("CREATE TABLE QDPRUEBA_A (ID INTEGER)"));
    addScript(4, QStringLiteral("CREATE TABLE QDPRUEBA_B (ID INTEGER)"));
    addScript(5, QStringLiteral("CREATE TABLE QDPRUEBA_A (ID INTEGER)"));   // exists already
    addScript(6, QStringLiteral("CREATE TABLE QDPRUEBA_C (ID INTEGER)"));

    // Version 5 fails: 3 and 4 stay recorded, 6 never runs, and the message starts with the
    // failing version followed by a CR and the engine's text.
    EXPECT_EQ(act(MaintenanceAction::Upgrade), ActionResult::Failed);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(failedAt(5) + u'\r')) << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("QDPRUEBA_A")));   // the engine's reason
    EXPECT_EQ(messages->shown[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(recordedVersions(), (QList<int>{1, 2, 3, 4}));
    EXPECT_FALSE(relationExists(QStringLiteral("QDPRUEBA_C")));

    messages.clear();
    run(metadataPath, QStringLiteral("UPDATE QDPRUEBA_METADATOS SET METADATOS = "
                                     "'ALTER TABLE QDPRUEBA_A ADD C2 INTEGER' WHERE VERSION = 5"));
    // Once version 5's script is corrected, the next run starts at 5 and then goes on to 6.
    EXPECT_EQ(act(MaintenanceAction::Upgrade), ActionResult::Done);
    EXPECT_EQ(messages.texts(), QStringList{updatedTo(6)});
    EXPECT_EQ(recordedVersions(), (QList<int>{1, 2, 3, 4, 5, 6}));
}

// A version table without a version column cannot be read. The run reports this instead of
// starting from version 0, so version 1 never creates its table.
TEST_F(Maintenance, AVersionTableThatCannotBeReadIsReportedNotTakenAsZero)
{
    run(companyPath, QStringLiteral("CREATE TABLE QDPRUEBA_VERSION_DB (VERSION_ID INTEGER)"));
    addScript(1, QStringLiteral("CREATE TABLE QDPRUEBA_A (ID INTEGER)"));
    EXPECT_EQ(act(MaintenanceAction::Upgrade), ActionResult::Failed);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(
        QStringLiteral("No se pudo leer la versión del Metadatos en la tabla QDPRUEBA_VERSION_DB.\r")));
    EXPECT_FALSE(relationExists(QStringLiteral("QDPRUEBA_A")));
}

// One extra attachment makes the upgrade refuse and drop its company connection, so a second try
// in the same session fails with a connection error instead. Once the other attachment is gone, a
// new session upgrades.
TEST_F(Maintenance, GateRunsWithOneAttachmentAndRefusesWithTwo)
{
    addScript(1, QStringLiteral("CREATE TABLE QDPRUEBA_A (ID INTEGER)"));
    db::Attachment other = db::Attachment::attach(testenv::PrivateServer::sysdba(companyPath));

    MetadataMaintenance m;
    ASSERT_TRUE(m.ConnectAsSysdba(target(), password()));
    EXPECT_EQ(m.RunMaintenance(MaintenanceAction::Upgrade), ActionResult::Refused);
    EXPECT_FALSE(m.companyConnected());
    EXPECT_EQ(m.RunMaintenance(MaintenanceAction::Upgrade), ActionResult::Refused);
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Para actualizar la base de datos es necesario que ningun usuario "
                                          "este conectado. Usuarios extras conectados: 1"),
                           QStringLiteral("Error al conectarse. Verifíque su conexión.")}));
    m.disconnectAll();
    EXPECT_FALSE(relationExists(QStringLiteral("QDPRUEBA_A")));

    other.detach();
    messages.clear();
    EXPECT_EQ(act(MaintenanceAction::Upgrade), ActionResult::Done);
    EXPECT_EQ(messages.texts(), QStringList{updatedTo(1)});
}

TEST_F(Maintenance, ScriptFileRunsWithTerminatorsAndReportsAFailingStatement)
{
    // The semicolon inside the quoted text does not end the statement, and SET TERM lets the
    // procedure body keep its semicolons.
    writeScriptFile("CREATE TABLE QDPRUEBA_S (ID INTEGER, T VARCHAR(20));\n"
                    "COMMIT;\n"
                    "INSERT INTO QDPRUEBA_S VALUES (1, 'a''b; c');\n"
                    "SET TERM ^ ;\n"
                    "CREATE PROCEDURE QDPRUEBA_SP RETURNS (N INTEGER) AS\n"
                    "BEGIN N = 1; SUSPEND; END^\n"
                    "SET TERM ; ^\n");
    EXPECT_EQ(act(MaintenanceAction::Script), ActionResult::Done);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_TRUE(procedureExists(QStringLiteral("QDPRUEBA_SP")));
    EXPECT_EQ(query(companyPath, QStringLiteral("SELECT T FROM QDPRUEBA_S"))[0][0].toString(), QStringLiteral("a'b; c"));

    // The second statement fails. The message names that statement and gives the engine's reason,
    // and the row from the first statement is not kept either, so the count stays at 1.
    writeScriptFile("INSERT INTO QDPRUEBA_S VALUES (2, 'x');\n"
                    "INSERT INTO QDPRUEBA_NO_EXISTE VALUES (3);\n");
    EXPECT_EQ(act(MaintenanceAction::Script), ActionResult::Failed);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("No se pudo ejecutar el archivo Metadatos.txt.\r")));
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("INSERT INTO QDPRUEBA_NO_EXISTE")));
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("Table unknown"), Qt::CaseInsensitive))
        << messages.texts()[0].toStdString();
    EXPECT_EQ(query(companyPath, QStringLiteral("SELECT COUNT(*) FROM QDPRUEBA_S"))[0][0].toInt(), 1);

    messages.clear();
    QFile::remove(folder + QStringLiteral("/Metadatos.txt"));
    // Without the file the action is refused before anything runs.
    EXPECT_EQ(act(MaintenanceAction::Script), ActionResult::Refused);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("No se encuentra el archivo Metadatos.txt\n"
                                                           "No es posible ejecutar el comando.")});
}

// Drops run by their order number, not by the order they were added. An unknown type ("X") leaves
// its object in place, and names that do not exist are skipped without an error.
TEST_F(Maintenance, DropsFollowTheListAndSkipWhatIsNotThere)
{
    run(companyPath, QStringLiteral("CREATE TABLE QDPRUEBA_A (ID INTEGER)"));
    run(companyPath, QStringLiteral("CREATE TABLE QDPRUEBA_B (ID INTEGER)"));
    run(companyPath, QStringLiteral("CREATE TRIGGER QDPRUEBA_A_BI FOR QDPRUEBA_A BEFORE INSERT AS BEGIN END"));
    run(companyPath, QStringLiteral("CREATE PROCEDURE QDPRUEBA_P AS DECLARE N INTEGER; "
                                    "BEGIN SELECT COUNT(*) FROM QDPRUEBA_A INTO :N; END"));
    // The procedure and the trigger go before the table they use.
    addDrop(3, "T", QStringLiteral("QDPRUEBA_A"));
    addDrop(1, "P", QStringLiteral("QDPRUEBA_P"));
    addDrop(2, "G", QStringLiteral("QDPRUEBA_A_BI"));
    addDrop(4, "X", QStringLiteral("QDPRUEBA_B"));
    addDrop(5, "T", QStringLiteral("QDPRUEBA_NO_EXISTE"));
    addDrop(6, "P", QStringLiteral("qdprueba_tampoco"));

    EXPECT_EQ(act(MaintenanceAction::Drop), ActionResult::Done);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Se ha borrado el Metadatos correctamente.")});
    EXPECT_FALSE(relationExists(QStringLiteral("QDPRUEBA_A")));
    EXPECT_FALSE(procedureExists(QStringLiteral("QDPRUEBA_P")));
    EXPECT_TRUE(relationExists(QStringLiteral("QDPRUEBA_B")));
}

// Every failure is collected into one message, one line per failing statement after a CR. A name
// containing a semicolon is refused without being run. The list goes on after failures, so the
// last table is still dropped.
TEST_F(Maintenance, DropsThatFailAreReported)
{
    run(companyPath, QStringLiteral("CREATE TABLE QDPRUEBA_A (ID INTEGER)"));
    run(companyPath, QStringLiteral("CREATE TABLE QDPRUEBA_B (ID INTEGER)"));
    run(companyPath, QStringLiteral("CREATE PROCEDURE QDPRUEBA_P AS DECLARE N INTEGER; "
                                    "BEGIN SELECT COUNT(*) FROM QDPRUEBA_A INTO :N; END"));
    addDrop(1, "T", QStringLiteral("QDPRUEBA_A"));   // still used by the procedure
    addDrop(2, "T", QStringLiteral("QDPRUEBA_B; DROP TABLE QDPRUEBA_A"));
    addDrop(3, "T", QStringLiteral("QDPRUEBA_B"));

    EXPECT_EQ(act(MaintenanceAction::Drop), ActionResult::Failed);
    ASSERT_EQ(messages.texts().size(), 1);
    const QString text = messages.texts()[0];
    EXPECT_TRUE(text.startsWith(QStringLiteral("No se pudieron borrar algunos objetos del Metadatos:\r"
                                               "DROP TABLE QDPRUEBA_A: ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\rDROP TABLE QDPRUEBA_B; DROP TABLE QDPRUEBA_A: el nombre no es válido.")));
    EXPECT_TRUE(relationExists(QStringLiteral("QDPRUEBA_A")));
    EXPECT_FALSE(relationExists(QStringLiteral("QDPRUEBA_B")));
}

// Only names that start with the exact prefix get grants. The unquoted lowercase name is stored in
// upper case and matches; the quoted lowercase one does not. QDPRUEBAX lacks the underscore.
// Relations and views get the same rights, while procedures get execute.
TEST_F(Maintenance, GrantsGoToTheRoleOnThePrefixedObjectsOnly)
{
    run(companyPath, QStringLiteral("CREATE TABLE QDPRUEBA_A (ID INTEGER)"));
    run(companyPath, QStringLiteral("CREATE TABLE QDPRUEBAX (ID INTEGER)"));
    run(companyPath, QStringLiteral("CREATE TABLE qdprueba_minus (ID INTEGER)"));   // QDPRUEBA_MINUS
    run(companyPath, QStringLiteral("CREATE TABLE \"qdprueba_b\" (ID INTEGER)"));   // not the prefix's case
    run(companyPath, QStringLiteral("CREATE TABLE OTRA (ID INTEGER)"));
    run(companyPath, QStringLiteral("CREATE VIEW QDPRUEBA_V AS SELECT ID FROM QDPRUEBA_A"));
    run(companyPath, QStringLiteral("CREATE PROCEDURE QDPRUEBA_P AS BEGIN END"));
    run(companyPath, QStringLiteral("CREATE PROCEDURE OTRO_P AS BEGIN END"));

    EXPECT_EQ(act(MaintenanceAction::Permissions), ActionResult::Done);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("El proceso a finalizado correctamente. ")});

    QMap<QString, QString> rights;   // object -> privileges
    // Ordering by both columns sorts each object's privilege letters, so the concatenated strings
    // compare in a stable order.
    for (const db::Row &r : query(companyPath, QStringLiteral(
             "SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$PRIVILEGE) FROM RDB$USER_PRIVILEGES "
             "WHERE RDB$USER = 'USUARIO_VENTRAGO' AND RDB$USER_TYPE = 13 "
             "ORDER BY 1, 2")))
        rights[r[0].toString()] += r[1].toString();
    EXPECT_EQ(rights.value(QStringLiteral("QDPRUEBA_A")), QStringLiteral("DIRSU"));
    EXPECT_EQ(rights.value(QStringLiteral("QDPRUEBA_MINUS")), QStringLiteral("DIRSU"));
    EXPECT_EQ(rights.value(QStringLiteral("QDPRUEBA_V")), QStringLiteral("DIRSU"));
    EXPECT_EQ(rights.value(QStringLiteral("QDPRUEBA_P")), QStringLiteral("X"));
    EXPECT_EQ(rights.size(), 4) << QStringList(rights.keys()).join(u' ').toStdString();
}

TEST_F(Maintenance, AnEmptyPrefixGrantsNothing)
{
    run(companyPath, QStringLiteral("CREATE TABLE QDPRUEBA_A (ID INTEGER)"));
    MaintenanceTarget t = target();
    t.module.scriptsTable = QStringLiteral("METADATOS");
    t.module.objectPrefix = objectPrefixOf(t.module.scriptsTable);
    // With an empty prefix the grant is refused with an error, and the role gets no privilege at
    // all.
    EXPECT_EQ(act(MaintenanceAction::Permissions, t), ActionResult::Refused);
    EXPECT_EQ(messages->shown.at(0).kind, ui::MessageKind::Error);
    EXPECT_TRUE(query(companyPath, QStringLiteral("SELECT 1 FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'USUARIO_VENTRAGO'")).empty());
}

TEST_F(Maintenance, TableNamesOfKwIniAreChecked)
{
    addScript(1, QStringLiteral("CREATE TABLE QDPRUEBA_A (ID INTEGER)"));
    MaintenanceTarget t = target();
    // The table names read from KwIni are checked before use; a name with a semicolon is refused
    // and no script runs.
    t.module.versionTable = QStringLiteral("QDPRUEBA_VERSION_DB; DROP TABLE X");
    EXPECT_EQ(act(MaintenanceAction::Upgrade, t), ActionResult::Refused);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral(
                                    "El archivo KwIni tiene un nombre de tabla que no es válido: "
                                    "\"QDPRUEBA_VERSION_DB; DROP TABLE X\".")});
    EXPECT_FALSE(relationExists(QStringLiteral("QDPRUEBA_A")));
}

TEST_F(Maintenance, ConnectingAsSysdba)
{
    MetadataMaintenance m;
    // A wrong password fails with a message and leaves the company unconnected.
    EXPECT_FALSE(m.ConnectAsSysdba(target(), QStringLiteral("no-es-la-clave")));
    EXPECT_FALSE(m.companyConnected());

    MaintenanceTarget missingCompany = target();
    missingCompany.companyFile = QStringLiteral("NOEXISTE.fdb");
    EXPECT_FALSE(m.ConnectAsSysdba(missingCompany, password()));

    // The Firebird version choice names the metadata database; a missing one says so.
    MaintenanceTarget inventory = target();
    inventory.module.moduleName = QStringLiteral("Inventario Fisico");
    // For this module the Firebird choice picks a numbered metadata file, so connecting fails
    // until that file is created.
    inventory.firebirdChoice = QStringLiteral("Firebird 5.0");
    EXPECT_FALSE(m.ConnectAsSysdba(inventory, password()));
    EXPECT_FALSE(m.companyConnected());
    createMetadataDatabase(folder + QStringLiteral("/kwMetadatos5.fdb"));
    EXPECT_TRUE(m.ConnectAsSysdba(inventory, password()));
    m.disconnectAll();

    // The same folder named the way of a network share.
    MaintenanceTarget network = target();
    // Putting a slash before the absolute folder makes it start with two slashes, the form of a
    // network path, and connecting is refused.
    network.programFolder = u'/' + folder;
    EXPECT_FALSE(m.ConnectAsSysdba(network, password()));

    // One message for each failed connect above, in the order they happened.
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("El usuario o la contraseña no son válidos."),
                           QStringLiteral("No se puede accesar la base de datos \"NOEXISTE.fdb\" de la carpeta \"localhost:")
                               + folder + QStringLiteral("/\"."),
                           QStringLiteral("No se encontró el Metadatos (kwMetadatos.fdb).\n"
                                          "La reinstalación del programa solucionará el problema."),
                           QStringLiteral("No ejecute esta función desde una ubicación de RED (UNC). Ejecutela localmente. ")}));
    // The two named modules take the number of the Firebird choice; any other module keeps the
    // plain metadata file name.
    EXPECT_EQ(metadataDatabaseFileName(QStringLiteral("Inventario Fisico"), QStringLiteral("Firebird 3.0")),
              QStringLiteral("kwMetadatos3.fdb"));
    EXPECT_EQ(metadataDatabaseFileName(QStringLiteral("Requisiciones"), QStringLiteral("Firebird 5.0")),
              QStringLiteral("kwMetadatos5.fdb"));
    EXPECT_EQ(metadataDatabaseFileName(QStringLiteral("Etiquetas"), QStringLiteral("Firebird 5.0")),
              QStringLiteral("kwMetadatos.fdb"));
}

TEST_F(Maintenance, MissingMetadataDatabaseFileOnTheServerSide)
{
    // The file is there for the tool but the server cannot open it as a database.
    QFile::remove(metadataPath);
    QFile junk(metadataPath);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    MetadataMaintenance m;
    EXPECT_FALSE(m.ConnectAsSysdba(target(), password()));
    EXPECT_FALSE(m.companyConnected());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_FALSE(messages.texts()[0].isEmpty());
}
