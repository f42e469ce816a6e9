#pragma once
// A company for the counting app's methods: an ERP company on the private Firebird server of
// the test run with the inventory module installed, the rows the tests count on, an ERP user
// for the app, and the server started from a folder whose Conexion.ini reaches the company.
//
// Rows made here:
//   warehouses 10 "General" and 11 "Bodega", both of the head office (branch 1);
//   the test articles of article_fixture.h (1001 named "Tornillo 3/8").
#include "server_test_support.h"

#include "db/db.h"
#include "erp_fixture.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace servertest {

constexpr int kWarehouse = 10;
constexpr int kOtherWarehouse = 11;
constexpr int kHeadBranch = 1;

// The parameters of `updateTInvSetRegistrar` after the login, with the values most tests use.
struct Registration {
    QString Token = QStringLiteral("TOKEN-1");
    QString Localizacion = QStringLiteral("A1");
    QString Responsable = QStringLiteral("R1");
    QString Seguimiento = QStringLiteral("N");
    QString Conteo = QStringLiteral("1");
    QString ClaveArt = QStringLiteral("T100");
    QString Unidades = QStringLiteral("1");
    QString SerieLote;
    QString Fecha_Hora_Captura = QStringLiteral("16-12-2026 10:00:00");
    int AlmacenID = kWarehouse;
    int RegistroAppID = 1;
    int ArticuloID = 1001;
    QString EsPuertaAbiertaApp = QStringLiteral("N");
    QString xmlLotes = QStringLiteral("SIN_LOTE");

    QStringList arguments() const;
};

// One `Lote` of a lots list.
struct LotEntry {
    QString AppId = QStringLiteral("1");
    QString ArticuloId = QStringLiteral("1004");
    QString Conteo = QStringLiteral("1");
    QString Resp = QStringLiteral("R1");
    QString Loc = QStringLiteral("A1");
    QString LoteSerie;
    QString FechaCaducidad;
    QString UnidadesPorLote = QStringLiteral("1");
};
// The document of a lots list, and the list as the app sends it (tokens, base64).
QString lotsDocument(const std::vector<LotEntry> &entries);
QString lotsList(const std::vector<LotEntry> &entries);

class CountAppCompany {
public:
    // `moduleVersion`: the inventory module installed up to that version.
    explicit CountAppCompany(int moduleVersion = erp::kAllVersions);

    testenv::ErpFixture erp;
    QString user;                 // the app's ERP user
    QString password;
    QString databaseName;         // NombreBD
    std::unique_ptr<RunningServer> server;

    // The target Metodo/<method>/<arguments>, each argument percent-encoded.
    std::string target(const QString &method, const QStringList &arguments) const;
    // The target of `TInvSetRegistrar` after the login arguments.
    std::string registrarTarget(const Registration &r) const;
    // POST of target(method, arguments); the body.
    QString call(const QString &method, const QStringList &arguments) const;
    // The same after the login arguments.
    QString callAs(const QString &method, const QStringList &arguments) const;
    QString registrar(const Registration &r) const;

    // Work on the company as SYSDBA, each in a transaction of its own (committed).
    std::vector<db::Row> rows(const QString &sql, const db::Params &params = {}) const;
    db::Row one(const QString &sql, const db::Params &params = {}) const;
    int execute(const QString &sql, const db::Params &params = {}) const;
    // The number of rows of a table (the test's own table names).
    int count(const QString &table) const;
    // An event of the scope 10/1 (EVENTO "Inicializa", "CerrarC1" ...).
    void event(const QString &name, const QDateTime &when, const QString &door = QString(),
               int warehouse = kWarehouse, int branch = kHeadBranch) const;

private:
    std::unique_ptr<httplib::Client> m_client;
};

// The tests of the counting app: a fresh company per test, skipped without the private server.
class CountAppTest : public ::testing::Test {
protected:
    void SetUp() override;

    std::unique_ptr<CountAppCompany> company;
};

} // namespace servertest
