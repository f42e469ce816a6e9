#include "desktop/ui/password_dialog.h"
#include "desktop/inventory/connection_errors.h"

#include "messages/messages.h"

#include "db/error.h"

#include "ui_password_dialog.h"

#include <QKeyEvent>

namespace desktopui {

TfrmPassword::TfrmPassword(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::TfrmPassword>())
{
    m_ui->setupUi(this);
    // Enter in the edit moves to "Aceptar" and accepts nothing by itself.
    m_ui->Button1->setAutoDefault(true);
    m_ui->Button2->setAutoDefault(false);
    m_ui->Edit1->installEventFilter(this);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TfrmPassword::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TfrmPassword::Button2Click);
}

TfrmPassword::~TfrmPassword() = default;

bool TfrmPassword::ask(const inventory::InventoryLife &life)
{
    m_life = life;
    m_accepted = false;
    exec();
    m_life.reset();
    m_ui->Edit1->clear();
    return m_accepted;
}

void TfrmPassword::showEvent(QShowEvent *event)
{
    m_accepted = false;
    m_ui->Edit1->clear();
    QDialog::showEvent(event);
    m_ui->Button1->setDefault(false);
    m_ui->Edit1->setFocus();
}

bool TfrmPassword::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_ui->Button1->isEnabled())
                m_ui->Button1->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmPassword::Button1Click()
{
    try {
        m_accepted = m_life && m_life->passwordMatches(m_ui->Edit1->text());
    } catch (const db::Error &e) {
        m_accepted = false;
        inventory::reportDatabaseError(e, ui::Messages::current(), QStringLiteral("No se pudo verificar la contraseña."));
    }
    m_ui->Edit1->clear();
    QDialog::accept();
}

void TfrmPassword::Button2Click()
{
    m_accepted = false;
    m_ui->Edit1->clear();
    QDialog::reject();
}

} // namespace desktopui
