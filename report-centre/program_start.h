#pragma once
// The first and last steps of the program around its window: the virtualisation run time.
namespace reportcentre {

// Init; when the program runs virtualised, files saved through save dialogs are sent to the
// browser and other programs may be started.
void startVirtualisation();
void stopVirtualisation();

} // namespace reportcentre
