#pragma once
// The messages of the programs' windows: real QMessageBox dialogs in Spanish. Each program
// installs it at start-up (ui::Messages::install).
#include "messages/messages.h"

class QWidget;

namespace ui {

// Shows real QMessageBox dialogs, "\r" turned into line breaks.
class DialogMessages : public Messages {
public:
    explicit DialogMessages(QWidget *parent = nullptr) : m_parent(parent) {}
    MessageAnswer show(const Message &message) override;

private:
    QWidget *m_parent;
};

} // namespace ui
