#include "incompatible_keys_dialog.h"

#include "ui_incompatible_keys_dialog.h"

#include <QHeaderView>

namespace desktopui {

TfmVerifica::TfmVerifica(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfmVerifica>())
{
    m_ui->setupUi(this);
    m_ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    connect(m_ui->btnAceptar, &QPushButton::clicked, this, [this] {
        m_ui->DBGrid1->setRowCount(0);
        accept();
    });
}

TfmVerifica::~TfmVerifica() = default;

void TfmVerifica::setKeys(const std::vector<inventory::KeyAndName> &keys)
{
    QTableWidget &grid = *m_ui->DBGrid1;
    grid.setRowCount(int(keys.size()));
    for (int i = 0; i < int(keys.size()); ++i) {
        grid.setItem(i, 0, new QTableWidgetItem(keys[size_t(i)].key));
        grid.setItem(i, 1, new QTableWidgetItem(keys[size_t(i)].name));
    }
    grid.resizeColumnToContents(0);
}

} // namespace desktopui
