// The program: start-up, the message loop with its failure guard, and the exit.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

#include "sending/SocketLayer.h"

namespace vesk::qt {

// The application object; its notify is the last guard should a failure ever escape
// one of our handlers.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Stands in for the last-resort box, for tests.
using TLastResortHook = std::function<void(const QString& caption, const QString& text)>;

class TForm1;

// Runs the program over this socket layer; gives the exit code. running is called once the
// main window is shown, before the message loop starts.
int RunProgram(int argc, char** argv, TSocketLayer& layer, TLastResortHook lastResort = {},
               std::function<void(TForm1&)> running = {});

}  // namespace vesk::qt
