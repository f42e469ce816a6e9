#include "desktop/ui/error_report.h"

#include "desktop/inventory/connection_errors.h"

#include "db/error.h"
#include "messages/messages.h"

namespace desktopui {

void reportError(const std::exception &error)
{
    const auto *d = dynamic_cast<const db::Error *>(&error);
    ui::Messages::current().error(d ? inventory::databaseErrorMessage(*d)
                                    : inventory::connection_texts::general + QString::fromUtf8(error.what()));
}

} // namespace desktopui
