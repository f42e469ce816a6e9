#pragma once
// The progress of the programs' long work as a QProgressDialog with a wait cursor. Each
// program installs it at start-up (ui::Progress::install).
#include "messages/progress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <memory>
#include <vector>

class QProgressDialog;
class QWidget;

namespace ui {

// Work that lasts more than a second shows the dialog: lines or rows done of the total, or a
// busy indicator when the total is not known, and "Cancelar" for work that may be stopped.
// The windows are repainted while the work goes on; until the dialog shows, the user's
// clicks and keys wait.
class DialogProgress : public Progress {
public:
    // Without `parent`, each dialog goes over the active window.
    explicit DialogProgress(QWidget *parent = nullptr);
    ~DialogProgress() override;

    void begin(const QString &label, int total, bool cancellable) override;
    bool step(int done) override;
    void end() override;

    // The dialog of the work under way (null between works).
    QProgressDialog *dialog() const { return m_dialog.get(); }

private:
    // Work begun inside other work shows its own label and total in the same dialog until it
    // ends.
    struct Level {
        QString label;
        int total;
        bool cancellable;
    };
    void showLevel(const Level &level);
    void keepPainted(bool force);

    QPointer<QWidget> m_parent;
    std::unique_ptr<QProgressDialog> m_dialog;
    std::vector<Level> m_levels;
    QElapsedTimer m_sincePaint;
};

} // namespace ui
