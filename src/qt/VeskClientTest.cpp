#include "VeskClientTest.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <memory>

#include "ErrorDisplay.h"
#include "LastResort.h"
#include "StandardDescriptors.h"
#include "Unit1.h"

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

}  // namespace

int RunProgram(int argc, char** argv, TSocketLayer& layer, TLastResortHook lastResort,
               std::function<void(TForm1&)> running) {
    // before Qt or the socket layer opens anything: a socket must never land on 0, 1 or 2,
    // where the toolkit's warnings would go out as datagrams
    EnsureStandardDescriptors();
    // The program takes no arguments, so Qt's own (-qwindowtitle, -geometry, ...) are not
    // handed on either; the environment still picks the platform.
    static char fallbackName[] = "VeskClientTest";
    char* qtArgv[] = {argc > 0 ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;

    const QtMessageHandler previous = qInstallMessageHandler(HoldStartUpMessage);
    TApplication application(qtArgc, qtArgv);
    qInstallMessageHandler(previous);
    for (const std::string& message : HeldMessages()) std::fprintf(stderr, "%s\n", message.c_str());
    HeldMessages().clear();

    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/VeskClientTest.ico")));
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
    return code;
}

}  // namespace vesk::qt
