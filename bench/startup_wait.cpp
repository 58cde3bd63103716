// What a user waits for: from exec to the first paint of the mapped window, on an X server of
// its own (Xvfb), for the program against a bare one-window Qt program and against a plain Qt
// program that shows the same controls, captions, font and icon. The three run in turn, round
// after round, and each round gives one ratio against each baseline; the peak memory of each
// is the largest process's own. Not a test: it reports, it does not judge.
//
// usage: startup_wait PROGRAM BARE PLAIN [ROUNDS]
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "posix/Spawn.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "startup_wait: %s\n", why.c_str());
    std::exit(1);
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = vesk::support::SpawnProgram(argv, &actions, &env);
    if (pid < 0) Die("cannot start " + argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

struct TXServer {
    pid_t Pid = -1;
    std::string Display;
    TXServer() {
        int fds[2];
        if (pipe(fds) != 0) Die("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        Pid = vesk::support::SpawnProgram(
            {"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
            &actions);
        if (Pid < 0) Die("cannot start Xvfb");
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char buffer[32] = {};
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0 || read(fds[0], buffer, sizeof buffer - 1) <= 0)
            Die("Xvfb gave no display");
        close(fds[0]);
        // made, then moved in: GCC 12 sees a false overlap in assigning a literal here
        std::string display(":");
        display += std::to_string(std::atoi(buffer));
        Display = std::move(display);
    }
    ~TXServer() {
        kill(Pid, SIGTERM);
        waitpid(Pid, nullptr, 0);
    }
};

struct TRun {
    double Seconds;
    long PeakKiB;
};

class TWatcher {
public:
    explicit TWatcher(const std::string& display) {
        fConnection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(fConnection)) Die("cannot open " + display);
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(fConnection, &xcb_damage_id);
        if (!damage || !damage->present) Die("the X server has no DAMAGE extension");
        fDamageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        xcb_discard_reply(fConnection, xcb_damage_query_version(fConnection, 1, 1).sequence);
        fRoot = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(fConnection, fRoot, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(fConnection);
    }
    ~TWatcher() { xcb_disconnect(fConnection); }

    // Starts the program and waits for the first drawing into a window it created.
    TRun Time(const std::string& program, const std::vector<std::string>& env) {
        const auto start = Clock::now();
        const pid_t pid = Spawn({program}, env);
        std::vector<xcb_damage_damage_t> damages;
        bool painted = false;
        const auto deadline = start + std::chrono::seconds(30);
        while (!painted && Clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(fConnection);
            if (!event) {
                pollfd p{xcb_get_file_descriptor(fConnection), POLLIN, 0};
                poll(&p, 1, 100);
                continue;
            }
            const int type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                // watched from its creation, so that no drawing comes before the watch
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                const xcb_damage_damage_t d = xcb_generate_id(fConnection);
                xcb_damage_create(fConnection, d, created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(fConnection);
                damages.push_back(d);
            } else if (type == fDamageEvent) {
                painted = true;
            }
            free(event);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        kill(pid, SIGTERM);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        for (const auto d : damages) xcb_damage_destroy(fConnection, d);
        xcb_flush(fConnection);
        // what the ended program left queued is not the next one's
        while (xcb_generic_event_t* e = xcb_poll_for_event(fConnection)) free(e);
        if (!painted) Die(program + " painted nothing in 30 s");
        return {seconds, usage.ru_maxrss};
    }

private:
    xcb_connection_t* fConnection;
    xcb_window_t fRoot;
    int fDamageEvent;
};

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::size_t(q * double(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) Die("usage: startup_wait PROGRAM BARE PLAIN [ROUNDS]");
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 20;
    const TXServer server;
    TWatcher watcher(server.Display);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("DISPLAY=" + server.Display);
    env.push_back("QT_QPA_PLATFORM=xcb");

    const std::string names[] = {"program", "bare", "plain"};
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, long> peak;
    std::vector<double> overBare, overPlain;
    watcher.Time(argv[1], env);  // warm-up: fonts and libraries into the page cache
    for (int r = 0; r < rounds; ++r) {
        double t[3];
        for (int i = 0; i < 3; ++i) {
            const TRun run = watcher.Time(argv[1 + i], env);
            t[i] = run.Seconds;
            times[names[i]].push_back(run.Seconds);
            peak[names[i]] = std::max(peak[names[i]], run.PeakKiB);
        }
        overBare.push_back(t[0] / t[1]);
        overPlain.push_back(t[0] / t[2]);
    }
    std::printf("exec to first paint under Xvfb, %d rounds (min / median / max)\n", rounds);
    for (const auto& n : names)
        std::printf("  %-8s %7.1f / %7.1f / %7.1f ms   peak RSS %6.1f MiB\n", n.c_str(),
                    1e3 * Quantile(times[n], 0), 1e3 * Quantile(times[n], 0.5),
                    1e3 * Quantile(times[n], 1), double(peak[n]) / 1024.0);
    std::printf("  program / bare   %.3f / %.3f / %.3f\n", Quantile(overBare, 0),
                Quantile(overBare, 0.5), Quantile(overBare, 1));
    std::printf("  program / plain  %.3f / %.3f / %.3f   (target: median at most 1.05)\n",
                Quantile(overPlain, 0), Quantile(overPlain, 0.5), Quantile(overPlain, 1));
    return 0;
}
