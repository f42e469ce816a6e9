#pragma once
// The test articles of an ERP company that the counting tests work with, one of every kind:
//   1001 "T100" (storable, ERP location PASILLO-1 in warehouse 10, also bar code "T100-CB"),
//   1002 "SERV" (not storable), 1003 "CAJA12" (box key, presentation factor 12 in 10/1),
//   1004 "TAL" (serials), 1005 "PIN" (lots), 1006 "PAQ" (pack key, factor 0),
// with the box and pack presentations of the scope 10/1. Warehouse 10 must exist already.
#include "db/attachment.h"

#include <QString>

namespace testenv {

// Adds the articles, their keys, free fields, location and presentations (committed).
// `screwName`: the name of article 1001 (some tests want text outside ASCII in it).
void addTestArticles(const db::Attachment &company,
                     const QString &screwName = QStringLiteral("Tornillo 3/8"));

} // namespace testenv
