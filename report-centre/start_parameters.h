#pragma once
// The report centre's start: eight command-line positions (1 Firebird user, 2 empty,
// 3 Firebird database, 4 SQL Server user, 5 empty, 6 SQL Server server, 7 SQL Server catalog,
// 8 reports folder) and the two passwords on standard input (first line Firebird, second
// line SQL Server), read only when standard input is not a terminal.
#include <QString>
#include <QStringList>

namespace reportcentre {

struct StartParameters {
    QString firebirdUser;        // 1
    QString firebirdDatabase;    // 3
    QString sqlServerUser;       // 4
    QString sqlServerServer;     // 6
    QString sqlServerCatalog;    // 7
    QString reportsFolder;       // 8, as given
    QString firebirdPassword;    // standard input, line 1
    QString sqlServerPassword;   // standard input, line 2
};

// `arguments` as QCoreApplication::arguments() gives them (the program first). A missing
// position is an empty text; positions 2 and 5 are ignored (passwords never come from the
// command line).
StartParameters parseArguments(const QStringList &arguments);

struct Passwords {
    QString firebird;
    QString sqlServer;
};

// Reads the first two lines of `fd` (a line break, "\n" or "\r\n", ends each; a missing line
// gives an empty text). Nothing is read when `fd` is a terminal. Waits at most `timeoutMs`
// for input that never comes, so a program started with an open but silent input still
// starts.
Passwords readPasswords(int fd, int timeoutMs = 5000);

// Folder of the templates: position 8 followed by a separator (one is always added), or the
// folder "Reportes" beside the program when position 8 is empty.
QString reportsFolderFor(const QString &position8, const QString &programFolder);

} // namespace reportcentre
