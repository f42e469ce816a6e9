#include <cstdio>

int main()
{
    std::puts("API_VTS_NORVA: en construcción.");
    return 0;
}
