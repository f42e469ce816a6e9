#pragma once
// The assignment of an unmatched key (a QDARVELO_INEXISTENTES row of the scope) to a real
// article: each count of the row is registered again under the article's key through the
// count registration rule, with the row's location and responsible and that count's own
// capture stamp, and the row is deleted. All of it in one transaction: the row goes only
// when every one of its counts was registered; a refusal or an error rolls everything back
// and the row stays.
#include "inventory/count_registration.h"
#include "inventory/scope.h"

#include "db/attachment.h"
#include "text/numbers.h"

#include <QString>

namespace inventory {

namespace unknownTexts {
inline const QString rowGone = QStringLiteral(
    "La clave ya fue asignada o eliminada en otra estación. Actualice la lista de artículos inexistentes.");
inline const QString confirmDelete = QStringLiteral("¿Desea borrar el registro seleccionado?");
} // namespace unknownTexts

struct AssignmentResult {
    bool assigned = false;
    QString refusal;        // the rule's refusal (or rowGone); nothing was written
    int registered = 0;     // counts registered
};

class UnknownKeyAssigner {
public:
    UnknownKeyAssigner(db::Attachment company, Scope scope, RegistrationPolicy policy = deskPolicy());

    // Registers the counts of unmatched row `inexId` under `key` and deletes the row. A
    // database error rolls back and throws.
    AssignmentResult assign(int inexId, const QString &key);

private:
    db::Attachment m_company;
    Scope m_scope;
    RegistrationPolicy m_policy;
};

// Deletes unmatched row `inexId` of the scope with its counts. "" when deleted, else rowGone
// (another workstation assigned or deleted it first). A database error rolls back and throws.
QString deleteUnknownKey(const db::Attachment &company, const Scope &scope, int inexId);

// The capture date-time text of a stamp: "dd/mm/yyyy hh:nn:ss".
QString captureStampText(const QDateTime &stamp);

} // namespace inventory
