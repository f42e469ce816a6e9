#pragma once
// Stand-in for the browser virtualisation run time that the desktop programs bind at start.
// Inactive unless something (a test, a future integration) activates it: VirtualizadoActivo()
// answers 0 and the three texts are empty.
#include <QString>
#include <QStringList>

namespace platform::virtualui {

// First and last calls of a program.
void Init();
void Shutdown();

// Non-zero when the program runs virtualised.
int VirtualizadoActivo();

// Called with -1 when virtualised: files saved through save dialogs go to the browser.
void DescargaAutomaticaSaveDialog(int flag);
// Called when virtualised: the program may start other programs.
void PermitirEjecutarOtrasApps();

// Each fills `out` with the virtual user name, password or ERP data folder (the folder
// ends with a path separator). Empty texts when the run time is inactive.
void UsuarioVirtual(QString *out);
void ClaveVirtual(QString *out);
void RutaBaseDatos(QString *out);

// The run time's state, for tests.
namespace testing {

// Makes the run time answer as a virtualised session with these values.
void activate(const QString &user, const QString &password, const QString &dataFolder);
// Back to inactive, with an empty call log.
void reset();
// Names of the calls made since the last reset, in order ("Init", "Shutdown", ...).
QStringList calls();

} // namespace testing

} // namespace platform::virtualui
