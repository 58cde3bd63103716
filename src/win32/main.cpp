/*
 * Starts RunProgram with the system's socket layer and no hooks.
 */
#include <windows.h>

#include "VeskClientTest.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    return vesk::win32::RunProgram(instance, showCommand, vesk::SystemSocketLayer());
}
