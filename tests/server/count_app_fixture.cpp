#include "count_app_fixture.h"

#include "article_fixture.h"
#include "firebird_env.h"
#include "lots/lots_list.h"

#include "db/script.h"

#include <QCoreApplication>
#include <QUrl>

#include <atomic>
#include <stdexcept>

namespace servertest {
namespace {

QString attr(const QString &name, const QString &value)
{
    return u'<' + name + u'>' + value + QStringLiteral("</") + name + u'>';
}

// One login per company: the tests of one process make several companies.
QString newUser()
{
    static std::atomic<int> n{0};
    return QStringLiteral("CONTADOR_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
}

} // namespace

QStringList Registration::arguments() const
{
    return {Token, Localizacion, Responsable, Seguimiento, Conteo, ClaveArt, Unidades, SerieLote,
            Fecha_Hora_Captura, QString::number(AlmacenID), QString::number(RegistroAppID),
            QString::number(ArticuloID), EsPuertaAbiertaApp, xmlLotes};
}

QString lotsDocument(const std::vector<LotEntry> &entries)
{
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><LotesArts><Lotes>");
    for (const LotEntry &e : entries)
        doc += QStringLiteral("<Lote>") + attr("AppId", e.AppId) + attr("ArticuloId", e.ArticuloId) +
               attr("Conteo", e.Conteo) + attr("Resp", e.Resp) + attr("Loc", e.Loc) +
               attr("LoteSerie", e.LoteSerie) + attr("FechaCaducidad", e.FechaCaducidad) +
               attr("UnidadesPorLote", e.UnidadesPorLote) + QStringLiteral("</Lote>");
    return doc + QStringLiteral("</Lotes></LotesArts>");
}

QString lotsList(const std::vector<LotEntry> &entries)
{
    return server::encodeLotsList(lotsDocument(entries));
}

CountAppCompany::CountAppCompany(int moduleVersion)
{
    testenv::ErpFixtureOptions options;
    options.privateServer = true;
    options.moduleVersion = moduleVersion;
    erp = testenv::makeErpFixture(options);
    user = newUser();
    password = QStringLiteral("Cuenta.2026");
    erp.addUser(user, password);
    databaseName = erp.companyName + QStringLiteral(".fdb");
    db::runScript(erp.company, QStringLiteral(R"(
            INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE, OCULTO) VALUES (10, 'General', 'N');
            INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE, OCULTO) VALUES (11, 'Bodega', 'N');
            INSERT INTO SUCURSALES_CATALOGOS_DET (SUCURSAL_CATALOGO_DET_ID, SUCURSAL_CATALOGO_ID, ELEMENTO_ID) VALUES (100, 1, 10);
            INSERT INTO SUCURSALES_CATALOGOS_DET (SUCURSAL_CATALOGO_DET_ID, SUCURSAL_CATALOGO_ID, ELEMENTO_ID) VALUES (101, 1, 11);
            COMMIT;)"));
    testenv::addTestArticles(erp.company);
    const QString folder = testenv::scratchFolder();
    QString data = erp.folder;
    if (data.endsWith(u'/'))
        data.chop(1);
    writeFile(folder + QStringLiteral("/Conexion.ini"),
              conexionIniText(data, databaseName, QStringLiteral("SYSDBA"),
                              testenv::PrivateServer::sysdbaPassword()));
    server = std::make_unique<RunningServer>(folder);
    if (!server->form->started())
        throw std::runtime_error("the server did not start");
    m_client = server->client();
}

std::string CountAppCompany::target(const QString &method, const QStringList &arguments) const
{
    std::string target = "/Norva/VTS/Metodo/" + method.toStdString();
    for (const QString &a : arguments)
        target += '/' + QUrl::toPercentEncoding(a).toStdString();
    return target;
}

std::string CountAppCompany::registrarTarget(const Registration &r) const
{
    return target(QStringLiteral("TInvSetRegistrar"),
                  QStringList{databaseName, user, password} + r.arguments());
}

QString CountAppCompany::call(const QString &method, const QStringList &arguments) const
{
    const Answer a = send(*m_client, "POST", target(method, arguments));
    if (a.status != 200)
        return QStringLiteral("<HTTP %1>").arg(a.status);
    return QString::fromStdString(a.body);
}

QString CountAppCompany::callAs(const QString &method, const QStringList &arguments) const
{
    return call(method, QStringList{databaseName, user, password} + arguments);
}

QString CountAppCompany::registrar(const Registration &r) const
{
    return callAs(QStringLiteral("TInvSetRegistrar"), r.arguments());
}

std::vector<db::Row> CountAppCompany::rows(const QString &sql, const db::Params &params) const
{
    db::Transaction tr = erp.company.startTransaction();
    std::vector<db::Row> result = tr.query(sql, params);
    tr.commit();
    return result;
}

db::Row CountAppCompany::one(const QString &sql, const db::Params &params) const
{
    db::Transaction tr = erp.company.startTransaction();
    db::Row result = tr.queryOne(sql, params);
    tr.commit();
    return result;
}

int CountAppCompany::execute(const QString &sql, const db::Params &params) const
{
    db::Transaction tr = erp.company.startTransaction();
    const int n = tr.execute(sql, params);
    tr.commit();
    return n;
}

int CountAppCompany::count(const QString &table) const
{
    return one(QStringLiteral("SELECT COUNT(*) FROM ") + table)[0].toInt();
}

void CountAppCompany::event(const QString &name, const QDateTime &when, const QString &door,
                            int warehouse, int branch) const
{
    execute(QStringLiteral("INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, FECHA_HORA, "
                           "ES_PUERTA_ABIERTA, ALMACEN_ID, SUCURSAL_ID) "
                           "VALUES (GEN_ID(ID_DOCTOS, 1), :E, :T, :P, :A, :S)"),
            {{QStringLiteral("E"), name},
             {QStringLiteral("T"), when},
             {QStringLiteral("P"), door.isEmpty() ? db::Value() : db::Value(door)},
             {QStringLiteral("A"), warehouse},
             {QStringLiteral("S"), branch}});
}

void CountAppTest::SetUp()
{
    if (!testenv::PrivateServer::available())
        GTEST_SKIP() << "no private Firebird server in this run";
    company = std::make_unique<CountAppCompany>();
}

} // namespace servertest
