// The program as a process, driven from inside: each mode plays one way a user's session
// goes and the exit code is the program's own.
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "qt/ErrorDisplay.h"
#include "qt/Unit1.h"
#include "qt/VeskClientTest.h"
#include "sending/Failures.h"
#include "UnstartableLayer.h"

using namespace vesk;
using namespace vesk::qt;

namespace {

// One record per call, fields split by bars. Line breaks in the text are written as backslash
// escapes, so a two-line message stays on one output line; the caption is printed unescaped. The
// flush puts the record out at once, even when stdout is a pipe.
void Print(const char* what, const QString& caption, const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::printf("%s|%s|%s\n", what, caption.toUtf8().constData(), escaped.toUtf8().constData());
    std::fflush(stdout);
}

// What descriptors 0 to 2 are, and the number of every socket, one a line.
void ReportDescriptors(const char* path) {
    std::FILE* report = path ? std::fopen(path, "w") : nullptr;
    // A null path or a file that cannot be opened means no report, without a word.
    if (!report) return;
    // The report file is itself open during the scan, but above descriptor 2 only sockets are
    // listed.
    for (int fd = 0; fd < 64; ++fd) {
        char link[64], target[256];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        // readlink adds no terminator, so one byte is kept back for it.
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        // A closed descriptor has no link and leaves no line.
        if (n < 0) continue;
        target[n] = '\0';
        if (fd <= 2) std::fprintf(report, "%d %s\n", fd, target);
        if (std::strncmp(target, "socket:", 7) == 0) std::fprintf(report, "socket %d\n", fd);
    }
    std::fclose(report);
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "close";
    // what follows the mode is the program's own command line
    std::vector<char*> args{argv[0]};
    // The mode is dropped: driver, icon, -style, windows becomes driver, -style, windows with a
    // count of 3.
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    // The closing null, as in argv, is not counted.
    const int count = int(args.size()) - 1;
    // Set before either RunProgram call, so that boxes raised during start-up are printed too.
    SetErrorBoxHook(
        [](QWidget*, const QString& caption, const QString& text) { Print("box", caption, text); });
    const auto lastResort = [](const QString& caption, const QString& text) {
        Print("last-resort", caption, text);
    };

    // The layer is a local here and outlives the run that uses it.
    if (std::strcmp(mode, "startup-failure") == 0) {
        support::TUnstartableLayer layer;
        return RunProgram(count, args.data(), layer, lastResort,
                          [](TForm1&) { std::puts("window shown"); });
    }
    return RunProgram(count, args.data(), SystemSocketLayer(), lastResort, [mode](TForm1& form) {
        if (std::strcmp(mode, "icon") == 0) {
            for (const QSize& size : form.windowIcon().availableSizes())
                std::printf("icon %dx%d\n", size.width(), size.height());
            std::printf("title %s\n", form.windowTitle().toUtf8().constData());
            const QRect r = form.frameGeometry();
            std::printf("frame %d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
            std::fflush(stdout);
        }
        if (std::strcmp(mode, "texts") == 0) {
            // the toolkit's own texts: a field's edit menu and a box's button
            std::unique_ptr<QMenu> menu(form.LabeledEdit1->createStandardContextMenu());
            QStringList entries;
            for (const QAction* a : menu->actions())
                if (!a->isSeparator()) entries << a->text();
            std::printf("menu %s\n", entries.join('|').toUtf8().constData());
            // The box is never shown: building it with the Ok flag already creates the button.
            const QMessageBox box(QMessageBox::Critical, "", "", QMessageBox::Ok);
            std::printf("ok %s\n", box.button(QMessageBox::Ok)->text().toUtf8().constData());
            std::fflush(stdout);
        }
        // Runs from the event loop, after this callback has returned, so mode is captured by
        // value. With the form as context the call is dropped if the form goes first, which keeps
        // the reference valid.
        QTimer::singleShot(0, &form, [mode, &form] {
            if (std::strcmp(mode, "descriptors") == 0) {
                // a failure after the socket is opened leaves it open: where did it land?
                form.LabeledEdit1->setText("you@example.com");
                form.LabeledEdit3->setText("0");
                form.Button1->click();
                // click() emits its signal before returning, so the scan follows the send attempt.
                ReportDescriptors(std::getenv("VESK_REPORT"));
            }
            if (std::strcmp(mode, "fail-then-close") == 0) {
                form.LabeledEdit1->setText("you@example.com");
                form.LabeledEdit3->setText("0");
                form.Button1->click();
            }
            // Any mode that gets this far ends here; close does nothing else.
            form.close();
        });
    });
}
