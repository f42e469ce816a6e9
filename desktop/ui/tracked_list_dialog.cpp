#include "desktop/ui/tracked_list_dialog.h"
#include "desktop/inventory/connection_errors.h"

#include "inventory/count_rows.h"
#include "platform/file_write.h"
#include "messages/messages.h"

#include "db/error.h"
#include "db/transaction.h"
#include "platform/program_folder.h"
#include "text/cp1252.h"
#include "text/dates.h"

#include "ui_tracked_list_dialog.h"

#include <QDir>

namespace desktopui {

namespace {
ui::Messages &messages()
{
    return ui::Messages::current();
}
} // namespace

TfmSeguimiento::TfmSeguimiento(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmSeguimiento>())
{
    m_ui->setupUi(this);
    connect(m_ui->btnCerrar, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->btnGuardarLog, &QPushButton::clicked, this, [this] { saveLog(); });
    connect(m_ui->btnEliminarPartidas, &QPushButton::clicked, this, &TfmSeguimiento::deleteRows);
}

TfmSeguimiento::~TfmSeguimiento() = default;

void TfmSeguimiento::setLines(const QStringList &lines)
{
    m_ui->Memo1->clear();
    m_ui->Memo1->setPlainText(lines.join(u'\n'));
}

QStringList TfmSeguimiento::lines() const
{
    const QString text = m_ui->Memo1->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void TfmSeguimiento::setRowsToDelete(const db::Attachment &company, const inventory::Scope &scope,
                                     const QList<int> &ids)
{
    m_company = company;
    m_scope = scope;
    m_ids = ids;
}

void TfmSeguimiento::clearRowsToDelete()
{
    m_ids.clear();
}

QString TfmSeguimiento::saveLog()
{
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const QString folder = m_logFolder.isEmpty() ? platform::programFolder() : m_logFolder;
    const QString path = QDir(folder).filePath(QStringLiteral("Log") + text::logStamp(now) + QStringLiteral(".txt"));
    QByteArray bytes;
    for (const QString &line : lines())
        bytes += text::toCp1252(line) + "\r\n";
    QString error;
    if (!platform::writeFileWhole(path, bytes, platform::kSharedFileMode, &error)) {
        messages().error(QStringLiteral("No se pudo guardar el log ") + QDir::toNativeSeparators(path) +
                         QStringLiteral(":\r") + error);
        return {};
    }
    messages().info(QStringLiteral("Log guardado correctamente:\r") + QDir::toNativeSeparators(path));
    return path;
}

void TfmSeguimiento::deleteRows()
{
    if (messages().show({ui::MessageKind::Warning, ui::MessageButtons::YesNo,
                         QStringLiteral("¿Desea borrar los registros del log?"), {}}) != ui::MessageAnswer::Yes)
        return;
    if (m_ids.isEmpty())
        return;
    // One transaction per count row: a row that fails is reported and the rest go on.
    for (int id : std::as_const(m_ids)) {
        db::Transaction tr;
        try {
            tr = m_company.startTransaction();
            inventory::CountRowDeleter(tr, m_scope).deleteRow(id);
            tr.commit();
        } catch (const db::Error &e) {
            try {
                tr.rollbackIfActive();
            } catch (const db::Error &) {
            }
            inventory::reportDatabaseError(e, messages(), QStringLiteral("No se pudo eliminar el renglón de conteo."));
        }
    }
    m_ids.clear();
    emit rowsDeleted();
}

} // namespace desktopui
