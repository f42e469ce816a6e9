/*
 * Implements the timer-driven terminal dialogs. A non-spontaneous show resets the done and
 * cancelled flags and calls the subclass's shown(), which starts the timer; each timeout then
 * calls tick() unless the dialog was cancelled. A tick makes at most one connection attempt, then
 * runs a whole blocking transfer. The transfer's progress callback pumps events through keepGoing,
 * so "Cancelar" can set m_cancelled mid-transfer. A successful download waits one more tick to
 * call finish(); a confirmed upload accepts at once.
 */
#include "terminal_dialogs.h"

#include "desktop/inventory/device_exports.h"
#include "messages/messages.h"

#include "ui_keys_upload_dialog.h"
#include "ui_terminal_download_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>

namespace desktopui {

namespace {

ui::Messages &messages()
{
    return ui::Messages::current();
}

// Texts shared by the connection and transfer panels of both dialogs.
const QString kConnecting = QStringLiteral("Conectando...");
const QString kConnected = QStringLiteral("Conectado con el dispositivo.");
const QString kDisconnected = QStringLiteral("Desconectado con el dispositivo.");
const QString kTransferring = QStringLiteral("Descargando...");

} // namespace

// --- the shared part -------------------------------------------------------------------------

TerminalTransferDialog::TerminalTransferDialog(const terminal::LinkValues &link, QString programFolder,
                                               QWidget *parent)
    : QDialog(parent), m_link(link), m_folder(std::move(programFolder))
{
    // Default interval; setTickInterval can change it before the dialog is shown.
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A timeout that arrives after cancel() does nothing.
        if (!m_cancelled)
            tick();
    });
}

void TerminalTransferDialog::wire(QProgressBar *progress, QPushButton *cancelButton, QStatusBar *statusBar)
{
    m_progress = progress;
    // Both labels are created as children of the status bar and get equal stretch, so they split
    // its width.
    m_connection = new QLabel(statusBar);
    m_transfer = new QLabel(statusBar);
    statusBar->addWidget(m_connection, 1);
    statusBar->addWidget(m_transfer, 1);
    connect(cancelButton, &QPushButton::clicked, this, &TerminalTransferDialog::cancel);
}

void TerminalTransferDialog::cancel()
{
    // The flag is set before the dialog closes, so a transfer still inside its callback sees it at
    // the next keepGoing call.
    m_cancelled = true;
    m_timer.stop();
    QDialog::reject();
}

void TerminalTransferDialog::reject()
{
    // Every reject path, Esc included, goes through cancel, so it marks the dialog cancelled and
    // stops the timer before QDialog::reject.
    cancel();
}

void TerminalTransferDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window;
    // only a show made by the program restarts the run.
    if (!event->spontaneous()) {
        m_done = false;
        m_cancelled = false;
        shown();
    }
}

bool TerminalTransferDialog::connectIfNeeded()
{
    // The connected flag is dereferenced here, so the link values must carry one; when already
    // connected, no attempt is counted and no signal is sent.
    if (*m_link.connected)
        return true;
    stepProgress();
    setConnectionText(kConnecting);
    // The attempt is counted and signalled whatever connectOnce returns; the result is read back
    // from the shared connected flag.
    ++m_attempts;
    if (terminal::connectOnce(m_link))
        setConnectionText(kConnected);
    emit connectionAttempted(m_attempts);
    return *m_link.connected;
}

void TerminalTransferDialog::setConnectionText(const QString &t)
{
    m_connection->setText(t);
}

void TerminalTransferDialog::setTransferText(const QString &t)
{
    m_transfer->setText(t);
}

QString TerminalTransferDialog::connectionPanel() const
{
    return m_connection->text();
}

QString TerminalTransferDialog::transferPanel() const
{
    return m_transfer->text();
}

void TerminalTransferDialog::stepProgress()
{
    // Wraps to 0 at the maximum, which gives a cycling bar while no size is known: with a maximum
    // of 100, the value goes from 99 to 100 and then to 0.
    m_progress->setValue(m_progress->value() >= m_progress->maximum() ? 0 : m_progress->value() + 1);
}

void TerminalTransferDialog::setProgress(int value, int maximum)
{
    m_progress->setMaximum(maximum);
    m_progress->setValue(std::min(value, maximum));
}

bool TerminalTransferDialog::keepGoing()
{
    // Running events here lets a "Cancelar" click run cancel() during the transfer; the false
    // result asks the transfer to stop.
    QCoreApplication::processEvents();
    return !m_cancelled;
}

