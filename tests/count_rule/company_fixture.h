#pragma once
#include "db/attachment.h"

namespace testfixture {

// A fresh company database (embedded engine) with the module installed, warehouses 10 and 11,
// and articles: 1001 "T100" (storable, ERP location PASILLO-1 in 10, also key "T100-CB"),
// 1002 "SERV" (not storable), 1003 "CAJA12" (box key, presentation factor 12 in scope 10/1),
// 1004 "TAL" (serials), 1005 "PIN" (lots), 1006 "PAQ" (pack key, factor 0).
db::Attachment inventoryCompany();

} // namespace testfixture
