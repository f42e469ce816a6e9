#include "desktop/ui/indicators_dialog.h"

#include "messages/messages.h"

#include "db/error.h"
#include "text/numbers.h"

#include "ui_indicators_dialog.h"

namespace desktopui {

TfmIndicadores::TfmIndicadores(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfmIndicadores>())
{
    m_ui->setupUi(this);
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
}

TfmIndicadores::~TfmIndicadores() = default;

void TfmIndicadores::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmIndicadores::fill(QLineEdit *const (&fields)[4], const inventory::CountSums &sums)
{
    const text::NumberFormat numbers = text::NumberFormat::system();
    for (int i = 0; i < 3; ++i)
        fields[i]->setText(text::formatFloat(text::Decimal(sums.counts[size_t(i)], 4), u"#,#0.00", numbers));
    fields[3]->setText(text::formatFloat(text::Decimal(sums.total(), 4), u"#,#0.00", numbers));
}

void TfmIndicadores::FormShow()
{
    Ui::TfmIndicadores &f = *m_ui;
    for (QLineEdit *e : {f.edApp1, f.edApp2, f.edApp3, f.edAppSuma, f.edGen1, f.edGen2, f.edGen3, f.edGenSuma,
                         f.edDif1, f.edDif2, f.edDif3, f.edDifSuma})
        e->clear();
    const inventory::Scope scope{warehouseId, branchId};
    try {
        m_tr.rollbackIfActive();
        m_tr = company.startTransaction();
        const inventory::CountSums app = inventory::appCountSums(m_tr, scope);
        fill({f.edApp1, f.edApp2, f.edApp3, f.edAppSuma}, app);
        const inventory::CountSums general = inventory::generalCountSums(m_tr, scope);
        fill({f.edGen1, f.edGen2, f.edGen3, f.edGenSuma}, general);
        fill({f.edDif1, f.edDif2, f.edDif3, f.edDifSuma}, general - app);
        m_tr.rollback();   // only read
    } catch (const db::Error &) {
        ui::Messages::current().info(inventory::indicator_texts::failed);
    }
}

} // namespace desktopui
