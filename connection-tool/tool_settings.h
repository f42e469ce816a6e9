#pragma once
// The tool's own installation settings, read from "Conexion.conf" beside the program when it
// exists (INI form, section [Conexion]):
//   ClaveCifrado     the key text of the encrypted values (default TOLVERAN2793); every
//                    reader and writer of a module's KwIni and stored password uses the same
//   ArchivoRegistro  the registry stand-in's file (default: the machine-wide one)
#include <QString>

namespace conexion {

inline constexpr const char *toolSettingsFileName = "Conexion.conf";

struct ToolSettings {
    QString keyText;
    QString registryFile;
};

ToolSettings defaultToolSettings();
// The defaults, with what the file beside the program sets over them.
ToolSettings readToolSettings(const QString &programFolder);

} // namespace conexion
