#pragma once
// The company database connection that the main window owns once the login connected it,
// with its two transactions (grids; work queries and imports) and the start-up checks'.
#include "db/attachment.h"
#include "db/connect_params.h"
#include "db/transaction.h"

#include <QString>

namespace inventory {

class CompanyDatabase {
public:
    CompanyDatabase() = default;
    CompanyDatabase(const CompanyDatabase &) = delete;
    CompanyDatabase &operator=(const CompanyDatabase &) = delete;
    ~CompanyDatabase();

    // Attaches (throws db::Error); an earlier connection is closed first. The connection is
    // the one a lost server's message offers to bring back (inventory::setReconnect).
    void connect(const db::ConnectParams &params);
    // Attaches again after the server went away: every holder of the attachment uses the new
    // one; the transactions of the lost one are dropped. Throws db::Error.
    void reconnect();
    bool isConnected() const;
    // The database name as connected (server, colon and path; the status bar's hint).
    QString databaseName() const { return m_databaseName; }
    const db::Attachment &attachment() const { return IBDatabase1; }
    // The user and password this session connected with (handed to the report centre).
    QString sessionUser() const { return m_user; }
    QString sessionPassword() const { return m_password; }

    // A new read-only, read-committed transaction for each refresh or look-up (the one of
    // the call before is ended): the grids and work queries only read through them.
    db::Transaction &gridTransaction();        // IBTransaction1
    db::Transaction &workTransaction();        // IBTransaction2, the database's default
    db::Transaction &metadataTransaction();    // trMetadatos, start-up checks
    void startTransactions();

    // Rolls back both transactions when active and disconnects.
    void CloseCompanyDatabase();
    void disconnect() { CloseCompanyDatabase(); }

    db::Attachment IBDatabase1;
    db::Transaction IBTransaction1;
    db::Transaction IBTransaction2;
    db::Transaction trMetadatos;

private:
    db::Transaction &started(db::Transaction &t);
    db::Transaction &fresh(db::Transaction &t);
    QString m_databaseName;
    QString m_user;
    QString m_password;
};

} // namespace inventory
