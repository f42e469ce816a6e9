#pragma once
// TfmEmpresas: the company chooser of the login.
#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class TfmEmpresas;
}

namespace desktopui {

class TfmEmpresas : public QDialog {
    Q_OBJECT
public:
    explicit TfmEmpresas(QWidget *parent = nullptr);
    ~TfmEmpresas() override;

    // Shows the list modally: the chosen name, empty text for an empty list, "_NINGUNA_"
    // when cancelled.
    QString choose(const QStringList &companies);

    // For the screen: the list and the selected name.
    QStringList entries() const;
    QString selected() const;
    void select(const QString &name);

private:
    std::unique_ptr<Ui::TfmEmpresas> m_ui;
};

} // namespace desktopui
