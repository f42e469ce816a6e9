#pragma once
// Stand-in for the handheld terminal library. It gives a link handle by default; a test can
// make Online_Create give none (0), as the real library does when it cannot start.
#include <cstdint>

namespace terminal {

using LinkHandle = std::int32_t;

// A new link handle, 0 on failure.
LinkHandle Online_Create();
// Releases a handle given by Online_Create (0 is ignored).
void Online_Destroy(LinkHandle handle);

// Program-wide values of the terminal link.
struct OnlineHandle {
    static LinkHandle handle;   // 0 = none
    static bool connected;
};

namespace testing {

// When set, Online_Create answers 0.
void setCreateGivesNoHandle(bool noHandle);
// Handles created and not yet destroyed.
int liveHandles();

} // namespace testing

} // namespace terminal
