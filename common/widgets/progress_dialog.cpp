#include "widgets/progress_dialog.h"

#include <QApplication>
#include <QProgressDialog>

namespace ui {
namespace {

// How often the windows are repainted while the work goes on.
constexpr int kPaintIntervalMs = 50;
// Work shorter than this shows no dialog.
constexpr int kShowAfterMs = 1000;

} // namespace

DialogProgress::DialogProgress(QWidget *parent) : m_parent(parent) {}

DialogProgress::~DialogProgress()
{
    if (!m_levels.empty())
        QApplication::restoreOverrideCursor();
}

void DialogProgress::begin(const QString &label, int total, bool cancellable)
{
    if (m_levels.empty()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Without a parent of its own, over the window the work was started from.
        QWidget *over = m_parent ? m_parent.data() : QApplication::activeWindow();
        m_dialog = std::make_unique<QProgressDialog>(over);
        m_dialog->setObjectName(QStringLiteral("progressDialog"));
        m_dialog->setWindowTitle(QStringLiteral("Procesando"));
        m_dialog->setWindowModality(over ? Qt::WindowModal : Qt::ApplicationModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(kShowAfterMs);
        if (cancellable)
            m_dialog->setCancelButtonText(QStringLiteral("Cancelar"));
        else
            m_dialog->setCancelButton(nullptr);
    }
    m_levels.push_back({label, total, cancellable});
    showLevel(m_levels.back());
    keepPainted(true);
}

bool DialogProgress::step(int done)
{
    if (m_levels.empty())
        return true;
    const Level &level = m_levels.back();
    if (level.total > 0)
        m_dialog->setValue(std::min(done, level.total));
    keepPainted(false);
    return !(level.cancellable && m_dialog->wasCanceled());
}

void DialogProgress::end()
{
    if (m_levels.empty())
        return;
    m_levels.pop_back();
    if (!m_levels.empty()) {
        showLevel(m_levels.back());
        return;
    }
    m_dialog.reset();
    QApplication::restoreOverrideCursor();
}

void DialogProgress::showLevel(const Level &level)
{
    m_dialog->setLabelText(level.label);
    m_dialog->setRange(0, level.total);   // 0..0: a busy indicator
    m_dialog->setValue(0);
}

void DialogProgress::keepPainted(bool force)
{
    if (!force && m_sincePaint.isValid() && m_sincePaint.elapsed() < kPaintIntervalMs)
        return;
    m_sincePaint.start();
    // Until the dialog shows (and blocks the window behind it), the user's input waits: an
    // action started in the middle of the work would run inside it.
    QCoreApplication::processEvents(m_dialog && m_dialog->isVisible() ? QEventLoop::AllEvents
                                                                         : QEventLoop::ExcludeUserInputEvents);
}

} // namespace ui
