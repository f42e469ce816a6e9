#pragma once
// A company for the export tests: warehouses 10 "General" and 11 "Otro", lines 1
// "Tornillería" and 2 "Pinturas" of group "Ferretería", the parameters row of scope 10/1
// (POR_LINEA "N"); and articles made in bulk.
#include "inventory/scope.h"

#include "db/attachment.h"

namespace testexports {

inline const inventory::Scope kScope{10, 1};

// `path` empty: a file in a fresh scratch folder.
db::Attachment freshCompany(QString *pathOut = nullptr);
// `n` articles 1 .. n ("Artículo 0001" ...), each with one main key "K0001" ..., of `line`.
void addArticles(const db::Attachment &company, int n, int line = 1);

} // namespace testexports
