#include "qt/VeskClientTest.h"

int main(int argc, char** argv) {
    return vesk::qt::RunProgram(argc, argv, vesk::SystemSocketLayer());
}
