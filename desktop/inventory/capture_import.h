#pragma once
// Capture files into the inventory of a scope, each file in one transaction: capture texts
// (Android devices, the inventory export, the terminal's Data.txt), lots and serials files,
// and the Pocket PC file Data_prod.xml. Every capture passes through the count registration
// rule; the messages of the rule and of the import go through `messages`.
#include "inventory/count_registration.h"

#include "db/attachment.h"
#include "messages/messages.h"

#include <QString>
#include <QStringList>

namespace inventory {

namespace import_texts {
// "Cancelar" in the progress of an import: the file's transaction is rolled back.
inline const QString cancelled = QStringLiteral(
    "Se canceló la importación del archivo. No se registró ninguno de sus renglones.");
} // namespace import_texts

// The lines of a capture file: Windows-1252 text, CR LF or LF, ending at character 26.
// Returns false when the file cannot be read.
bool readCaptureLines(const QString &path, QStringList *lines);

// The six fields of a capture text line (missing fields are empty; field 6 ends at the end of
// the line or at a further ",").
QStringList splitCaptureLine(const QString &line);
// The `count` first comma-separated fields (lots: 4, serials: 2), missing ones empty.
QStringList splitFields(const QString &line, int count);

// One line of a capture text, as the inventory export writes it.
QString captureLine(const QString &key, const QString &quantity, const QString &count,
                    const QString &location, const QString &responsible, const QString &capturedAt);

struct ImportResult {
    bool committed = false;
    int registered = 0;            // lines (or lots and serials) registered
    int rescaled = 0;              // captures rescaled by presentations (capture texts)
    int skipped = 0;               // Data_prod.xml: captures left out (empty, other count)
    int refused = 0;               // Data_prod.xml: captures the rule refused
    QString lastLocation;          // of the last line: the grid's filters after an import
    QString lastResponsible;
};

class CaptureImporter {
public:
    CaptureImporter(db::Attachment company, Scope scope, RegistrationPolicy policy, ui::Messages &messages);

    ImportResult importCaptureText(const QString &path);
    ImportResult importLotsFile(const QString &path);
    ImportResult importSerialsFile(const QString &path);
    // `folder` is the Pocket PC folder of the preferences; the file is "Data_prod.xml" in it.
    ImportResult importDataProdXml(const QString &folder);

    static QString dataProdPath(const QString &folder);

private:
    ImportResult importTracked(const QString &path, bool lots);
    // The lines of the file, or false after the message that it cannot be read.
    bool readLinesOrSay(const QString &path, QStringList *lines);

    db::Attachment m_company;
    Scope m_scope;
    RegistrationPolicy m_policy;
    ui::Messages &m_messages;
};

} // namespace inventory
