#pragma once
// `serverfunctions.js`: the JavaScript client of the REST methods, one function per method
// of the server class, for pages served from the program's folder.
#include "rest_method.h"

#include <QString>

namespace server {

QString serverFunctionsScript(const QString &className, const MethodTable &methods);

// Writes the script whole to `path` (temporary file, then rename).
bool writeServerFunctions(const QString &path, const QString &className, const MethodTable &methods);

} // namespace server
