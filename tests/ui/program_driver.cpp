// The program as a process, driven from inside: each mode plays one way a user's session
// goes and the exit code is the program's own.
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "ErrorDisplay.h"
#include "Failures.h"
#include "UnstartableLayer.h"
#include "Unit1.h"
#include "VeskClientTest.h"

using namespace vesk;

namespace {

// Writes one record per line as kind, caption and text. Line breaks in the text become visible \r
// and \n so that a record cannot spill over, and the flush sends it out at once even when stdout
// is a pipe.
void Print(const char* what, const QString& caption, const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::printf("%s|%s|%s\n", what, caption.toUtf8().constData(), escaped.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // An unknown mode behaves like close, since nothing below matches it.
    const char* mode = argc > 1 ? argv[1] : "close";
    // Must be in place before RunProgram, so that error boxes are printed instead of waiting for a
    // click.
    SetErrorBoxHook([](QWidget*, const QString& caption, const QString& text) { Print("box", caption, text); });
    const auto lastResort = [](const QString& caption, const QString& text) { Print("last-resort", caption, text); };

    if (std::strcmp(mode, "startup-failure") == 0) {
        testing::TUnstartableLayer layer;
        // The count of 1 keeps the mode word from the program. The printed text would show that
        // start-up got as far as a window.
        return RunProgram(1, argv, layer, lastResort, [](TForm1&) { std::puts("window shown"); });
    }
    return RunProgram(1, argv, SystemSocketLayer(), lastResort, [mode](TForm1& form) {
        if (std::strcmp(mode, "icon") == 0) {
            for (const QSize& size : form.windowIcon().availableSizes()) std::printf("icon %dx%d\n", size.width(), size.height());
            std::printf("title %s\n", form.windowTitle().toUtf8().constData());
            std::fflush(stdout);
        }
        // Runs from the event loop, after this callback has returned; form as the context cancels
        // the call if the window is gone.
        QTimer::singleShot(0, &form, [mode, &form] {
            if (std::strcmp(mode, "fail-then-close") == 0) {
                form.LabeledEdit1->setText("you@example.com");
                form.LabeledEdit3->setText("0");
                form.Button1->click();
            }
            form.close();
        });
    });
}
