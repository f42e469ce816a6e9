#pragma once
// KwIni: the settings file beside the tool that names the one add-on module it serves.
// Lines 1, 3, ..., 15 each hold one value in the encrypted form (one base64 line); the even
// lines and anything after line 15 are ignored.
#include <QString>

namespace conexion {

struct ModuleValues {
    QString moduleName;      // line 1
    QString titleText;       // line 3
    QString captionSuffix;   // line 5
    QString scriptsTable;    // line 7: versioned statements in the metadata database
    QString dropListTable;   // line 9: objects to drop, in the metadata database
    QString versionTable;    // line 11: the module's version table in the company database
    QString modeFlag;        // line 13: read like the others, not used
    QString registryKey;     // line 15: sub-key under "\Software\Brindlex\"
    QString objectPrefix;    // scriptsTable up to and including its first "_"
};

enum class KwIniStatus { Ok, Missing, Unreadable, Invalid };

struct KwIniResult {
    KwIniStatus status = KwIniStatus::Missing;
    ModuleValues values;     // complete only with Ok
    QString path;
};

inline constexpr const char *kwIniFileName = "KwIni";

// Missing: no file; Unreadable: it cannot be opened; Invalid: fewer than 15 lines, or an odd
// line that is empty or does not decrypt.
KwIniResult readKwIni(const QString &path, const QString &keyText);

// Writes a module's file in the same form (for installations and tests; the tool itself
// never writes it). Each value must fit in one line: at most 32 characters.
void writeKwIni(const QString &path, const ModuleValues &values, const QString &keyText);

QString objectPrefixOf(const QString &scriptsTable);

// The modules whose metadata comes in one database per Firebird version.
bool offersFirebirdVersionChoice(const QString &moduleName);

} // namespace conexion
