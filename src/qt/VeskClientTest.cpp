#include "qt/VeskClientTest.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "display/LastResort.h"
#include "qt/ErrorDisplay.h"
#include "qt/Unit1.h"
#include "sending/StandardDescriptors.h"

namespace vesk::qt {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowFailure(std::current_exception());
        return false;
    }
}

namespace {

// What Qt says while its platform starts is held back: if no display can be had, one line
// says so instead of Qt's advice and its abort.
std::vector<std::string>& HeldMessages() {
    static std::vector<std::string> held;
    return held;
}

void HoldStartUpMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        HeldMessages().push_back(qFormatLogMessage(type, context, message).toStdString());
        return;
    }
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        std::fprintf(stderr,
                     "VeskClientTest: cannot open the display \"%s\" to show the window on\n",
                     display);
    else
        std::fputs("VeskClientTest: no display to show the window on (DISPLAY is not set)\n",
                   stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

// On a desktop that offers an X display beside a Wayland one (a Wayland session with XWayland),
// X first: there the window keeps its alert sound and its place in the middle of the screen,
// which Qt's Wayland platform cannot give. QT_QPA_PLATFORM, when set, still decides.
bool PreferX() {
    return !qEnvironmentVariableIsSet("QT_QPA_PLATFORM") &&
           !qEnvironmentVariableIsEmpty("DISPLAY") &&
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The session's end reaches the program as SIGTERM or SIGHUP: it then leaves as when its window
// is closed, through the exit path with code 0, from an error box's loop too. The handler only
// wakes the loop, through a socket pair.
class TSessionEnd {
public:
    TSessionEnd() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fWake) != 0) return;
        fNotifier = std::make_unique<QSocketNotifier>(fWake[0], QSocketNotifier::Read);
        QObject::connect(fNotifier.get(), &QSocketNotifier::activated,
                         [] { QCoreApplication::exit(0); });
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : {SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    }
    ~TSessionEnd() {
        if (!fNotifier) return;
        for (const int signal : {SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
        fNotifier.reset();
        ::close(fWake[0]);
        ::close(fWake[1]);
        fWake[1] = -1;
    }
    TSessionEnd(const TSessionEnd&) = delete;
    TSessionEnd& operator=(const TSessionEnd&) = delete;

private:
    static void OnSignal(int) {
        const char byte = 0;
        if (fWake[1] >= 0) (void)!::write(fWake[1], &byte, 1);
    }
    static inline int fWake[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> fNotifier;
};

}  // namespace

int RunProgram(int argc, char** argv, TSocketLayer& layer, TLastResortHook lastResort,
               std::function<void(TForm1&)> running) {
    // before Qt or the socket layer opens anything: a socket must never land on 0, 1 or 2,
    // where the toolkit's warnings would go out as datagrams
    EnsureStandardDescriptors();
    // The program takes no arguments, so Qt's own (-qwindowtitle, -geometry, ...) are not
    // handed on either; the environment still picks the platform, X first where it offers both.
    static char fallbackName[] = "VeskClientTest";
    static char platformOption[] = "-platform", xFirst[] = "xcb;wayland";
    std::vector<char*> qtArgv = {argc > 0 ? argv[0] : fallbackName};
    if (PreferX()) qtArgv.insert(qtArgv.end(), {platformOption, xFirst});
    int qtArgc = int(qtArgv.size());
    qtArgv.push_back(nullptr);

    const QtMessageHandler previous = qInstallMessageHandler(HoldStartUpMessage);
    TApplication application(qtArgc, qtArgv.data());
    qInstallMessageHandler(previous);
    for (const std::string& message : HeldMessages()) std::fprintf(stderr, "%s\n", message.c_str());
    HeldMessages().clear();

    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/VeskClientTest.ico")));
    // the desktop entry's name: the taskbar takes the icon and the grouping from it
    QGuiApplication::setDesktopFileName(QStringLiteral("VeskClientTest"));
    const TSessionEnd sessionEnd;
    // the toolkit's own texts (edit menu, box buttons) in the language the program started in
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkitTexts);
    // the code page in force at start-up, once Qt has taken the locale
    const TAnsiConverter codePage = TAnsiConverter::FromSystem();

    std::unique_ptr<TForm1> Form1;
    try {
        Form1 = std::make_unique<TForm1>(codePage, layer);
        Form1->show();
    } catch (...) {
        const std::u16string text = LastResortText(std::current_exception());
        const QString caption = QString::fromUtf16(LastResortCaption);
        if (lastResort) {
            lastResort(caption, QString::fromStdU16String(text));
        } else {
            ExecErrorBox(nullptr, caption, BoxText(text));
        }
        return 1;
    }
    if (running) running(*Form1);
    const int code = QApplication::exec();
    Form1.reset();
    // Qt's Wayland platform can hang in its own teardown, its event thread waiting for a read
    // that never comes, which would leave the program running without a window: there the
    // process ends here, once its output is out; the system closes the connection.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace vesk::qt
