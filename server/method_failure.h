#pragma once
// The failure of a REST call: its message becomes the text of the method's error form.
#include <QString>
#include <stdexcept>

namespace server {

class MethodFailure : public std::runtime_error {
public:
    explicit MethodFailure(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace server
