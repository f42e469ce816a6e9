#include "desktop/ui/error_report.h"

#include "desktop/inventory/connection_errors.h"

#include "messages/messages.h"

namespace desktopui {

void reportError(const std::exception &error)
{
    inventory::reportActionError(error, ui::Messages::current());
}

} // namespace desktopui
