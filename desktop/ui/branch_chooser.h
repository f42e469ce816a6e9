#pragma once
// TfmSucursales: the branch chooser of the login and of the main window's branch menu.
#include <QDialog>
#include <QStringList>
#include <memory>
#include <optional>

namespace Ui {
class TfmSucursales;
}

namespace desktopui {

class TfmSucursales : public QDialog {
    Q_OBJECT
public:
    explicit TfmSucursales(QWidget *parent = nullptr);
    ~TfmSucursales() override;

    // Shows the list modally: the chosen name, or std::nullopt when cancelled.
    std::optional<QString> choose(const QStringList &branches);

    QStringList entries() const;
    QString selected() const;
    void select(const QString &name);

private:
    std::unique_ptr<Ui::TfmSucursales> m_ui;
};

} // namespace desktopui
