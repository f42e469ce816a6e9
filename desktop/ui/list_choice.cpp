#include "desktop/ui/list_choice.h"

#include <QDialog>
#include <QKeyEvent>
#include <QTreeWidget>

namespace desktopui {

ListChoiceKeys::ListChoiceKeys(QTreeWidget *list, QDialog *dialog)
    : QObject(list), m_list(list), m_dialog(dialog)
{
    list->installEventFilter(this);
}

bool ListChoiceKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        m_dialog->accept();
        return true;
    }
    const QString typed = key->text();
    if (typed.size() != 1 || !typed.at(0).isPrint() || (key->modifiers() & Qt::ControlModifier))
        return false;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (item->text(0).startsWith(typed, Qt::CaseInsensitive)) {
            m_list->setCurrentItem(item);
            m_list->scrollToItem(item);
            break;
        }
    }
    return true;
}

} // namespace desktopui
