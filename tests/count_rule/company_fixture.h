#pragma once
#include "db/attachment.h"

namespace testfixture {

// A fresh company database (embedded engine) with the module installed, warehouses 10 and 11,
// and the test articles of article_fixture.h (1001 named "Tornillo ’3/8’").
db::Attachment inventoryCompany();

} // namespace testfixture
