#include "program_start.h"

#include "platform/virtual_ui.h"


namespace reportcentre {

void startVirtualisation()
{
    namespace vui = platform::virtualui;
    vui::Init();
    if (vui::VirtualizadoActivo() != 0) {
        vui::DescargaAutomaticaSaveDialog(-1);
        vui::PermitirEjecutarOtrasApps();
    }
}

void stopVirtualisation()
{
    platform::virtualui::Shutdown();
}

} // namespace reportcentre
