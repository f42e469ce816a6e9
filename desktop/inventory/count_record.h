#pragma once
// The count record typed at the desk ("Nuevo" and "Modificar" of the administration grid):
// one count row of the working scope with its article, location, responsible and the
// quantity of the count that is open. All its work runs in one transaction of its own,
// started when a record is prepared and committed by a successful save; a refused or failed
// save and a cancel roll it back.
//
// A new record adds its quantity to the row of the same article, location and responsible
// (case ignored, null as empty) or inserts a row stamped with the server's date and time. A
// modified record replaces the open count of its own row (it never adds into itself), and
// writes only while the row still holds what was read when the record was prepared.
#include "inventory/count_registration.h"
#include "inventory/scope.h"

#include "db/attachment.h"
#include "db/transaction.h"
#include "text/decimal.h"
#include "text/numbers.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <array>
#include <memory>
#include <optional>

namespace inventory {

namespace recordTexts {
inline const QString useF4 = QStringLiteral("Para buscar al artículo por medio del nombre oprima la tecla F4.");
inline const QString withdrawn = QStringLiteral("El artículo no puede agregarse porque está dado de baja.");
inline const QString notStorable = QStringLiteral("El artículo no puede agregarse porque no es almacenable.");
inline const QString countClosed = QStringLiteral("Este Conteo ya fue cerrado. No es posible cambiar el valor.");
inline const QString rowChanged = QStringLiteral(
    "El registro fue modificado o eliminado en otra estación mientras estaba abierto. Vuelva a abrirlo.");
// "La unidades de Conteo<n> no pueden ser negativas."
QString negative(int count);
// "Se registraron <quantity> unidades en <sale unit>."
QString registered(double quantity, const QString &saleUnit, const text::NumberFormat &format);
} // namespace recordTexts

// The server's date and time, read in one statement (to the second).
struct ServerStamp {
    QDate date;
    QTime time;
    QDateTime dateTime;
};

// An article as the form completes it.
struct RecordArticle {
    int id = 0;
    QString key;
    QString name;
    QString status;          // ESTATUS ("B" withdrawn)
    QString storable;        // ES_ALMACENABLE
    double purchaseFactor = 0;   // CONTENIDO_UNIDAD_COMPRA: sale units per purchase unit
    QString saleUnit;
    QString purchaseUnit;
    // The refusal of the article when it cannot be counted (withdrawn, not storable).
    QString refusal() const;
};

// What the record shows when it is prepared.
struct RecordDraft {
    int rowId = 0;                                   // ARVELO_ID ("Modificar"); 0 for a new row
    RecordArticle article;
    QString location;
    QString responsible;
    std::array<std::optional<text::Decimal>, 3> counts;   // stored counts, sale units
    QString erpLocation;                             // NIVELES_ARTICULOS of the article
    ServerStamp stamp;                               // "Nuevo": the stamp of a new row
};

// What a save writes.
struct RecordInput {
    int articleId = 0;
    QString key;
    QString location;
    QString responsible;
    // The open count as shown (in the unit shown); nothing when its text is not a number.
    std::optional<double> shown;
    bool purchaseUnit = false;   // shown in purchase units ("Unid. de compra")
};

struct RecordSaveResult {
    bool saved = false;
    QString refusal;                       // message of a refused save; nothing was written
    bool rolledBack = false;               // the refusal rolled the record back: prepare again
    int rowId = 0;                         // the row written
    bool merged = false;                   // added to an existing row
    std::optional<double> converted;       // purchase units converted: the sale units stored
};

class CountRecord {
public:
    CountRecord(db::Attachment company, Scope scope);
    ~CountRecord();

    // PrepareRecord: (re)starts the transaction and reads the open count; a new record reads
    // the server's stamp, a modified one its row (false when the row is gone).
    void prepareNew();
    bool prepareEdit(int rowId);
    const RecordDraft &draft() const { return m_draft; }
    bool editing() const { return m_draft.rowId != 0; }
    // The count that is open: 1 to 3; 0 when all three are closed.
    int openCount() const { return m_open; }
    // The door mode of the scope ("S" open door, "N" closed door, "" not started).
    QString doorMode() const;

    // The article of a key (exact) or of an id; nothing when there is none.
    std::optional<RecordArticle> articleByKey(const QString &key);
    std::optional<RecordArticle> articleById(int articleId, const QString &key = {});
    // The article whose name is exactly `name`; its key is `typedKey` when that key is one of
    // the article's, else its main key.
    std::optional<RecordArticle> articleByName(const QString &name, const QString &typedKey);
    // Units per scanned key by the presentations of the scope (1 when none applies).
    double presentationFactor(const QString &key, int articleId);
    // LOCALIZACION of NIVELES_ARTICULOS for the article in the working warehouse.
    QString erpLocation(int articleId);
    // Writes that location (a new NIVELES_ARTICULOS row when there is none) in the record's
    // transaction: kept by the next save, undone by cancel.
    void writeErpLocation(int articleId, const QString &location);

    // The save rule. A refusal or an error rolls the transaction back (the caller prepares
    // again); a save commits.
    RecordSaveResult save(const RecordInput &input);
    void cancel();
    bool isOpen() const { return m_tr.isActive(); }

    ServerStamp serverStamp();

private:
    void start();
    // A refusal before anything is written keeps the record as it is; `rollback` ends it.
    RecordSaveResult refuse(const QString &text, bool rollback = false);
    CountRegistrar &registrar();
    int newRowId();

    db::Attachment m_company;
    Scope m_scope;
    db::Transaction m_tr;
    std::unique_ptr<CountRegistrar> m_registrar;
    RecordDraft m_draft;
    int m_open = 1;
};

} // namespace inventory
