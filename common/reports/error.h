#pragma once
#include <QString>
#include <stdexcept>

namespace reports {

// A template that cannot be read, prepared or exported. The text is Spanish and says what
// failed; the messages of load and prepare name the template file.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

} // namespace reports
