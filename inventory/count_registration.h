#pragma once
// The count registration rule: how one capture (key, quantity, count number, location,
// responsible, capture date-time and, for tracked articles, a serial or a lot) becomes part
// of the inventory of a scope. Capture files, terminal downloads, the Pocket PC file, the
// assignment of unmatched keys and the server's phone registrations all go through it.
// It never commits: every statement runs in the caller's transaction.
#include "inventory/scope.h"

#include "db/transaction.h"
#include "db/statement.h"
#include "text/decimal.h"
#include "text/numbers.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace inventory {

// The nine texts of a capture, in the order the capture files carry them.
struct Capture {
    QString key;
    QString quantity;
    QString count;
    QString location;
    QString responsible;
    QString tracking;      // "S" serial number, "L" lot, anything else neither
    QString serialOrLot;
    QString expiry;        // lot expiry "dd/mm/yyyy"
    QString capturedAt;    // "dd/mm/yyyy hh:nn:ss"
};

// Where a caller's registration differs from the desk's.
struct RegistrationPolicy {
    // Numbers of the capture texts (the workstation's format at the desk, "." for phones).
    text::NumberFormat numbers = text::NumberFormat::system();
    // The desk converts the count number to an integer first (a text that is not one is an
    // error for the caller); phones are refused with the count message for any other text.
    bool convertCountFirst = true;
    // Phones must send location and responsible as well.
    bool requireLocationAndResponsible = false;
    // ERP user written into USUARIO_CONTEOn (phones); empty writes nothing.
    QString countUser;
};

// The desk's registration: capture files, terminal downloads, the Pocket PC file and the
// assignment of unmatched keys, with the workstation's numbers.
RegistrationPolicy deskPolicy();
// The phones' registration for the ERP user `user`: numbers with ".", the count number taken
// as sent, location and responsible required, the user written into USUARIO_CONTEOn, serials
// and lots matched per count row and, without a row, per key.
RegistrationPolicy phonePolicy(const QString &user);

// A text of a capture that cannot be read (count number, quantity, dates); the caller rolls
// back its batch and reports the message.
class CaptureError : public std::runtime_error {
public:
    explicit CaptureError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

enum class Outcome { Registered, Skipped, Refused };

struct RegistrationResult {
    Outcome outcome = Outcome::Skipped;
    QString message;          // the refusal's text
    int countRowId = 0;       // ARVELO_ID of the count row, 0 for an unmatched key
    bool storable = false;    // registered as a storable article (not as an unmatched key)
    text::Decimal quantity;   // the quantity after the presentation factor
    bool registered() const { return outcome == Outcome::Registered; }
};

// The refusal texts of the rule.
namespace refusals {
inline const QString countAboveThree = QStringLiteral(
    "El archivo posee Conteos mayores a 3, el sistema no soporta mas del tercer conteo.");
inline const QString notStarted = QStringLiteral("No se ha iniciado el inventario a puerta abierta.");
inline const QString allClosed = QStringLiteral("Se han cerrado todos los conteos permitidos a puerta abierta.");
inline const QString otherCount = QStringLiteral("El artículo pertenece a un conteo distinto al conteo actual.");
inline const QString beforeStart = QStringLiteral(
    "El archivo contiene Conteos con una fecha de captura anterior al inicio del inventario a puerta abierta.");
} // namespace refusals

inline const QString kNotRegistered = QStringLiteral("Artículo no registrado.");
inline const QString kNotStorable = QStringLiteral("Artículo no almacenable.");

// One registrar serves one batch (a file, a download, one phone call): it reads the scope's
// door mode and events when it is made, so a start made meanwhile at another workstation is
// seen by the next batch, and prepares its statements once.
class CountRegistrar {
public:
    CountRegistrar(db::Transaction transaction, Scope scope, RegistrationPolicy policy = {});

    RegistrationResult registerCount(const Capture &capture);
    // A serial number of a count row (0: none); recorded once per article and count. False
    // when nothing was recorded (the serial was there already, or key or serial is empty).
    bool registerSerial(const QString &key, const QString &serial, int countRowId, int count);
    // A lot of a count row; a repeated lot adds its quantity. False when nothing was recorded
    // (key, lot or expiry date empty).
    bool registerLot(const QString &key, const QString &lot, const QString &expiry,
                     const text::Decimal &quantity, int countRowId, int count);

