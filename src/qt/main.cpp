#include "VeskClientTest.h"

int main(int argc, char** argv) { return vesk::RunProgram(argc, argv, vesk::SystemSocketLayer()); }
