#pragma once
// The first and last steps of the program around its window: the virtualisation run time.
namespace reportcentre {

// Init; when the program runs virtualised, files saved through save dialogs are sent to the
// browser and other programs may be started.
void startVirtualisation();
void stopVirtualisation();

// From now on SIGTERM and SIGINT end the application's event loops (also those of open
// modal windows) instead of the process, so that the program ends as when its window is
// closed: the transaction ended, the databases disconnected. Needs the QApplication.
void quitOnStopSignals();

} // namespace reportcentre
