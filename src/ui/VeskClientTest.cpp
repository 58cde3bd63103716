/*
 * Runs the Qt program from start-up to exit code. RunProgram builds the application, then the
 * form, lets the optional running callback see it, and enters the event loop. A failure while
 * building or showing the form ends the run with code 1; one thrown later during event delivery is
 * caught in notify and displayed, and the loop goes on.
 */
#include "VeskClientTest.h"

#include <QIcon>
#include <QMessageBox>
#include <memory>

#include "ErrorDisplay.h"
#include "ErrorText.h"
#include "Unit1.h"

namespace vesk {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowFailure(std::current_exception());
        // false tells Qt that the event was not handled; the exception itself must not travel on
        // through Qt's event loop.
        return false;
    }
}

int RunProgram(int argc, char** argv, TSocketLayer& layer, TLastResortHook lastResort,
               std::function<void(TForm1&)> running) {
    TApplication application(argc, argv);
    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/VeskClientTest.ico")));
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
            QMessageBox box(QMessageBox::Critical, caption, BoxText(text), QMessageBox::Ok);
            box.setTextFormat(Qt::PlainText);
            box.setWindowModality(Qt::ApplicationModal);
            box.exec();
        }
        return 1;
    }
    if (running) running(*Form1);
    const int code = QApplication::exec();
    // The form goes while the application object still exists, as Qt widgets need.
    Form1.reset();
    return code;
}

}  // namespace vesk
