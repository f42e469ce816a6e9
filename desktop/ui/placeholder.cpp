#include "desktop/ui/placeholder.h"

#include "messages/messages.h"

namespace desktopui {

void notYetAvailable(const QString &entry)
{
    ui::Messages::current().info(notYetAvailableText(entry));
}

} // namespace desktopui
