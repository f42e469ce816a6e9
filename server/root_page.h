#pragma once
// The fixed root page: the answer of every request that neither the REST dispatcher nor the
// file dispatcher takes.
#include <QString>
#include <QStringList>

namespace server {

// The page's lines, in order.
QStringList rootPageLines();
// The lines joined, each ended by CR LF.
QString rootPage();

} // namespace server
