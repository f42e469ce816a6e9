#pragma once
// Realistic demo data for a company database made by createCompanyDatabase(): lines and
// groups, branches with their warehouse and price-list catalogues, articles with several keys
// and roles, particular data with the ABC class, taxes, prices, locations, lots and serial
// numbers, stock movements over days (entries, exits, transfers, some cancelled documents),
// customers, sales orders, picking lists, the labels and verification-desk modules' rows, the
// users' branches and, when the inventory module is installed, its parameters and
// presentations. Everything goes in through prepared statements in one transaction.
#include "db/attachment.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace erp {

struct DemoUser {
    QString name{};            // database user name
    int configUserId = 0;      // its USUARIO_ID in the configuration database (label rights)
    bool allBranches = true;   // USUARIOS_SUCURSALES 'T'
    int branchCount = 1;       // otherwise the first n branches made (0: the head office alone)
    bool labelRights = false;  // rights '101', '102' and '104' of the labels module
};

struct DemoOptions {
    int articles = 300;
    int branches = 2;              // branches besides the head office; 0: no branches
    int warehousesPerBranch = 2;   // the head office's and each branch's
    int days = 20;                 // stock movements over the days before `now`
    int documentsPerDay = 0;       // 0: from the article count
    std::uint32_t seed = 7;
    QDateTime now{};               // invalid: the current time
    std::vector<DemoUser> users{};
    QString labelTemplatesFolder{};  // the labels module's 'RutaFormasApp'
    int pictures = 5;              // articles with a picture (IMAGENES_ARTICULOS)
    bool moduleRows = true;        // parameters and presentations when the module is installed
};

struct DemoSummary {
    int articles = 0;
    int keys = 0;
    int groups = 0;
    int lines = 0;
    QList<int> branchIds;          // the head office first, then the branches made
    QList<int> warehouseIds;       // every warehouse made, by branch (not the transit one)
    QList<int> scopesWithoutParameters;   // warehouses left without a parameters row
    int stockDocuments = 0;
    int stockLines = 0;
    int cancelledDocuments = 0;
    int transfers = 0;
    int serials = 0;
    int lots = 0;
    int prices = 0;
    int locations = 0;
    int salesOrders = 0;
    int pictures = 0;
    std::int64_t rows = 0;         // rows inserted in all
};

class DemoGenerator {
public:
    explicit DemoGenerator(DemoOptions options = {});
    // Fills the company in one transaction and commits it; throws db::Error on failure (the
    // transaction is then rolled back).
    DemoSummary fill(const db::Attachment &company);

private:
    DemoOptions m_options;
};

} // namespace erp
