// vesk digest - with a million addresses against a C program of the same work (read a line,
// MD5, hexadecimal, written through a buffer), both to /dev/null: the processor time of each
// (user and system), the median over interleaved rounds, as a ratio; for ASCII addresses and
// for addresses with accents or kanji, in UTF-8 and in a locale of another character set.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Loopback.h"
#include "Spawn.h"

namespace {

constexpr int Addresses = 1000000;
constexpr int Rounds = 7;
constexpr double Target = 1.5;

// The child's processor seconds, or a negative figure when it did not end with 0.
double ProcessorSeconds(const std::vector<std::string>& argv, const std::string& input) {
    const pid_t pid = vesk::bench::Spawn(argv, input, "/dev/null");
    int status = 0;
    rusage usage{};
    if (pid <= 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The same addresses with accents in a character set: "us" CHARS NUMBER "@ex" CHARS "mple.com".
class TAccentedList : public vesk::bench::TTempFile {
public:
    TAccentedList(long count, const std::string& chars) {
        std::ofstream out(Path());
        for (long i = 0; i < count; ++i)
            out << "us" << chars << i << "@ex" << chars << "mple.com\n";
    }
};

// A locale of the run's own, made from the system's sources, in a folder removed at the end.
class TLocales {
public:
    TLocales() {
        const char* dir = std::getenv("TMPDIR");
        fPath = std::string(dir && *dir ? dir : "/tmp") + "/vesk-bench-locales.XXXXXX";
        if (::mkdtemp(fPath.data()) == nullptr) std::abort();
    }
    ~TLocales() {
        std::error_code failed;
        std::filesystem::remove_all(fPath, failed);
        if (failed) std::fprintf(stderr, "left %s: %s\n", fPath.c_str(), failed.message().c_str());
    }
    TLocales(const TLocales&) = delete;
    TLocales& operator=(const TLocales&) = delete;
    // "en_US.ISO-8859-1": true once it is made
    bool Make(const std::string& source, const std::string& charset) const {
        const pid_t pid = vesk::bench::Spawn({"/usr/bin/localedef", "-i", source, "-f", charset,
                                              fPath + "/" + source + "." + charset},
                                             "/dev/null", "/dev/null");
        return pid > 0 && vesk::bench::WaitFor(pid) <= 1;  // 1: made, with warnings
    }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

// The medians of the C loop's and vesk digest's processor time over interleaved rounds, vesk
// in the locale given; false when a run failed.
bool Measure(const std::string& input, const std::string& locale, double& floor, double& vesk) {
    ::setenv("LC_ALL", locale.c_str(), 1);
    const std::vector<std::string> c = {VESK_BASELINE_DIGEST_PATH};
    const std::vector<std::string> ours = {vesk::bench::VeskPath(), "digest", "-"};
    std::vector<double> floors, vesks;
    for (int round = 0; round < Rounds; ++round) {
        for (const bool first : {round % 2 == 0, round % 2 != 0}) {
            const double s = ProcessorSeconds(first ? c : ours, input);
            if (s < 0) return false;
            (first ? floors : vesks).push_back(s);
        }
    }
    floor = vesk::bench::Median(floors);
    vesk = vesk::bench::Median(vesks);
    return true;
}

}  // namespace

int main() {
    const TLocales locales;
    if (!locales.Make("en_US", "ISO-8859-1") || !locales.Make("ja_JP", "EUC-JP")) {
        std::printf("vesk digest bench: localedef could not make the locales\n");
        return 1;
    }
    ::setenv("LOCPATH", locales.Path().c_str(), 1);
    const vesk::bench::TAddressList ascii(Addresses);
    const TAccentedList utf8(Addresses, "\xc3\xa9\xc3\xa4"), latin1(Addresses, "\xe9\xe4"),
        japaneseUtf8(Addresses, "\xe6\x97\xa5\xe6\x9c\xac"), eucJp(Addresses, "\xc6\xfc\xcb\xdc");
    struct TRun {
        const char* Name;
        const std::string& Input;
        const char* Locale;
        double Floor = 0, Vesk = 0;
    } runs[] = {{"ASCII", ascii.Path(), "C.UTF-8"},
                {"accented, UTF-8", utf8.Path(), "C.UTF-8"},
                {"accented, ISO-8859-1", latin1.Path(), "en_US.ISO-8859-1"},
                {"kanji, UTF-8", japaneseUtf8.Path(), "C.UTF-8"},
                {"kanji, EUC-JP", eucJp.Path(), "ja_JP.EUC-JP"}};
    for (TRun& r : runs) {
        if (!Measure(r.Input, r.Locale, r.Floor, r.Vesk)) {
            std::printf("vesk digest bench: a run failed (%s)\n", r.Name);
            return 1;
        }
    }
    std::printf(
        "%d addresses to /dev/null, processor time, median of %d rounds, the C loop\n"
        "(getline, MD5, stdio) on the same bytes; every list within %.1fx of it:\n",
        Addresses, Rounds, Target);
    bool met = true;
    for (const TRun& r : runs) {
        const bool within = r.Vesk / r.Floor <= Target;
        met = met && within;
        std::printf("  %-28s C %.3f s   vesk digest - %.3f s   %.3fx (%s)\n", r.Name, r.Floor,
                    r.Vesk, r.Vesk / r.Floor, within ? "met" : "NOT met");
    }
    return met ? 0 : 1;
}
