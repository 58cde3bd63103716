// Start-up of the main window, from construction to shown, against a bare window shown the
// same way; and the process's peak memory.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <sys/resource.h>

#include "qt/Unit1.h"
#include "Ratios.h"
#include "texts/AnsiText.h"

namespace {

// Times three windows through one loop, so that they differ only in the factory passed in: each
// turn builds a window, shows it, waits until it is exposed, closes it and destroys it, all inside
// the measured time. The application object in main has to exist before any factory runs, since
// widgets cannot be made without it. RunWithRatios then gets two pairs to compare by name, each
// with a limit of 1.2.
template <typename MakeWindow>
void ShowAndClose(benchmark::State& state, MakeWindow make) {
    for (auto _ : state) {
        auto window = make();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) state.SkipWithError("window never shown");
        window->close();
    }
    // The peak belongs to the whole process and never falls, so a benchmark's figure includes
    // whatever ran before it. Linux gives it in KiB: 51200 becomes 50 MiB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void MainWindow(benchmark::State& state) {
    // Static, so the converter is made once, outside the timed loop, however often the library
    // calls this function.
    static const vesk::TAnsiConverter codePage = vesk::TAnsiConverter::FromSystem();
    ShowAndClose(state, [] {
        return std::make_unique<vesk::qt::TForm1>(codePage, vesk::SystemSocketLayer());
    });
}

void BareWindow(benchmark::State& state) {
    ShowAndClose(state, [] {
        auto w = std::make_unique<QWidget>();
        w->setFixedSize(322, 147);
        return w;
    });
}

// The same controls, captions and font, built plainly: what the toolkit itself costs.
void SameControlsPlain(benchmark::State& state) {
    ShowAndClose(state, [] {
        auto w = std::make_unique<QWidget>();
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(11);
        w->setFont(font);
        w->setFixedSize(322, 147);
        const char16_t* captions[] = {u"送信先ホスト(&H) :", u"ポート(&P) :",
                                      u"受信メールアドレス(&M) :"};
        for (const char16_t* caption : captions) {
            auto* edit = new QLineEdit(w.get());
            auto* label = new QLabel(QString::fromUtf16(caption), w.get());
            label->setBuddy(edit);
        }
        new QPushButton(QStringLiteral("送信"), w.get());
        return w;
    });
}
BENCHMARK(SameControlsPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(MainWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, whose constructor picks the platform plugin; a platform
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return vesk::bench::RunWithRatios(argc, argv,
                                      {{"time to shown, main window / bare QWidget window",
                                        "MainWindow", "BareWindow", false, 1.2},
                                       {"time to shown, main window / same controls built plainly",
                                        "MainWindow", "SameControlsPlain", false, 1.2}});
}
