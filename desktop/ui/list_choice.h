#pragma once
// Keyboard of the one-column choice lists: a typed character moves to the first entry that
// begins with it (each keystroke a new search), Enter accepts the dialog.
#include <QObject>

class QDialog;
class QTreeWidget;

namespace desktopui {

class ListChoiceKeys : public QObject {
    Q_OBJECT
public:
    ListChoiceKeys(QTreeWidget *list, QDialog *dialog);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidget *m_list;
    QDialog *m_dialog;
};

} // namespace desktopui
