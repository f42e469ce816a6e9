/*
 * Gives each server test a fresh company database and metadata database for the test module in one
 * scratch folder, and skips the test when the private server is not available. The company gets a
 * sequence, a role and a procedure. The metadata database gets the scripts table and the drop-list
 * table. target() points maintenance at that folder. run and query each open their own sysdba
 * attachment and detach it before returning, so no attachment stays open between calls, which
 * matters because maintenance refuses to run while other attachments exist. addScript and addDrop
 * fill the metadata tables; the remaining helpers read the company back.
 */
#pragma once
// A company database and a metadata database of the test module on the private server, in
// one folder that is both the tool's folder and the data folder.
#include "metadata_maintenance.h"
#include "tool_fixture.h"

#include "db/db.h"
#include "firebird_env.h"

#include <gtest/gtest.h>

namespace tooltest {

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        if (!testenv::PrivateServer::available())
            GTEST_SKIP() << "no private Firebird server in this run";
        folder = testenv::scratchFolder();
        companyPath = folder + QStringLiteral("/EMPRESA.fdb");
        metadataPath = folder + QStringLiteral("/kwMetadatos.fdb");
        {
            db::Attachment company = db::Attachment::create(testenv::PrivateServer::sysdba(companyPath));
            // SET TERM switches the statement terminator so the procedure body's own semicolons do
            // not end the statement early.
            db::runScript(company, QStringLiteral(
                "CREATE SEQUENCE ID_CATALOGOS;\n"
                "CREATE ROLE USUARIO_VENTRAGO;\n"
                "COMMIT;\n"
                "SET TERM ^ ;\n"
                "CREATE PROCEDURE GEN_CATALOGO_ID RETURNS (CATALOGO_ID INTEGER) AS\n"
                "BEGIN CATALOGO_ID = NEXT VALUE FOR ID_CATALOGOS; END^\n"
                "SET TERM ; ^\n"
                "COMMIT;\n"));
            // The company is detached so that a test starts with no attachment open on it.
            company.detach();
        }
        createMetadataDatabase(metadataPath);
    }

    // Also used directly by tests that need a second metadata database in the same folder.
    void createMetadataDatabase(const QString &path)
    {
        db::Attachment metadata = db::Attachment::create(testenv::PrivateServer::sysdba(path));
        db::runScript(metadata, QStringLiteral(
            "CREATE TABLE QDPRUEBA_METADATOS (METADATOS BLOB SUB_TYPE TEXT, VERSION INTEGER);\n"
            "CREATE TABLE QDPRUEBA_BORRAR (TIPO CHAR(1), NOMBRE VARCHAR(60), ORDEN INTEGER);\n"
            "COMMIT;\n"));
        metadata.detach();
    }

    conexion::MaintenanceTarget target() const
    {
        conexion::MaintenanceTarget t;
        t.programFolder = folder;
        t.module = testModule();
        t.server = QStringLiteral("localhost");
        t.port = QString::number(testenv::PrivateServer::port());
        // The data folder ends in a slash, so the company file name can be appended directly.
        t.dataFolder = folder + u'/';
        t.companyFile = QStringLiteral("EMPRESA.fdb");
        return t;
    }
    static QString password() { return testenv::PrivateServer::sysdbaPassword(); }

    // Runs `sql` on a database of the fixture, on an attachment of its own.
    static void run(const QString &path, const QString &sql, const db::Params &params = {})
    {
        db::Attachment a = db::Attachment::attach(testenv::PrivateServer::sysdba(path));
        db::Transaction t = a.startTransaction();
        // With no parameters the statement runs as is, which is the form DDL needs; otherwise it
        // runs with the named values bound.
        if (params.empty())
            t.executeRaw(sql);
        else
            t.execute(sql, params);
        t.commit();
        a.detach();
    }
    static std::vector<db::Row> query(const QString &path, const QString &sql, const db::Params &params = {})
    {
        db::Attachment a = db::Attachment::attach(testenv::PrivateServer::sysdba(path));
        db::Transaction t = a.startTransaction();
        std::vector<db::Row> rows = t.query(sql, params);
        t.commit();
        a.detach();
        return rows;
    }
    void addScript(int version, const QString &statement)
    {
        run(metadataPath, QStringLiteral("INSERT INTO QDPRUEBA_METADATOS (METADATOS, VERSION) VALUES (:M, :V)"),
            {{QStringLiteral("M"), statement}, {QStringLiteral("V"), version}});
    }
    void addDrop(int order, const char *type, const QString &name)
    {
        run(metadataPath, QStringLiteral("INSERT INTO QDPRUEBA_BORRAR (TIPO, NOMBRE, ORDEN) VALUES (:T, :N, :O)"),
            {{QStringLiteral("T"), type}, {QStringLiteral("N"), name}, {QStringLiteral("O"), order}});
    }
    QList<int> recordedVersions() const
    {
        QList<int> versions;
        // Reads the version table the upgrade creates; if the table is absent, the query fails.
        for (const db::Row &r : query(companyPath, QStringLiteral("SELECT VERSION FROM QDPRUEBA_VERSION_DB ORDER BY VERSION")))
            versions << r[0].toInt();
        return versions;
    }
    bool relationExists(const QString &name) const
    {
        // Compares the exact stored name, so its case must match how the engine stored it.
        return !query(companyPath, QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N"),
                      {{QStringLiteral("N"), name}})
                    .empty();
    }
    bool procedureExists(const QString &name) const
    {
        return !query(companyPath, QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :N"),
                      {{QStringLiteral("N"), name}})
                    .empty();
    }

    QString folder;
    QString companyPath;
    QString metadataPath;
    MessagesScope messages;
};

} // namespace tooltest
