#include "placeholder.h"

#include "ui/messages.h"

namespace desktopui {

void notYetAvailable(const QString &entry)
{
    ui::Messages::current().info(notYetAvailableText(entry));
}

} // namespace desktopui
