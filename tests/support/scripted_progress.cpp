/*
 * Records each piece of work that begins and keeps a stack of open indices into works, so step and
 * end go to the innermost open work. A step or end with no work open is ignored.
 */
#include "scripted_progress.h"

namespace ui {

void ScriptedProgress::begin(const QString &label, int total, bool cancellable)
{
    works.push_back({label, total, cancellable, {}, false});
    m_open.push_back(works.size() - 1);
}

bool ScriptedProgress::step(int done)
{
    if (m_open.empty())
        return true;
    works[m_open.back()].steps.push_back(done);
    if (onStep)
        onStep(done);
    return cancelAt < 0 || done < cancelAt;
}

void ScriptedProgress::end()
{
    if (m_open.empty())
        return;
    works[m_open.back()].ended = true;
    m_open.pop_back();
}

} // namespace ui
