#pragma once
// A small company for the result and document rules: warehouses 10 and 11 of branch 1 (the
// head office) and 12 of branch 3, lines 5 and 7, articles of every kind, the parameters row
// of scope 10/1 and the inventory folio series of branch 1. Embedded engine, real Firebird.
#include "erp_fixture.h"
#include "desktop/inventory/result_calculation.h"

#include "db/db.h"
#include "scripted_messages.h"

#include <QDateTime>
#include <QString>
#include <initializer_list>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace resulttest {

// Articles of the company.
enum Article {
    Screw = 1001,      // "T100", storable, line 5
    Freight = 1002,    // "SERV", not storable
    Box = 1003,        // "CAJA", storable, line 7
    Drill = 1004,      // "TAL", serial numbers, line 7
    Paint = 1005,      // "PIN", lots, line 5
    Pack = 1006,       // "PAQ", storable, no line
    Washer = 1007,     // "ARA", storable, line 5
    Nut = 1008,        // "TUE", storable, line 7
};

struct MovementLine {
    int article;
    char movement;                 // 'E' or 'S'
    double units;
    std::vector<QString> serials{};  // serial numbers of the line (breakdown)
};

class Company {
public:
    Company();

    inventory::ResultContext context();
    void sql(const QString &script) const;
    int scalar(const QString &sql, const db::Params &params = {}) const;
    std::vector<db::Row> rows(const QString &sql, const db::Params &params = {}) const;
    QStringList texts() const;

    // The scope's parameters row.
    void setParameters(const QString &discretos, const QString &byLine, const QString &sendToZero);
    // The "Inicializa" event of the scope with its door mode.
    void start(const QString &doorMode, const QDateTime &at);
    // A count row; null counts and stamps stay null. Returns ARVELO_ID.
    int countRow(int article, const QString &key, const QString &location, const db::Value &count1,
                 const db::Value &count2 = {}, const db::Value &count3 = {}, const QDateTime &stamp1 = {},
                 const QDateTime &stamp2 = {}, const QDateTime &stamp3 = {});
    void serialRow(int countRow, int article, const QString &serial, int count);
    void lotRow(int countRow, int article, const QString &code, double quantity, const QDate &expiry, int count);
    // An ERP stock document with its lines (and the serial breakdown of each line).
    int movement(char nature, int warehouse, int destination, int branch, const QString &cancelled,
                 const QDateTime &at, const std::vector<MovementLine> &lines);
    void clearInventory();

    testenv::ErpFixture erp;
    db::Attachment db;
    inventory::Scope scope{10, 1};
    ui::ScriptedMessages messages;
    QDateTime now{QDate(2026, 12, 15), QTime(18, 0)};

private:
    int m_nextCountRow = 1;
    int m_nextDiscrete = 1;
};

QDateTime at(int hour, int minute = 0, int second = 0);   // 15/12/2026 at that time

} // namespace resulttest
