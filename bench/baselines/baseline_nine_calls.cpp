// The floor as a program of its own: N datagrams to a loopback port, each with the nine system
// calls the window makes and a fresh socket, and nothing else. Arguments: PORT N.
#include <cstdlib>

#include "NineCalls.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    vesk::bench::TNineCalls calls(static_cast<std::uint16_t>(std::atoi(argv[1])));
    for (long n = std::atol(argv[2]); n > 0; --n) calls.Send();
    return 0;
}
