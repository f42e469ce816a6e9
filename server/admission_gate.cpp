#include "admission_gate.h"

#include <thread>

namespace server {

std::size_t databaseCallLimit()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return 2 * std::size_t(processors == 0 ? 4 : processors);
}

} // namespace server
