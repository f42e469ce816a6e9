#pragma once
// The two dialogs of the handheld terminal link, each driven by its timer, one transfer step
// per tick: TfmDescargaUnitech downloads the terminal's "data.txt" into Data.txt of the
// program's folder and imports it; TfmCargaClaves uploads Claves.txt. "Cancelar" stops the
// timer and closes the dialog; a cancelled dialog does nothing more.
#include "desktop/terminal/terminal_transfer.h"

#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace Ui {
class TfmDescargaUnitech;
class TfmCargaClaves;
} // namespace Ui

namespace desktopui {

inline const QString kDataTxtError = QStringLiteral("Error al crear el archivo Data.txt.");

// What the two dialogs share: the link values, the timer, the progress bar, the status
// bar's two panels (connection, transfer) and "Cancelar".
class TerminalTransferDialog : public QDialog {
    Q_OBJECT
public:
    TerminalTransferDialog(const terminal::LinkValues &link, QString programFolder, QWidget *parent);

    // Milliseconds between ticks.
    void setTickInterval(int ms) { m_timer.setInterval(ms); }
    bool cancelled() const { return m_cancelled; }
    QString connectionPanel() const;
    QString transferPanel() const;
    // Connection attempts made so far.
    int attempts() const { return m_attempts; }
    bool ticking() const { return m_timer.isActive(); }

signals:
    // After each connection attempt (connected or not).
    void connectionAttempted(int attempts);

public slots:
    void cancel();

protected:
    void wire(QProgressBar *progress, QPushButton *cancelButton, QStatusBar *statusBar);
    void showEvent(QShowEvent *event) override;
    void reject() override;   // Esc is "Cancelar"
    virtual void shown() = 0;
    virtual void tick() = 0;

    // One connection attempt when not connected; true once connected.
    bool connectIfNeeded();
    void setConnectionText(const QString &t);
    void setTransferText(const QString &t);
    void stepProgress();
    void setProgress(int value, int maximum);
    // Between blocks: keeps the window painted and answers "Cancelar".
    bool keepGoing();
    QString filePath(const QString &name) const;

    terminal::LinkValues m_link;
    QString m_folder;
    QTimer m_timer;
    bool m_done = false;
    bool m_cancelled = false;

private:
    QProgressBar *m_progress = nullptr;
    QLabel *m_connection = nullptr;
    QLabel *m_transfer = nullptr;
    int m_attempts = 0;
};

class TfmDescargaUnitech : public TerminalTransferDialog {
    Q_OBJECT
public:
    TfmDescargaUnitech(const terminal::LinkValues &link, QString programFolder, QWidget *parent = nullptr);
    ~TfmDescargaUnitech() override;

    Ui::TfmDescargaUnitech &form() { return *m_ui; }
    QString dataPath() const { return filePath(QStringLiteral("Data.txt")); }
signals:
    // The download is in `path`: the owner imports it (the capture text import of the
    // administration tab) before the dialog closes.
    void downloaded(const QString &path);

protected:
    void shown() override;
    void tick() override;

private:
    void finish();
    std::unique_ptr<Ui::TfmDescargaUnitech> m_ui;
};

class TfmCargaClaves : public TerminalTransferDialog {
    Q_OBJECT
public:
    TfmCargaClaves(const terminal::LinkValues &link, QString programFolder, QWidget *parent = nullptr);
    ~TfmCargaClaves() override;

    Ui::TfmCargaClaves &form() { return *m_ui; }
    QString keysPath() const { return filePath(QStringLiteral("Claves.txt")); }

protected:
    void shown() override;
    void tick() override;

private:
    std::unique_ptr<Ui::TfmCargaClaves> m_ui;
};

} // namespace desktopui
