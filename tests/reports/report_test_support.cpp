#include "report_test_support.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace reports_test {

namespace {

// Fonts and widgets need a QApplication; gtest_main gives none, so one is made for the whole
// run (the offscreen platform comes from the test's environment).
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "reports_tests";
        static char *argv[] = {name, nullptr};
        // Windows are real widgets on the offscreen platform.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

} // namespace

QString templatePath(const QString &fileName)
{
    return QStringLiteral(VI_REPORTS_TEMPLATES) + u'/' + fileName;
}

QString artifactFolder()
{
    const QString dir = QStringLiteral(VI_REPORTS_ARTIFACTS);
    QDir().mkpath(dir);
    return dir;
}

QString scratchFolder()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

std::shared_ptr<reports::TableDataSet> articles(int rows)
{
    auto ds = std::make_shared<reports::TableDataSet>(
        QStringList{QStringLiteral("CLAVE"), QStringLiteral("NOMBRE"), QStringLiteral("EXISTENCIA"), QStringLiteral("LINEA")});
    ds->reserve(rows);
    for (int i = 0; i < rows; ++i)
        ds->addRow({QStringLiteral("A%1").arg(i + 1, 5, 10, QLatin1Char('0')),
                    QStringLiteral("Artículo número %1").arg(i + 1), 1000.5 + i,
                    QStringLiteral("L%1").arg(i / 10 + 1)});
    return ds;
}

std::vector<ShownText> textsOf(const reports::PreparedPage &page)
{
    std::vector<ShownText> out;
    for (const reports::Item &item : page.items)
        if (const auto *t = std::get_if<reports::TextItem>(&item))
            out.push_back({t->text, t->rect});
    return out;
}

QByteArray run(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess p;
    p.start(program, arguments);
    const bool finished = p.waitForStarted(10000) && p.waitForFinished(60000);
    *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAllStandardOutput();
}

} // namespace reports_test
