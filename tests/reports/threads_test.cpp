// Several threads preparing and exporting at once, each with its own Report.
#include "report_test_support.h"
#include "reports/exports.h"
#include "reports/paint.h"
#include "reports/report.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace reports;

namespace {

struct Rendered {
    QImage listado;
    QImage objetos;
    QStringList texts;
    qint64 pdfSize = 0;
};

Rendered render(const DataSetPtr &data, const QString &folder)
{
    Rendered out;
    Report a;
    a.load(reports_test::templatePath(QStringLiteral("listado.fr3")));
    a.setDataSet(kMainDataSet, data);
    a.setVariable(QStringLiteral("NOMBRE_ALM"), QStringLiteral("Central"));
    a.prepare();
    out.listado = renderPage(a.prepared()->pages[1]);
    for (const PreparedPage &page : a.prepared()->pages)
        for (const Item &item : page.items)
            if (const auto *t = std::get_if<TextItem>(&item))
                out.texts << t->text;
    exportPdf(*a.prepared(), folder + QStringLiteral("/listado.pdf"));
    out.pdfSize = QFileInfo(folder + QStringLiteral("/listado.pdf")).size();
    Report b;
    b.load(reports_test::templatePath(QStringLiteral("objetos.fr3")));
    b.prepare();
    exportJpeg(*b.prepared(), folder + QStringLiteral("/docto"));
    out.objetos = QImage(folder + QStringLiteral("/docto.1.jpg"));
    return out;
}

} // namespace

TEST(Threads, TwoThreadsRenderTheSameAsOne)
{
    const DataSetPtr data = reports_test::articles(300);
    const Rendered alone = render(data, reports_test::scratchFolder());
    ASSERT_FALSE(alone.listado.isNull());
    ASSERT_FALSE(alone.objetos.isNull());

    constexpr int kThreads = 2, kRounds = 4;
    std::vector<std::vector<Rendered>> results(kThreads);
    std::vector<QString> folders;
    for (int t = 0; t < kThreads; ++t)
        folders.push_back(reports_test::scratchFolder());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < kRounds; ++i)
                    results[size_t(t)].push_back(render(data, folders[size_t(t)]));
            } catch (...) {
                ++failures;
            }
        });
    for (auto &th : threads)
        th.join();
    ASSERT_EQ(failures.load(), 0);
    for (const auto &list : results) {
        ASSERT_EQ(list.size(), size_t(kRounds));
        for (const Rendered &r : list) {
            EXPECT_EQ(r.texts, alone.texts);
            EXPECT_TRUE(r.listado == alone.listado);
            EXPECT_TRUE(r.objetos == alone.objetos);
            EXPECT_NEAR(double(r.pdfSize), double(alone.pdfSize), 64.0);
        }
    }
}
