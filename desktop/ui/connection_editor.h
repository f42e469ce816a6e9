#pragma once
// TfmConexion: opens, creates and deletes the stored connections of the settings store.
#include <QDialog>
#include <memory>

namespace Ui {
class TfmConexion;
}

namespace inventory {
class SettingsStore;
}

namespace desktopui {

class TfmConexion : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Open /* "A" */, New /* "I" */ };

    explicit TfmConexion(inventory::SettingsStore &settings, QWidget *parent = nullptr);
    ~TfmConexion() override;

    // Fills the editor for a mode ("Abrir conexión" on `connectionName`, or "Nueva conexión").
    void prepare(Mode mode, const QString &connectionName = {});
    // prepare() and exec().
    int edit(Mode mode, const QString &connectionName = {});

    Ui::TfmConexion &form() { return *m_ui; }

signals:
    // A connection was created or deleted: the login's list is to be filled again.
    void connectionsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void kindChanged();
    void accept() override;
    void deleteConnection();
    bool remote() const;

    std::unique_ptr<Ui::TfmConexion> m_ui;
    inventory::SettingsStore &m_settings;
    Mode m_mode = Mode::New;
    QString m_openedName;
};

} // namespace desktopui
