// Sleeps 2 ms at a time until killed: the least a program that wakes 500 times a second can cost.

#include <chrono>
#include <thread>

int main()
{
    constexpr auto step = std::chrono::milliseconds (2);
    for (;;)
        std::this_thread::sleep_for (step);
}
