#pragma once
// `Conexion.ini` beside the program, section `CONEXION`: where the company databases are
// and the user of the start-up connection and of the settings-file methods. No program of
// the system writes it.
//
//   LR        "R" when the database server is remote (named by SERVIDOR)
//   SERVIDOR  the remote server's name (it may carry "/port" in Firebird's way)
//   PUERTO_BD the Firebird server's port when it is not the default (optional)
//   DATOS     the data folder, with its closing separator
//   EMPRESA   the company database file of the start-up connection
//   USUARIO   the database user of the start-up connection and the settings-file methods
//   PASSWD    its password
//
// A database that is not remote goes through the Firebird server of this machine
// ("localhost"), never the embedded engine.
#include <QString>
#include <optional>

namespace server {

struct ConexionIniData {
    QString LR;
    QString SERVIDOR;
    QString DATOS;
    QString EMPRESA;
    QString USUARIO;
    QString PASSWD;
    int PUERTO_BD = 0;   // 0: the server's default port

    bool remote() const { return LR == QLatin1String("R"); }
    // DATOS + fileName, joined as they are; a separator is put between them only when DATOS
    // has none at its end.
    QString databasePath(const QString &fileName) const;
    // The Firebird connection string of a file of the data folder: "SERVIDOR:path" for a
    // remote server, "localhost:path" for the local one, with "/port" after the server
    // when PUERTO_BD is given and SERVIDOR names no port of its own.
    QString connectionString(const QString &fileName) const;
};

// folder + "/Conexion.ini"
QString conexionIniPath(const QString &programFolder);

// "Verifique que exista el archivo Conexion.ini en la siguiente ruta: " + path + "\"
QString conexionIniMissingMessage(const QString &iniPath);

// Reads the section `CONEXION`; nothing when the file is missing or cannot be read.
// Keys and the section are found in any letter case; values lose surrounding blanks and one
// pair of enclosing quotes, as the Windows profile functions do. Text in UTF-8 (with or
// without its byte order mark) or else Windows-1252.
std::optional<ConexionIniData> readConexionIni(const QString &iniPath);

// The same, read again only when the file's time of change or size differs from the last
// read (calls share one reading); nothing when it is missing now.
std::optional<ConexionIniData> cachedConexionIni(const QString &iniPath);

} // namespace server
