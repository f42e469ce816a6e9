#include "admission_gate.h"

#include <QByteArray>

#include <thread>

namespace server {

std::size_t databaseCallLimit()
{
    bool ok = false;
    const int configured = qEnvironmentVariableIntValue("API_VTS_LLAMADAS_BD", &ok);
    if (ok && configured > 0)
        return std::size_t(configured);
    const unsigned processors = std::thread::hardware_concurrency();
    return 2 * std::size_t(processors == 0 ? 4 : processors);
}

} // namespace server
