#pragma once
// Preparing a template: the bands of each report page are laid out over pages with the rows
// of their data sets. Everything a preparation needs is given in PrepareInput and nothing is
// shared with other preparations, so several threads may prepare at once.
#include "reports/data_set.h"
#include "reports/display_format.h"
#include "reports/prepared.h"
#include "reports/query_runner.h"
#include "reports/template.h"

#include <QDateTime>
#include <QHash>
#include <memory>

namespace reports {

// Pages a preparation may give at most unless the caller sets its own limit.
constexpr int kDefaultMaxPages = 20000;

struct PrepareInput {
    QString name;                                   // for the prepared report
    QHash<QString, DataSetPtr> dataSets;            // keys upper case
    QHash<QString, QVariant> variables;             // keys upper case
    std::shared_ptr<QueryRunner> firebird;
    std::shared_ptr<QueryRunner> sqlServer;
    NumberSeparators separators;
    QDateTime now;                                  // Date, Time; current time when invalid
    int maxPages = kDefaultMaxPages;                // more pages stop the preparation
};

// Throws reports::Error naming the band or object and the reason.
PreparedPtr prepareTemplate(const Template &tmpl, const PrepareInput &input);

} // namespace reports
