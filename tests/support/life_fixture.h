#pragma once
// A company database on the embedded engine with the inventory module, and the rows the
// inventory's life works on: warehouses with their parameters, articles, count rows, serial
// and lot rows, unmatched keys, events, app registrations, lines and presentations.
#include "erp_fixture.h"

#include "inventory/scope.h"

#include "db/db.h"

#include <QDateTime>
#include <QString>

namespace testenv {

class LifeCompany {
public:
    LifeCompany();

    testenv::ErpFixture fixture;
    db::Attachment &company() { return fixture.company; }

    // A warehouse with a parameters row for `branch` (1 is the head office).
    inventory::Scope addScope(const QString &name, int branch = 1, const QString &discretos = QStringLiteral("S"));
    // The scope's parameters row without a row of its own (another branch of a warehouse).
    void addParametersRow(const inventory::Scope &scope, const QString &discretos = QStringLiteral("S"));
    void setParameter(const inventory::Scope &scope, const QString &column, const db::Value &value);
    QString parameter(const inventory::Scope &scope, const QString &column);

    int addArticle(const QString &name, const QString &tracking = QStringLiteral("N"),
                   const QString &storable = QStringLiteral("S"));
    // A count row of the article with the given counts (null where empty).
    int addCountRow(const inventory::Scope &scope, int article, const QString &key, const QString &count1,
                    const QString &count2 = {}, const QString &count3 = {});
    // The same at a location of its own: one article, location and responsible make one
    // count row of a scope, so a second row of an article needs another location.
    int addCountRowAt(const inventory::Scope &scope, int article, const QString &key, const QString &location,
                      const QString &count1, const QString &count2 = {}, const QString &count3 = {});
    void addSerial(const inventory::Scope &scope, int countRow, int article, const QString &serial, int count,
                   const QString &status = QStringLiteral("N"));
    void addLot(const inventory::Scope &scope, int countRow, int article, const QString &lot, int count,
                double quantity);
    void addUnknownKey(const inventory::Scope &scope, const QString &key);
    void addEvent(const inventory::Scope &scope, const QString &name, const QString &door = {});
    void addAppRegistration(const inventory::Scope &scope, int registration);
    void addAppLotEntry(const inventory::Scope &scope, int registration);
    int addLine(const QString &name);
    // A line of the catalogue with `articles` new articles on it (named after it).
    int addLineWithArticles(const QString &name, int articles);
    void addScopeLine(const inventory::Scope &scope, int line, const QString &selected = QStringLiteral("S"));
    void addPresentation(const inventory::Scope &scope, const QString &name, int role, const QString &column);

    // COUNT(*) of a table for the scope.
    int rows(const QString &table, const inventory::Scope &scope);
    int count(const QString &sql, const db::Params &params = {});
    db::Row one(const QString &sql, const db::Params &params = {});

private:
    int m_nextArticle = 5000;
};

} // namespace testenv
