#include "desktop/ui/movements_dialog.h"
#include "desktop/inventory/connection_errors.h"

#include "desktop/inventory/comparison.h"
#include "messages/messages.h"

#include "db/error.h"
#include "text/numbers.h"

#include "ui_movements_dialog.h"

#include <QHeaderView>

namespace desktopui {

TfmMovimientos::TfmMovimientos(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfmMovimientos>())
{
    m_ui->setupUi(this);
    m_model.setColumns({QStringLiteral("FOLIO"), QStringLiteral("NOMBRE_CONCEP"), QStringLiteral("SALIDAS"),
                        QStringLiteral("ENTRADAS"), QStringLiteral("FECHA_HORA_CREACION")},
                       {QStringLiteral("Folio"), QStringLiteral("Concepto"), QStringLiteral("Salida"),
                        QStringLiteral("Entrada"), QStringLiteral("Fecha y hora")});
    const text::NumberFormat numbers = text::NumberFormat::system();
    m_model.setFormatter([numbers](const QString &column, const db::Value &value) -> QString {
        if (value.isNull())
            return {};
        if (column == u"SALIDAS" || column == u"ENTRADAS")
            return text::formatFloat(value.toDecimal(5), u"#,##0.00000", numbers);
        if (column == u"FECHA_HORA_CREACION")
            return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        return value.toString();
    });
    m_ui->dbMovimientos->setModel(&m_model);
    m_ui->dbMovimientos->horizontalHeader()->setStretchLastSection(true);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TfmMovimientos::Button1Click);
}

TfmMovimientos::~TfmMovimientos() = default;

void TfmMovimientos::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmMovimientos::FormShow()
{
    m_ui->lArticulo->setText(QStringLiteral("Artículo: ") + articleName);
    m_model.setRows({});
    try {
        m_tr.rollbackIfActive();
        m_tr = company.startTransaction();
        m_model.setRows(inventory::articleMovements(m_tr, articleId, warehouseId, start, end));
        m_ui->dbMovimientos->resizeColumnsToContents();
    } catch (const db::Error &e) {
        inventory::reportDatabaseError(e, ui::Messages::current(), QStringLiteral("No se pudieron leer los movimientos del artículo."), ui::MessageKind::Information);
    }
}

void TfmMovimientos::Button1Click()
{
    try {
        m_tr.rollbackIfActive();
    } catch (const db::Error &) {
        // Only read; nothing to keep.
    }
    accept();
}

} // namespace desktopui
