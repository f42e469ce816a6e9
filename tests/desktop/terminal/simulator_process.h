#pragma once
// The terminal simulator as a child process of a test: started on its own pseudo-terminal,
// wired to one port of the terminal library's stand-in, stopped at the end of the test.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testterminal {

// The bytes of a file ("<missing>" when it cannot be read), and a file written whole.
QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

class SimulatorProcess {
public:
    // `folder`: the simulator's folder (its data.txt, the files it receives).
    SimulatorProcess(const QString &folder, const QStringList &options = {});
    ~SimulatorProcess();

    bool started() const { return !m_device.isEmpty(); }
    QString device() const { return m_device; }
    // Waits for an event line starting with `prefix`; the line, or empty text after
    // `timeoutMs`.
    QString waitFor(const QString &prefix, int timeoutMs = 10000);
    // Every event line so far.
    QStringList events();

private:
    void take();
    QProcess m_process;
    QString m_device;
    QStringList m_lines;
    QByteArray m_partial;
    int m_seen = 0;
};

} // namespace testterminal
