#include <windows.h>

#include "win32/VeskClientTest.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    return vesk::win32::RunProgram(instance, showCommand, vesk::SystemSocketLayer());
}
