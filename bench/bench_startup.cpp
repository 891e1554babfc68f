// Time from starting a program to its first window being mapped on the X
// display, for several programs side by side in the same run:
//   xvfb-run -a build/bench/bench_startup [-n runs] [program...]
// Without programs it compares build/bin/main with the two references built
// next to this benchmark: a bare QMainWindow, and one holding a menu bar and a
// QPlainTextEdit. Runs are interleaved so that a
// busy machine slows every program alike; the first run of each is a
// warm-up and not counted.
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Display
{
    xcb_connection_t *connection = nullptr;

    bool open()
    {
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection))
            return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        // Top-level windows are children of the root (or a window manager's
        // frames are), so their mapping shows up as the root's substructure.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, it.data->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        return true;
    }

    // Waits for the next MapNotify; false on timeout.
    bool waitForMap(Clock::time_point deadline)
    {
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                std::free(event);
                if (mapped)
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    // Discards what earlier runs left behind (unmaps, destroys).
    void drain()
    {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
            std::free(event);
    }
};

std::optional<double> timeToMap(Display &display, const std::string &program)
{
    display.drain();
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    const bool mapped = display.waitForMap(start + std::chrono::seconds(20));
    const auto end = Clock::now();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!mapped) {
        std::fprintf(stderr, "%s mapped no window within 20 s\n", program.c_str());
        return std::nullopt;
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

struct Figures
{
    double median, mean, min, max;
};

Figures summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values)
        sum += v;
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, sum / n, values.front(), values.back()};
}

std::string siblingPath(const char *self, const std::string &relative)
{
    std::string dir(self);
    const auto slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    return dir + "/" + relative;
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 20;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            programs.emplace_back(argv[i]);
    }
    if (programs.empty())
        programs = {siblingPath(argv[0], "bench_plain_mainwindow"),
                    siblingPath(argv[0], "bench_plain_texteditor"), siblingPath(argv[0], "../bin/main")};

    Display display;
    if (!display.open()) {
        std::fprintf(stderr, "no X display (run under xvfb-run -a)\n");
        return 1;
    }

    std::vector<std::vector<double>> times(programs.size());
    for (int round = 0; round <= runs; ++round) {
        for (size_t p = 0; p < programs.size(); ++p) {
            const auto ms = timeToMap(display, programs[p]);
            if (!ms)
                return 1;
            if (round > 0)
                times[p].push_back(*ms);
        }
    }

    std::printf("start to first window mapped, %d runs each (ms)\n", runs);
    std::printf("%-44s %8s %8s %8s %8s %8s\n", "program", "median", "mean", "min", "max", "ratio");
    const Figures reference = summarise(times[0]);
    for (size_t p = 0; p < programs.size(); ++p) {
        const Figures f = summarise(times[p]);
        std::printf("%-44s %8.1f %8.1f %8.1f %8.1f %8.2f\n", programs[p].c_str(), f.median, f.mean,
                    f.min, f.max, f.median / reference.median);
    }
    return 0;
}
