#include "desktop/terminal/online_dll.h"

#include "desktop/terminal/online_link.h"

#include <set>

namespace terminal {
namespace {

struct State {
    bool noHandle = false;
    LinkHandle next = 1;
    std::set<LinkHandle> live;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

LinkHandle OnlineHandle::handle = 0;
bool OnlineHandle::connected = false;

LinkHandle Online_Create()
{
    State &s = state();
    if (s.noHandle)
        return 0;
    LinkHandle h = s.next++;
    s.live.insert(h);
    return h;
}

void Online_Destroy(LinkHandle handle)
{
    if (handle != 0) {
        state().live.erase(handle);
        releaseLink(handle);
    }
}

namespace testing {

void setCreateGivesNoHandle(bool noHandle)
{
    state().noHandle = noHandle;
}

int liveHandles()
{
    return int(state().live.size());
}

} // namespace testing

} // namespace terminal