    int findArticleByKey(const QString &key);
    // The same, for a caller that locks the article before registering its capture: the next
    // registration of this key takes the id found here instead of looking it up again.
    int lockedArticleOfKey(const QString &key);
    QString articleName(int articleId);
    QString articleStorable(int articleId);

    // Units per capture by the scope's presentation of the key's role: the LIBRES_ARTICULOS
    // column the presentation names, 1 when there is none or it holds 0, null or cannot be
    // read. `fromColumn` tells whether a column value was taken.
    text::Decimal presentationFactor(const QString &key, int articleId, bool *fromColumn);
    // LOCALIZACION of NIVELES_ARTICULOS for the article in the scope's warehouse ("" when none).
    QString erpLocation(int articleId);

    // "S", "N", or empty when the scope has no inventory started.
    const QString &doorMode() const { return m_doorMode; }
    // Captures whose quantity a presentation rescaled, since the registrar was made.
    int rescaledCaptures() const { return m_rescaled; }

private:
    struct Article {
        int id = 0;
        QString description;
        QString status;       // "N", "A" not storable, "I" no article
    };
    Article lookUp(const QString &key);
    // The article of a key's id, as the rule describes it by its name and storable flag.
    static Article describeArticle(int id, const QString &name, const QString &storable);
    // What a capture meets, read in one statement: its key's article, the presentation of the
    // key's role, the ERP location and the rows the capture would add to.
    struct Facts;
    Facts readFacts(const QString &key, const QString &location);
    // The id lockedArticleOfKey found for `key`, taken once.
    std::optional<int> takeLockedArticle(const QString &key);
    // The factor in the LIBRES_ARTICULOS column a presentation names, 1 when it holds 0, null
    // or cannot be read.
    text::Decimal columnFactor(const QString &column, int articleId, bool *fromColumn);

    // The steps of registerCount, in order.
    struct Registration;
    // The count number, the captures skipped without a word and the open door's count:
    // false when `result` is already the answer (skipped or refused).
    bool screenCapture(const Capture &c, Registration *r, RegistrationResult *result) const;
    // The quantity and date-time read, the article looked up, the presentation applied.
    void readCapture(const Capture &c, Registration *r);
    // The name of the prepared statements of the capture's count number, door and user.
    void prepareCountSql(Registration *r) const;
    // The capture added to the count row of its article and location, made when missing;
    // returns the row's ARVELO_ID.
    int addToCountRow(const Capture &c, const Registration &r);
    // The capture added to the unmatched key's row of its location, made when missing.
    void addToUnmatchedKey(const Capture &c, const Registration &r);
    void bindScope(db::Statement &st) const;
    // The capture's key, quantity, location, responsible, description, scope, stamps and
    // user, as a new count or unmatched-key row takes them.
    void bindNewRow(db::Statement &ins, const Capture &c, const Registration &r) const;

    // ARVELO_DIS_ID of the serial (or lot) row a capture would repeat, 0 when there is none.
    void insertLotQuantity(int lotId, const text::Decimal &quantity);
    int findTracked(bool lot, int articleId, const QString &key, const QString &code, int countRowId, int count);
    // Runs an insert of a count or unmatched-key row; 0 when it made the row (its RETURNING id
    // into `returnedId` when given), else the id of the row of the same identity that another
    // connection committed meanwhile.
    int insertOnce(db::Statement &insert, const std::function<int()> &findRow, int *returnedId = nullptr);
    void readEvents();
    db::Statement &statement(const QString &name, const QString &sql, bool raw = false);
    // The same, the text made only the first time the statement is asked for.
    db::Statement &statement(const QString &name, const std::function<QString()> &makeSql, bool raw = false);

    db::Transaction m_tr;
    Scope m_scope;
    RegistrationPolicy m_policy;
    QString m_doorMode;
    int m_currentCount = 0;                 // open door: 1..3, 4 = all closed, 0 = none
    QDateTime m_reference;                  // open door: when the current count opened
    int m_rescaled = 0;
    std::optional<QStringList> m_numericFreeColumns;
    std::map<QString, db::Statement> m_statements;
    std::optional<std::pair<QString, int>> m_foundKey;   // from lockedArticleOfKey
};

// The count number of a text: "1", "2" or "3" -> 1..3; anything else 0.
int countNumber(const QString &text);

} // namespace inventory
