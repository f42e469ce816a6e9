#pragma once
// Company and branch choices answered by the test, with what was offered.
#include "desktop/inventory/login.h"

#include <functional>
#include <vector>

namespace desktoptest {

class ScriptedChoices : public inventory::LoginChoices {
public:
    QString chooseCompany(const QStringList &companies) override
    {
        companiesOffered.push_back(companies);
        return company(companies);
    }
    std::optional<QString> chooseBranch(const QStringList &branches) override
    {
        branchesOffered.push_back(branches);
        return branch(branches);
    }

    // Pick by name; an empty name cancels.
    void pickCompany(const QString &name)
    {
        company = [name](const QStringList &) { return name.isEmpty() ? inventory::NoChoice : name; };
    }
    void pickBranch(const QString &name)
    {
        branch = [name](const QStringList &) -> std::optional<QString> {
            if (name.isEmpty())
                return std::nullopt;
            return name;
        };
    }

    std::function<QString(const QStringList &)> company = [](const QStringList &l) {
        return l.isEmpty() ? QString() : l.first();
    };
    std::function<std::optional<QString>(const QStringList &)> branch =
        [](const QStringList &l) -> std::optional<QString> {
        return l.isEmpty() ? QString() : l.first();
    };
    std::vector<QStringList> companiesOffered;
    std::vector<QStringList> branchesOffered;
};

} // namespace desktoptest
