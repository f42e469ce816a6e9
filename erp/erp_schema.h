#pragma once
// The ERP's configuration database (System/Config.fdb) and company databases, as our stand-in
// of the ERP creates them: schema, stored procedures, the user role USUARIO_VENTRAGO and the
// rows every ERP company starts with (key roles, price lists 42 and 43, the head office, the
// goods-in-transit branch, version 1257, ...). The scripts are erp/sql/*.sql, embedded.
#include "db/attachment.h"
#include "db/connect_params.h"

#include <QString>

namespace erp {

// The ERP database version the company script records (VERSIONES_DB).
inline constexpr int kErpDatabaseVersion = 1257;

// The ERP role every user but SYSDBA connects with.
inline constexpr const char *kUserRole = "USUARIO_VENTRAGO";

// Key role of an article's main key; the minimum price list; the list price.
inline constexpr int kMainKeyRole = 17;
inline constexpr int kBarcodeKeyRole = 18;
inline constexpr int kBoxKeyRole = 19;
inline constexpr int kPackKeyRole = 20;
inline constexpr int kMinimumPriceList = 43;
inline constexpr int kListPriceList = 42;

// Rows of company.sql.
inline constexpr int kHeadOfficeBranchId = 1;
inline constexpr int kTransitBranchId = 2;       // 'Mercancía en tránsito', ID_INTERNO 'T'
inline constexpr int kTransitWarehouseId = 1;    // 'En tránsito', in the transit branch
inline constexpr int kHeadOfficeWarehouseCatalogId = 1;
inline constexpr int kWalkInCustomerId = 1;      // REGISTRY 'CLIENTE_EVENTUAL_ID'
// Stock concepts of company.sql.
inline constexpr int kConceptPurchase = 1;
inline constexpr int kConceptCustomerReturn = 2;
inline constexpr int kConceptSale = 3;
inline constexpr int kConceptShrinkage = 4;
inline constexpr int kConceptTransfer = 5;
inline constexpr int kConceptPhysicalInventory = 6;

// The text of the embedded scripts (throws std::runtime_error when the resource is missing).
QString configSchemaScript();
QString companySchemaScript();

// Creates the database file named by `params` and runs the schema script on it. The returned
// attachment stays open for the caller. A failure drops the half-made file and throws db::Error.
db::Attachment createConfigDatabase(const db::ConnectParams &params);
db::Attachment createCompanyDatabase(const db::ConnectParams &params);

} // namespace erp
