#pragma once
// `TfrmDataModule`: the data module of one REST call. It is created by the method, holds
// the call's connection to the company database and the call's transaction, and is freed
// at the end of the call (an open transaction is rolled back then).
#include "connection_pool.h"

#include "db/attachment.h"
#include "db/connect_params.h"
#include "db/in_transaction.h"
#include "db/transaction.h"

#include <QString>
#include <functional>
#include <utility>

namespace server {

struct ConexionIniData;

class TfrmDataModule {
public:
    // Seconds a call's transaction waits for a row locked by another one.
    static constexpr int kLockTimeoutSeconds = 5;
    // With a pool, the company connection is taken from it when a finished call left one
    // with the same parameters, and given back at the end when the call closed its
    // transaction (see connection_pool.h); without one, it is opened and closed here.
    // `freshLogin`: always a new login (the login test), given back to the pool afterwards.
    explicit TfrmDataModule(QString programFolder, ConnectionPool *pool = nullptr,
                            bool freshLogin = false);
    ~TfrmDataModule();
    TfrmDataModule(const TfrmDataModule &) = delete;
    TfrmDataModule &operator=(const TfrmDataModule &) = delete;

    // The company database `BaseDatos` of the data folder of `Conexion.ini`, with the
    // caller's user and password, the role USUARIO_VENTRAGO and the character set
    // ISO8859_1. False with the reason in `Error`. A database file that does not exist
    // throws MethodFailure("El nombre de la base de datos es incorrecto.").
    bool Conexion(const QString &BaseDatos, const QString &Usuario, const QString &Pass,
                  QString &Error);
    // As Conexion, with the user and password of `Conexion.ini` (Usuario and Pass unused).
    bool ConexionIni(const QString &BaseDatos, const QString &Usuario, const QString &Pass,
                     QString &Error);
    // The ERP user id of `Usuario` (0 when unknown) from the configuration database
    // "System/CONFIG.FDB" of the data folder; then makes sure the company connection is up.
    bool ConexionConfig(const QString &Usuario, const QString &Pass, int &USU_ID, QString &Error);

    // Branch of a warehouse: with usa_sucursales "S" the branch whose warehouse catalogue
    // holds it, else the head branch; 0 when there is none. Runs in `trTrans`.
    int obtenersucursalIdPorAlmacen(int almacen_id, const QString &usa_sucursales);
    // `dsTieneSucursales`: "S" when the company has active branches besides the head one
    // and the goods-in-transit branch (ID_INTERNO 'T').
    QString usaSucursales();
    // The branch of a warehouse as the methods derive it: obtenersucursalIdPorAlmacen with
    // "S" when `dsTieneSucursales` counts a branch, else "N" (one statement).
    int sucursalDeAlmacen(int almacen_id);

    // Steps of the per-call pattern: connect (Conexion / ConexionIni) or throw
    // MethodFailure("Conectando a la base de datos: " + the error), then the transaction
    // rolled back if active and started.
    void conectar(const QString &BaseDatos, const QString &Usuario, const QString &Pass);
    void conectarIni(const QString &BaseDatos);
    // A connection taken from the pool that the server closed meanwhile is opened again.
    void iniciarTransaccion();

    // The call's unit of work: `work()` on the call's transaction `trTrans` (started by
    // iniciarTransaccion), committed when `work` leaves it active, rolled back on failure, and
    // made again from the start by `policy`. A row held past the lock timeout ends it with
    // db::LockTimeout.
    template <typename Work>
    auto inCallTransaction(const db::RetryPolicy &policy, Work &&work)
    {
        return db::runUnit(
            [this] {
                iniciarTransaccion();
                return trTrans;
            },
            policy, [&](db::Transaction &) { return work(); });
    }
    // The policy of a call that rewrites rows other calls and the desk write at the same time.
    static db::RetryPolicy sharedRowsPolicy() { return db::retry::conflicts(kLockTimeoutSeconds); }

    const QString &programFolder() const { return m_folder; }

    db::Attachment IBDatabase1;   // the company database of the call
    db::Transaction trTrans;      // the call's transaction on IBDatabase1

private:
    // User and password of the connection, from the caller or from the settings file.
    using Credentials = std::function<std::pair<QString, QString>(const ConexionIniData &)>;
    bool connectCompany(const QString &BaseDatos, const Credentials &credentials, QString &Error);
    db::Attachment attachCompany(const db::ConnectParams &params) const;
    // Prepared statements a pooled company connection keeps.
    static constexpr std::size_t kKeptStatements = 64;

    QString m_folder;
    db::ConnectParams m_company;   // what the company connection was opened with
    ConnectionPool *m_pool = nullptr;
    bool m_freshLogin = false;
    bool m_fromPool = false;                   // IBDatabase1 was taken from the pool
    ConnectionPool::Clock::time_point m_opened;   // when IBDatabase1 was opened
};

// "El nombre de la base de datos es incorrecto."
QString wrongDatabaseNameMessage();

// True for a bare file name of the data folder: not empty, no "/", "\", ":", "..", and no
// control characters.
bool isBareDatabaseName(const QString &name);

} // namespace server
