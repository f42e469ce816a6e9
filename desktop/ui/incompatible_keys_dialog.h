#pragma once
// TfmVerifica, "Artículos incompatibles": the article keys whose key or name has characters
// the Pocket PC's XML catalogue cannot carry. "Aceptar" closes it.
#include "desktop/inventory/device_exports.h"

#include <QDialog>
#include <memory>
#include <vector>

namespace Ui {
class TfmVerifica;
}

namespace desktopui {

class TfmVerifica : public QDialog {
    Q_OBJECT
public:
    explicit TfmVerifica(QWidget *parent = nullptr);
    ~TfmVerifica() override;

    Ui::TfmVerifica &form() { return *m_ui; }
    void setKeys(const std::vector<inventory::KeyAndName> &keys);

private:
    std::unique_ptr<Ui::TfmVerifica> m_ui;
};

} // namespace desktopui
