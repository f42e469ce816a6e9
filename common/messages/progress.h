#pragma once
// Long work (imports, the calculation, the ERP document, the reset, grid refreshes over many
// rows) tells how far it is through Progress, an interface without widgets like Messages:
// each program installs its dialog, the tests a scripted one; without either nothing is shown.
#include <QString>
#include <memory>

namespace ui {

class Progress {
public:
    virtual ~Progress() = default;
    // A piece of work begins: what it is, its units of work (0 when unknown: a busy
    // indicator) and whether the user may stop it. Work begun inside other work belongs to it.
    virtual void begin(const QString &label, int total, bool cancellable) = 0;
    // `done` units are done; keeps the windows painted. False when the user asked to stop
    // cancellable work.
    virtual bool step(int done) = 0;
    // The work ended (done, failed or stopped).
    virtual void end() = 0;

    // The process-wide instance: NoProgress until a program or a test installs its own.
    static Progress &current();
    // Replaces it; returns the previous one.
    static std::shared_ptr<Progress> install(std::shared_ptr<Progress> progress);
};

// Shows nothing and never stops (the command-line modes).
class NoProgress : public Progress {
public:
    void begin(const QString &, int, bool) override {}
    bool step(int) override { return true; }
    void end() override {}
};

// One piece of work on the current Progress, from its construction to its destruction.
class ProgressWork {
public:
    explicit ProgressWork(const QString &label, int total = 0, bool cancellable = false);
    ~ProgressWork();
    ProgressWork(const ProgressWork &) = delete;
    ProgressWork &operator=(const ProgressWork &) = delete;

    // False once the user asked to stop (cancellable work only).
    bool step(int done);
    bool stopped() const { return m_stopped; }

private:
    Progress &m_progress;
    bool m_cancellable;
    bool m_stopped = false;
};

namespace progress_texts {
inline const QString importing = QStringLiteral("Importando el archivo...");
inline const QString calculating = QStringLiteral("Calculando el resultado del inventario...");
inline const QString document = QStringLiteral("Generando el documento de inventario en Ventrago...");
inline const QString resetting = QStringLiteral("Inicializando las tablas del inventario...");
inline const QString reading = QStringLiteral("Leyendo los renglones...");
} // namespace progress_texts

} // namespace ui
