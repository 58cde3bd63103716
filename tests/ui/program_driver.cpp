// The program as a process, driven from inside: each mode plays one way a user's session
// goes and the exit code is the program's own.
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "ErrorDisplay.h"
#include "Failures.h"
#include "Unit1.h"
#include "VeskClientTest.h"

using namespace vesk;

namespace {

class TUnstartableLayer : public TSocketLayer {
public:
    void Startup() override { throw EIdSocketError(10091); }
    TSocket Socket(int, int, int) override { return InvalidSocket; }
    int Bind(TSocket, const TSockAddrIn&) override { return SocketError; }
    int GetSockName(TSocket, TSockAddrIn&) override { return SocketError; }
    int Connect(TSocket, const TSockAddrIn&) override { return SocketError; }
    int GetPeerName(TSocket, TSockAddrIn&) override { return SocketError; }
    int SendTo(TSocket, const void*, int, int, const TSockAddrIn&) override { return SocketError; }
    int Shutdown(TSocket, int) override { return SocketError; }
    int CloseSocket(TSocket) override { return SocketError; }
    TLookupResult GetAddrInfo(const std::u16string&, const TAddrInfoHints&) override { return {}; }
    int LastError() override { return 10093; }
};

void Print(const char* what, const QString& caption, const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::printf("%s|%s|%s\n", what, caption.toUtf8().constData(), escaped.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "close";
    SetErrorBoxHook([](QWidget*, const QString& caption, const QString& text) { Print("box", caption, text); });
    const auto lastResort = [](const QString& caption, const QString& text) { Print("last-resort", caption, text); };

    if (std::strcmp(mode, "startup-failure") == 0) {
        TUnstartableLayer layer;
        return RunProgram(1, argv, layer, lastResort, [](TForm1&) { std::puts("window shown"); });
    }
    return RunProgram(1, argv, SystemSocketLayer(), lastResort, [mode](TForm1& form) {
        if (std::strcmp(mode, "icon") == 0) {
            for (const QSize& size : form.windowIcon().availableSizes()) std::printf("icon %dx%d\n", size.width(), size.height());
            std::printf("title %s\n", form.windowTitle().toUtf8().constData());
            std::fflush(stdout);
        }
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
