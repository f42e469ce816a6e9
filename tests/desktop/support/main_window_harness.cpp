#include "main_window_harness.h"

#include "desktop/ui/count_grid_model.h"

#include "firebird_env.h"

#include <QStandardPaths>

namespace desktoptest {

MainWindowHarness::MainWindowHarness() : settingsFolder(testenv::scratchFolder()), settings(settingsFolder) {}

MainWindowHarness::~MainWindowHarness()
{
    modelTesters.clear();
    main.reset();
}

desktopui::TfmPrincipal &MainWindowHarness::open(const db::ConnectParams &companyParams, int warehouse,
                                                 const QString &user)
{
    settings.WriteSetting(inventory::keys::ProgramWrite, warehouse, inventory::names::Warehouse);
    company.connect(companyParams);
    results.user = user;
    results.LoggedUserName = user.toUpper();
    results.UsesBranches = QStringLiteral("N");
    login = std::make_unique<inventory::Login>(settings, company, results, choices);
    main = std::make_unique<desktopui::TfmPrincipal>(company, settings, results, *login);
    for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *>{
             &main->countModel(), &main->unknownKeysModel(), &main->resultModel(), &main->linesModel()})
        modelTesters.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    main->show();
    started = main->startUp();
    return *main;
}

void MainWindowTest::SetUp()
{
    ensureApplication();
    QStandardPaths::setTestModeEnabled(true);
}

void MainWindowTest::TearDown()
{
    modals.clear();
    desk.main.reset();
}

} // namespace desktoptest