QString TerminalTransferDialog::filePath(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

// --- download --------------------------------------------------------------------------------

TfmDescargaUnitech::TfmDescargaUnitech(const terminal::LinkValues &link, QString programFolder, QWidget *parent)
    : TerminalTransferDialog(link, std::move(programFolder), parent), m_ui(std::make_unique<Ui::TfmDescargaUnitech>())
{
    m_ui->setupUi(this);
    wire(m_ui->ProgressBar1, m_ui->btnCancelar, m_ui->StatusBar1);
}

TfmDescargaUnitech::~TfmDescargaUnitech() = default;

void TfmDescargaUnitech::shown()
{
    // A missing Data.txt is created empty when the dialog shows; failing to create it only warns.
    if (!QFileInfo::exists(dataPath())) {
        QString error;
        if (!inventory::writeDeviceFile(dataPath(), {}, &error))
            messages().warning(kDataTxtError);
    }
    setConnectionText(kDisconnected);
    m_timer.start();
}

void TfmDescargaUnitech::tick()
{
    if (m_done) {
        finish();
        return;
    }
    setConnectionText(kConnecting);
    if (connectIfNeeded()) {
        setTransferText(kTransferring);
        // The timer stops for the blocking download, so no tick runs inside it; it is restarted
        // after any outcome other than cancellation or a failed file write.
        m_timer.stop();
        setTransferText(QStringLiteral("Activando dispositivo..."));
        const terminal::Download d = terminal::downloadDataFile(m_link, [this](qint64 bytes, int length) {
            setTransferText(kTransferring);
            Q_UNUSED(bytes);
            // The maximum 2*length+1 keeps the bar just under half: a length of 100 shows 100 of
            // 201.
            setProgress(length, 2 * length + 1);
            return keepGoing();
        });
        terminal::disconnectIfConnected(m_link);
        setConnectionText(kDisconnected);
        // On cancellation the timer is already stopped, so returning ends the run.
        if (m_cancelled || d.kind == terminal::Download::Kind::Cancelled)
            return;
        const bool arrived = d.kind == terminal::Download::Kind::Complete ||
                             d.kind == terminal::Download::Kind::Partial;
        if (arrived) {
            setTransferText(QStringLiteral("Accesando archivo local..."));
            QString error;
            // A partial download is written to Data.txt before the user is asked whether to import
            // it, so declining leaves the partial file in place.
            if (!inventory::writeDeviceFile(dataPath(), d.bytes, &error)) {
                // The dialog waits for "Cancelar".
                messages().warning(kDataTxtError);
                return;
            }
            if (d.kind == terminal::Download::Kind::Partial &&
                messages().show({ui::MessageKind::Confirmation, ui::MessageButtons::YesNo,
                                 QStringLiteral("La descarga del archivo no se completó: se recibieron %1 bytes."
                                                "\r¿Desea importar lo que se recibió?")
                                     .arg(d.bytes.size()),
                                 {}}) != ui::MessageAnswer::Yes) {
                cancel();
                return;
            }
            setTransferText(d.kind == terminal::Download::Kind::Complete
                                ? QStringLiteral("Archivo Descargado.")
                                : QStringLiteral("Archivo descargado en parte."));
            // With m_done set, the next tick calls finish instead of downloading again; a download
            // that was neither complete, partial nor cancelled sets nothing, so the next tick
            // tries again.
            m_done = true;
        }
        m_timer.start();
        return;
    }
    // The connection attempt failed; the next tick tries again.
    terminal::disconnectIfConnected(m_link);
    setConnectionText(kDisconnected);
}

void TfmDescargaUnitech::finish()
{
    m_timer.stop();
    setTransferText(QStringLiteral("Terminado."));
    // The dialog is hidden before the downloaded signal, so the owner's import runs while it is
    // out of view; accept follows only when Data.txt exists.
    hide();
    const QString path = dataPath();
    if (QFileInfo::exists(path)) {
        emit downloaded(path);
        accept();
    } else {
        messages().show({ui::MessageKind::Information, ui::MessageButtons::Ok,
                         QStringLiteral("El archivo ") + path + QStringLiteral(" no existe."), {}});
    }
}

// --- upload ----------------------------------------------------------------------------------

TfmCargaClaves::TfmCargaClaves(const terminal::LinkValues &link, QString programFolder, QWidget *parent)
    : TerminalTransferDialog(link, std::move(programFolder), parent), m_ui(std::make_unique<Ui::TfmCargaClaves>())
{
    m_ui->setupUi(this);
    wire(m_ui->ProgressBar1, m_ui->btnCancelar, m_ui->StatusBar1);
}

TfmCargaClaves::~TfmCargaClaves() = default;

void TfmCargaClaves::shown()
{
    // Uploading needs no file preparation, so the timer starts at once.
    m_timer.start();
}

void TfmCargaClaves::tick()
{
    // After a confirmed upload, any remaining ticks do nothing.
    if (m_done)
        return;
    if (connectIfNeeded()) {
        setTransferText(kTransferring);
        stepProgress();
        QFile file(keysPath());
        // If Claves.txt cannot be opened, the tick only disconnects, and the next tick tries
        // again.
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            file.close();
            const terminal::Upload u =
                terminal::uploadKeysFile(m_link, bytes, [this](qint64, int count) {
                    // Same progress shape as the download: the count against 2*count+1.
                    setProgress(count, 2 * count + 1);
                    return keepGoing();
                });
            terminal::disconnectIfConnected(m_link);
            // cancel() has already stopped the timer, so nothing more runs.
            if (m_cancelled || u.kind == terminal::Upload::Kind::Cancelled)
                return;
            if (u.kind == terminal::Upload::Kind::Sent) {
                setTransferText(QStringLiteral("Archivo Cargado."));
                m_done = true;
                m_timer.stop();
                accept();
                return;
            }
            // Upload results other than Sent, Failed or Cancelled fall through to the disconnect,
            // and the next tick retries.
            if (u.kind == terminal::Upload::Kind::Failed) {
                m_timer.stop();
                messages().warning(QStringLiteral("La terminal no confirmó la carga del archivo Claves.txt. "
                                                  "El archivo no se cargó."));
                cancel();
                return;
            }
        }
    }
    terminal::disconnectIfConnected(m_link);
}

} // namespace desktopui
