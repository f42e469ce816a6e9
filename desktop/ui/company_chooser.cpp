#include "desktop/ui/company_chooser.h"

#include "desktop/inventory/login.h"
#include "desktop/ui/list_choice.h"

#include "ui_company_chooser.h"

namespace desktopui {

TfmEmpresas::TfmEmpresas(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfmEmpresas>())
{
    m_ui->setupUi(this);
    new ListChoiceKeys(m_ui->lista, this);
    connect(m_ui->btnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->lista, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
}

TfmEmpresas::~TfmEmpresas() = default;

QString TfmEmpresas::choose(const QStringList &companies)
{
    m_ui->lista->clear();
    for (const QString &c : companies)
        m_ui->lista->addTopLevelItem(new QTreeWidgetItem(QStringList{c}));
    if (m_ui->lista->topLevelItemCount() > 0)
        m_ui->lista->setCurrentItem(m_ui->lista->topLevelItem(0));
    m_ui->lista->setFocus();
    if (exec() != QDialog::Accepted)
        return inventory::NoChoice;
    return selected();
}

QStringList TfmEmpresas::entries() const
{
    QStringList out;
    for (int i = 0; i < m_ui->lista->topLevelItemCount(); ++i)
        out.append(m_ui->lista->topLevelItem(i)->text(0));
    return out;
}

QString TfmEmpresas::selected() const
{
    QTreeWidgetItem *item = m_ui->lista->currentItem();
    return item ? item->text(0) : QString();
}

void TfmEmpresas::select(const QString &name)
{
    const auto found = m_ui->lista->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty())
        m_ui->lista->setCurrentItem(found.first());
}

} // namespace desktopui
