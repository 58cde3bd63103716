// The program: start-up, the message loop, and the last-resort box of a failed start.
#pragma once

#include <windows.h>

#include <functional>

#include "sending/SocketLayer.h"
#include "win32/ErrorDisplay.h"
#include "win32/Unit1.h"

namespace vesk::win32 {

// Runs the message loop until the window is closed; gives the exit code.
int RunMessageLoop(TForm1& form);
// Handles every message waiting now, as the loop would, and returns.
void PumpMessages(TForm1& form);

// The program: start-up, the loop, the last-resort box; gives the exit code.
int RunProgram(HINSTANCE instance, int showCommand, TSocketLayer& layer,
               TErrorBoxHook lastResort = {}, std::function<void(TForm1&)> running = {});

}  // namespace vesk::win32
