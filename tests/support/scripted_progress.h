#pragma once
// The progress of the tests: every piece of work and its steps are recorded, and the user's
// "Cancelar" is pressed from a script.
#include "messages/progress.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class ScriptedProgress : public Progress {
public:
    struct Work {
        QString label;
        int total = 0;
        bool cancellable = false;
        std::vector<int> steps;
        bool ended = false;
    };

    void begin(const QString &label, int total, bool cancellable) override;
    bool step(int done) override;
    void end() override;

    // Presses "Cancelar" once a piece of work reaches `done` units (never when negative).
    int cancelAt = -1;
    // Called with each step's units (may inspect the screen).
    std::function<void(int done)> onStep;
    // Every piece of work, outermost first as they began.
    std::vector<Work> works;
    bool active() const { return !m_open.empty(); }

private:
    std::vector<size_t> m_open;
};

// Installs a ScriptedProgress for the life of the object, then puts back the one before.
class ScopedScriptedProgress {
public:
    ScopedScriptedProgress() : m_progress(std::make_shared<ScriptedProgress>()), m_old(Progress::install(m_progress)) {}
    ~ScopedScriptedProgress() { Progress::install(m_old); }
    ScriptedProgress &operator*() const { return *m_progress; }
    ScriptedProgress *operator->() const { return m_progress.get(); }

private:
    std::shared_ptr<ScriptedProgress> m_progress;
    std::shared_ptr<Progress> m_old;
};

} // namespace ui
