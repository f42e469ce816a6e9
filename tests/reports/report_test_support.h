#pragma once
// Shared by the report tests: a Qt application for fonts and widgets, the sample templates,
// a data set of articles and a way to run the command-line tools that read exports back.
#include "reports/data_set.h"
#include "reports/prepared.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace reports_test {

// The folder of the sample templates (tests/reports/templates).
QString templatePath(const QString &fileName);
// A folder of the build for pictures a reader may look at.
QString artifactFolder();
// A fresh scratch folder, removed at exit.
QString scratchFolder();

// CLAVE, NOMBRE, EXISTENCIA (double), LINEA (text, `rows` / 10 rows per line) for `rows` rows.
std::shared_ptr<reports::TableDataSet> articles(int rows);

// The texts of a prepared page in painting order, with their boxes.
struct ShownText {
    QString text;
    QRectF rect;
};
std::vector<ShownText> textsOf(const reports::PreparedPage &page);

// Runs a program and gives its standard output; a failure to start or a non-zero exit fails
// the calling test through the returned `ok`.
QByteArray run(const QString &program, const QStringList &arguments, bool *ok);

} // namespace reports_test
