#pragma once
// The main window over a company database the way the login leaves it: the settings file of
// the test, the company connection, the login's results for one user, and the window itself.
#include "desktop/ui/main_window.h"

#include "desktop/inventory/company_database.h"
#include "desktop/inventory/login.h"
#include "desktop/inventory/settings_store.h"

#include "db/connect_params.h"

#include "desktop_test_support.h"
#include "life_fixture.h"
#include "scripted_choices.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QString>
#include <memory>
#include <vector>

namespace desktoptest {

struct MainWindowHarness {
    QString settingsFolder;
    inventory::SettingsStore settings;
    inventory::CompanyDatabase company;
    inventory::LoginResults results;
    ScriptedChoices choices;
    std::unique_ptr<inventory::Login> login;
    std::unique_ptr<desktopui::TfmPrincipal> main;
    // Qt's checks of the window's item models, for the whole life of the window.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> modelTesters;

    MainWindowHarness();
    ~MainWindowHarness();
    // Connects to the company, writes `warehouse` as the working warehouse and makes the
    // window for `user` (no branches); shows it and runs its start-up, whose outcome is in
    // `started`.
    desktopui::TfmPrincipal &open(const db::ConnectParams &companyParams, int warehouse, const QString &user);
    bool started = false;
};

// The tests of the main window: scripted messages, a company with the inventory's life, the
// window over it and the modal dialogs answered as they show. Each test's window goes
// before the next test, its dialogs' answers with it.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ScriptedMessagesScope scripted;
    testenv::LifeCompany erp;
    MainWindowHarness desk;
    ModalDialogs modals;
};

} // namespace desktoptest
