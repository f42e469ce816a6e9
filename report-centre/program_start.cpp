#include "program_start.h"

#include "platform/virtual_ui.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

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

namespace {

int g_stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    // Only an async-signal-safe write here; the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], &byte, 1);
}

} // namespace

void quitOnStopSignals()
{
    if (g_stopPipe[0] < 0) {
        if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        auto *notifier = new QSocketNotifier(g_stopPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char buffer[16];
            while (::read(g_stopPipe[0], buffer, sizeof buffer) > 0) {}
            QCoreApplication::exit(0);
        });
    }
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void stopVirtualisation()
{
    platform::virtualui::Shutdown();
}

} // namespace reportcentre
