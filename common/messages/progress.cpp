#include "messages/progress.h"

namespace ui {
namespace {

std::shared_ptr<Progress> &instance()
{
    static std::shared_ptr<Progress> p = std::make_shared<NoProgress>();
    return p;
}

} // namespace

Progress &Progress::current()
{
    return *instance();
}

std::shared_ptr<Progress> Progress::install(std::shared_ptr<Progress> progress)
{
    auto old = instance();
    instance() = progress ? std::move(progress) : std::make_shared<NoProgress>();
    return old;
}

ProgressWork::ProgressWork(const QString &label, int total, bool cancellable)
    : m_progress(Progress::current()), m_cancellable(cancellable)
{
    m_progress.begin(label, total < 0 ? 0 : total, cancellable);
}

ProgressWork::~ProgressWork()
{
    m_progress.end();
}

bool ProgressWork::step(int done)
{
    if (!m_progress.step(done) && m_cancellable)
        m_stopped = true;
    return !m_stopped;
}

} // namespace ui
