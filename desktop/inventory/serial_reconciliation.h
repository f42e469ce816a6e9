#pragma once
// The serial numbers of one serial-tracked article set against its calculated result
// ("Cuadrar resultado contra series"): the serial rows that the result counts are listed,
// added, corrected and deleted in one transaction of the reconciliation's own, committed only
// when their number equals the sum of the article's results, rolled back by cancel, by an
// error or when the reconciliation goes.
//
// The serials that count for a count row are its QDARVELO_INVENTARIO_DISC rows of TIPO "S",
// ESTATUS "N", in the scope, of the row's ARVELO_ID and article and of the row's last count:
// the same rows the result grid's colours and the ERP document's checks count.
#include "inventory/scope.h"

#include "db/attachment.h"
#include "db/row.h"
#include "db/transaction.h"
#include "text/decimal.h"

#include <QSet>
#include <QString>
#include <vector>

namespace inventory {

namespace reconciliation_texts {
inline const QString untracked =
    QStringLiteral("Esta opción es solamente para artículos con seguimiento de Números de Serie.");
inline const QString complete = QStringLiteral("Las series ya se encuentran completas se cancela este registro");
inline const QString withoutSerial = QStringLiteral("Indique el número de serie correspondiente.");
inline const QString repeated = QStringLiteral("Este número de serie ya se encuentra registrado.");
inline const QString confirm = QStringLiteral(
    "Se modificarán los números de serie y las unidades del resultado del inventario. ¿Desea continuar?");
inline const QString mismatch = QStringLiteral("No coinciden las series y las unidades del resultado.");
} // namespace reconciliation_texts

struct ReconciledSerial {
    int id = 0;          // ARVELO_DIS_ID; 0 for a serial not posted yet
    QString serial;      // SERIE
};

class SerialReconciliation {
public:
    // `resultRow` is the result grid's row: ARTICULO_ID, CLAVE (and ARVELO_ID, kept for the
    // return to it). Starts the reconciliation's transaction.
    SerialReconciliation(db::Attachment company, Scope scope, const db::Row &resultRow);
    ~SerialReconciliation();
    SerialReconciliation(const SerialReconciliation &) = delete;
    SerialReconciliation &operator=(const SerialReconciliation &) = delete;

    int articleId() const { return m_articleId; }
    int resultRowId() const { return m_resultRowId; }

    // The serials that count for the article's count rows, by ARVELO_DIS_ID.
    std::vector<ReconciledSerial> serials();
    // The sum of RESULTADO of the article's count rows in the scope (null counts 0).
    text::Decimal summedResult();
    // How many serials count for the article's count rows.
    int countedSerials();

    // Inserts (id 0) or corrects a serial; gives back the refusal's text, empty when posted
    // (the entry then carries its id). A new serial goes to the first count row, by ARVELO_ID,
    // that has fewer serials than its result, with that row's last count.
    QString post(ReconciledSerial &entry);
    void remove(int id);
    // Commits when the counted serials equal the summed result; otherwise gives back the
    // refusal's text and keeps the transaction open.
    QString accept();
    void cancel();
    bool isOpen() const { return m_tr.isActive(); }

private:
    void lockCountRows();
    bool repeated(const ReconciledSerial &entry);
    QString insert(ReconciledSerial &entry);
    db::Params articleParams() const;

    Scope m_scope;
    int m_articleId = 0;
    int m_resultRowId = 0;
    QString m_key;
    db::Transaction m_tr;
    bool m_locked = false;
};

// The result grid's rows (ARVELO_ID) to paint as not reconciled: with lots and serials
// recorded in the scope (`discretos` "S"), the count rows of serial-tracked articles whose
// RESULTADO is not 0 and differs from the number of their serials that count. Read once for
// all rows.
QSet<int> unreconciledResultRows(const db::Transaction &tr, const Scope &scope, const QString &discretos);

} // namespace inventory
