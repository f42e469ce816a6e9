#include "password_dialog.h"

#include "ui_password_dialog.h"

#include <QKeyEvent>

namespace conexion {

TfmContrasena::TfmContrasena(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmContrasena>())
{
    m_ui->setupUi(this);
    m_ui->eContrasena->installEventFilter(this);
    connect(m_ui->eContrasena, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_ui->btnAceptar->setEnabled(!text.isEmpty()); });
    connect(m_ui->btnAceptar, &QPushButton::clicked, this, &TfmContrasena::accept);
    connect(m_ui->btnCancelar, &QPushButton::clicked, this, &TfmContrasena::cancel);
}

TfmContrasena::~TfmContrasena() = default;

QString TfmContrasena::password() const
{
    return m_ui->eContrasena->text();
}

QString TfmContrasena::ask()
{
    exec();
    return password();
}

void TfmContrasena::showEvent(QShowEvent *event)
{
    m_ui->eContrasena->clear();
    m_ui->btnAceptar->setEnabled(false);
    QDialog::showEvent(event);
    m_ui->eContrasena->setFocus();
}

void TfmContrasena::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Enter in the password edit moves on to the button that fits the text.
bool TfmContrasena::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->eContrasena && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_ui->eContrasena->text().isEmpty())
                m_ui->btnCancelar->setFocus();
            else
                m_ui->btnAceptar->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmContrasena::accept()
{
    if (!m_ui->eContrasena->text().isEmpty())
        QDialog::accept();
}

void TfmContrasena::cancel()
{
    m_ui->eContrasena->clear();
    QDialog::reject();
}

} // namespace conexion
