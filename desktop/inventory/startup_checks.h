#pragma once
// The main window's start-up checks: the company database must be of an ERP version the
// program supports, define the articles' ABC field, and hold the inventory module's objects
// at a version the program knows. Each check shows its message and answers false on failure;
// the program then ends.
#include "desktop/inventory/company_database.h"

namespace inventory {

inline constexpr int RequiredErpVersion = 1257;
inline constexpr int RequiredMetadataVersion = 1159;

bool CheckErpVersion(CompanyDatabase &company, int requiredVersion = RequiredErpVersion);
bool CheckAbcField(CompanyDatabase &company);
bool CheckMetadataVersion(CompanyDatabase &company, int requiredVersion = RequiredMetadataVersion);
bool CheckAddOnTables(CompanyDatabase &company);

// All four in order; stops at the first that fails.
bool runStartupChecks(CompanyDatabase &company);

} // namespace inventory
