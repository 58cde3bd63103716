#include "VeskClientTest.h"

#include <QIcon>
#include <QMessageBox>
#include <cxxabi.h>
#include <dlfcn.h>
#include <memory>
#include <typeinfo>

#include "ErrorDisplay.h"
#include "Failures.h"
#include "Unit1.h"

namespace vesk {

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

QString TypeName(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return QString::fromLatin1(own->ClassName());
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                 std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : typeid(e).name());
}

// The file name of the module that holds the address, and the address counted from its start.
std::pair<QString, quintptr> ModuleOffset(const void* address) {
    Dl_info info{};
    const void* where = address ? address : reinterpret_cast<const void*>(&ModuleOffset);
    if (dladdr(where, &info) != 0 && info.dli_fbase != nullptr) {
        QString file = QString::fromLocal8Bit(info.dli_fname ? info.dli_fname : "");
        if (file.isEmpty()) file = QCoreApplication::applicationFilePath();
        file = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
        const quintptr offset =
            address ? reinterpret_cast<quintptr>(address) - reinterpret_cast<quintptr>(info.dli_fbase) : 0;
        return {file, offset};
    }
    return {QStringLiteral("VeskClientTest"), 0};
}

}  // namespace

QString LastResortText(std::exception_ptr failure) {
    QString type = QStringLiteral("Exception"), message;
    const void* address = nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        type = TypeName(e);
        message = QString::fromUtf8(e.Message().c_str());
        address = e.RaiseAddress();
    } catch (const std::exception& e) {
        type = TypeName(e);
        message = QString::fromUtf8(e.what());
    } catch (...) {
    }
    const auto [module, offset] = ModuleOffset(address);
    const QString fullStop = !message.isEmpty() && !message.endsWith(QLatin1Char('.')) ? QStringLiteral(".") : QString();
    return QStringLiteral("%1 がモジュール %2 の %3 で発生しました。\r\n%4%5")
        .arg(type, module, QStringLiteral("%1").arg(quint32(offset), 8, 16, QLatin1Char('0')).toUpper(), message,
             fullStop);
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
        const QString text = LastResortText(std::current_exception());
        if (lastResort) {
            lastResort(LastResortCaption, text);
        } else {
            QMessageBox box(QMessageBox::Critical, LastResortCaption, BoxText(text.toStdU16String()), QMessageBox::Ok);
            box.setTextFormat(Qt::PlainText);
            box.setWindowModality(Qt::ApplicationModal);
            box.exec();
        }
        return 1;
    }
    if (running) running(*Form1);
    const int code = QApplication::exec();
    Form1.reset();
    return code;
}

}  // namespace vesk
