// Editors measured from outside, side by side, the way a user meets them:
// started with a file on the command line, typed into, paged through.
//
//   scripts/install-bench-peers.sh        # the peers compared with (FeatherPad)
//   xvfb-run -a -s '-screen 0 1280x1024x24' build/bench/bench_editor [options] [case...] [part...] [program...]
//
// Programs: main (build/bin/main), plain (bench_plain_texteditor: a
// QPlainTextEdit without wrapping, the toolkit's floor), featherpad (when
// installed), or any path to a program that takes a file as its argument.
// Default: all three. Cases (default: all), generated into a temporary folder:
//   10mb, 50mb   CR LF lines of HTML (a page fragment repeated)
//   line100k, line500k, line5m   one line, a minified script, no line break
//   empty20m     20 million empty CR LF lines (open and memory only)
// Parts (default: all): open, keys, pagedown. Options: -n runs (2, after one
// warm-up run that is not counted), -t seconds per run (60), --keys N (30),
// --pages N (200), --memory-limit MB (4096: a program above it is killed, so
// that a runaway one cannot take the shared machine down), --no-wm.
// Example: bench_editor -n 3 10mb open main plain featherpad
// Progress goes to stderr, the tables to stdout; BENCH_EDITOR_TRACE=1 also
// prints every key's time.
//
// Method, per case and run, the programs taking turns so that load from
// elsewhere hits each alike:
// - open: from the launch to a top-level window whose title holds the file's
//   name being mapped ("shown"), then to the program's CPU going quiet
//   ("settled"): utime+stime of /proc/<pid>/stat, polled every 5 ms, unchanged
//   for 300 ms. Settled is the time of the last change seen, not the end of the
//   quiet spell. The CPU time used by then (all threads) is shown too: on a
//   busy machine it varies far less than the time on the clock. These counters step by a clock tick (10 ms of CPU), so a
//   blinking caret or a timer costing less than that goes unnoticed.
// - peak memory: VmHWM of /proc/<pid>/status just before the program is killed
//   (after the keys and pages too); "at open" is the same once settled.
// - keys: the window is given the input focus (the window manager gives it
//   to a new window anyway; xcb_set_input_focus is called on top), the caret
//   is put deep in the file (Ctrl+End, then three times Up in the files of
//   short lines; at the end of the line in the one-line files), then a letter
//   is typed with XTEST, each time once the CPU counter has stood for 50 ms
//   (and 50 ms at least after the previous key; after 3 s of waiting the key
//   is sent anyway and the table says so), timed from sending the key to the
//   first DAMAGE notify on the window. Typing within the caret's blink period
//   keeps the caret from blinking, which would otherwise pass for a repaint.
//   A program whose blinking caret keeps it busy (a whole long line laid out
//   on every blink) never settles while it has the focus: --no-wm leaves the
//   window unfocused until the keys, for its open time alone.
// - pagedown: Ctrl+Home, then Page Down, each timed the same way.
// Keystrokes need the focus: when no window manager runs on the display and
// openbox is installed, it is started for the length of the run (--no-wm:
// the focus is only set by hand). Each launch gets empty XDG config, data and
// state folders, so no settings, session or recovery file of an earlier run
// is seen; the cache folder is shared so the warm-up warms it.
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

std::string number(double v);

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return Ms(to - from).count();
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// ---------------------------------------------------------------- the cases

struct Case
{
    std::string name;
    std::string description;
    bool lines = false;     // many short lines: Page Down applies
    bool openOnly = false;  // no typing or paging
    std::function<void(std::FILE *)> write;
};

void writeHtml(std::FILE *out, long long size)
{
    long long written = 0;
    char buffer[2048];
    for (int entry = 0; written < size; ++entry) {
        const int n = std::snprintf(
            buffer, sizeof buffer,
            "<div class=\"entry\" id=\"e%06d\">\r\n"
            "  <h2><a href=\"/archive/2026/%d.html\">Notes from the workshop, part %d</a></h2>\r\n"
            "  <p class=\"meta\">Posted on <time datetime=\"2026-03-14\">14 March 2026</time> by the editors</p>\r\n"
            "  <p>The second day opened with a walk through the old town, then a long\r\n"
            "  session on hand-written pages: headings, lists, tables and the small\r\n"
            "  details that make them readable on any screen.</p>\r\n"
            "  <ul>\r\n"
            "    <li><a href=\"#intro-%d\">Introduction</a></li>\r\n"
            "    <li><a href=\"#tables-%d\">Tables by hand</a> &amp; more</li>\r\n"
            "  </ul>\r\n"
            "</div>\r\n",
            entry, entry % 997, entry, entry, entry);
        const long long take = std::min<long long>(n, size - written);
        // Cut only at a line's end, so every line stays whole.
        long long cut = take;
        if (take < n) {
            while (cut > 0 && buffer[cut - 1] != '\n')
                --cut;
            if (cut == 0)
                break;
        }
        std::fwrite(buffer, 1, size_t(cut), out);
        written += cut;
        if (cut < n)
            break;
    }
}

void writeOneLine(std::FILE *out, long long size)
{
    long long written = 0;
    char buffer[512];
    for (int piece = 0; written < size; ++piece) {
        const int n = std::snprintf(
            buffer, sizeof buffer,
            "var a%d=function(b,c){return b+c*%d};if(a%d(1,2)>3){document.getElementById(\"x%d\").innerHTML=\"<p>\"+a%d(3,4)+\"</p>\"}else{q.push([%d,\"t%d\"])};",
            piece, piece % 7 + 1, piece, piece % 1000, piece, piece, piece % 100);
        const long long take = std::min<long long>(n, size - written);
        std::fwrite(buffer, 1, size_t(take), out);
        written += take;
    }
}

void writeEmptyLines(std::FILE *out, long long lines)
{
    std::string chunk;
    for (int i = 0; i < 65536; ++i)
        chunk += "\r\n";
    for (long long done = 0; done < lines;) {
        const long long now = std::min<long long>(65536, lines - done);
        std::fwrite(chunk.data(), 1, size_t(now * 2), out);
        done += now;
    }
}

std::vector<Case> allCases()
{
    return {
        {"10mb", "10 MB of CR LF lines of HTML", true, false, [](std::FILE *f) { writeHtml(f, 10'000'000); }},
        {"50mb", "50 MB of CR LF lines of HTML", true, false, [](std::FILE *f) { writeHtml(f, 50'000'000); }},
        {"line100k", "one line of 100 KB, a minified script", false, false,
         [](std::FILE *f) { writeOneLine(f, 100'000); }},
        {"line500k", "one line of 500 KB", false, false, [](std::FILE *f) { writeOneLine(f, 500'000); }},
        {"line5m", "one line of 5 MB", false, false, [](std::FILE *f) { writeOneLine(f, 5'000'000); }},
        {"empty20m", "20 million empty CR LF lines (40 MB)", false, true,
         [](std::FILE *f) { writeEmptyLines(f, 20'000'000); }},
    };
}

// ---------------------------------------------------------------- the display

namespace keysym {
constexpr uint32_t letter = 'x';
constexpr uint32_t control = 0xffe3;
constexpr uint32_t home = 0xff50;
constexpr uint32_t up = 0xff52;
constexpr uint32_t pageDown = 0xff56;
constexpr uint32_t end = 0xff57;
} // namespace keysym

struct Display
{
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    uint8_t damageEvent = 0;
    xcb_atom_t netWmName = 0, utf8String = 0, wmCheck = 0;
    std::map<uint32_t, xcb_keycode_t> keycodes;

    struct Window
    {
        bool mapped = false;
        std::string title;
    };
    std::map<xcb_window_t, Window> windows;

    xcb_damage_damage_t damage = 0;
    bool damaged = false;
    Clock::time_point damagedAt;

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    bool open(std::string *error)
    {
        int screenNumber = 0;
        c = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(c)) {
            *error = "no X display (run under xvfb-run -a)";
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        root = it.data->root;

        const xcb_query_extension_reply_t *damageExt = xcb_get_extension_data(c, &xcb_damage_id);
        const xcb_query_extension_reply_t *testExt = xcb_get_extension_data(c, &xcb_test_id);
        if (!damageExt || !damageExt->present || !testExt || !testExt->present) {
            *error = "the X server lacks the DAMAGE or XTEST extension";
            return false;
        }
        damageEvent = damageExt->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));

        netWmName = atom("_NET_WM_NAME");
        utf8String = atom("UTF8_STRING");
        wmCheck = atom("_NET_SUPPORTING_WM_CHECK");
        readKeyboard();

        // New top-level windows are created as children of the root.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        return true;
    }

    void readKeyboard()
    {
        const xcb_setup_t *setup = xcb_get_setup(c);
        const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t *r = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
        if (!r)
            return;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(r);
        for (int k = 0; k < count; ++k) {
            for (int col = 0; col < std::min<int>(2, r->keysyms_per_keycode); ++col) {
                const xcb_keysym_t s = syms[k * r->keysyms_per_keycode + col];
                if (s && !keycodes.count(s))
                    keycodes[s] = xcb_keycode_t(setup->min_keycode + k);
            }
        }
        std::free(r);
    }

    bool windowManagerRuns()
    {
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, wmCheck, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool runs = r && xcb_get_property_value_length(r) >= 4;
        std::free(r);
        return runs;
    }

    std::string property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type)
    {
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 4096), nullptr);
        std::string value;
        if (r)
            value.assign(static_cast<const char *>(xcb_get_property_value(r)),
                         size_t(xcb_get_property_value_length(r)));
        std::free(r);
        return value;
    }

    void readTitle(xcb_window_t w, Window &window)
    {
        window.title = property(w, netWmName, utf8String);
        if (window.title.empty())
            window.title = property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    }

    void track(xcb_window_t w)
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
        // Read after selecting, so that a change in between is not missed.
        Window &window = windows[w];
        readTitle(w, window);
        xcb_get_window_attributes_reply_t *a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        window.mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
    }

    void handle(xcb_generic_event_t *event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == damageEvent) {
            auto *d = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            if (d->damage == damage && !damaged) {
                damaged = true;
                damagedAt = Clock::now();
            }
            return;
        }
        switch (type) {
        case XCB_CREATE_NOTIFY: {
            auto *e = reinterpret_cast<xcb_create_notify_event_t *>(event);
            if (e->parent == root)
                track(e->window);
            break;
        }
        case XCB_MAP_NOTIFY: {
            auto *e = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if (auto it = windows.find(e->window); it != windows.end())
                it->second.mapped = true;
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            auto *e = reinterpret_cast<xcb_unmap_notify_event_t *>(event);
            if (auto it = windows.find(e->window); it != windows.end())
                it->second.mapped = false;
            break;
        }
        case XCB_DESTROY_NOTIFY:
            windows.erase(reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window);
            break;
        case XCB_PROPERTY_NOTIFY: {
            auto *e = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (e->atom == netWmName || e->atom == XCB_ATOM_WM_NAME) {
                if (auto it = windows.find(e->window); it != windows.end())
                    readTitle(e->window, it->second);
            }
            break;
        }
        default:
            break;
        }
    }

    // Handles what has come, waiting up to the time given for the first event.
    void pump(int timeoutMs)
    {
        xcb_flush(c);
        bool any = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            handle(event);
            std::free(event);
            any = true;
        }
        if (any || timeoutMs <= 0)
            return;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) > 0) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
                handle(event);
                std::free(event);
            }
        }
    }

    // A round trip, so that every event the server sent before is in.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        pump(0);
    }

    std::optional<xcb_window_t> shownWith(const std::string &name) const
    {
        for (const auto &[id, w] : windows) {
            if (w.mapped && w.title.find(name) != std::string::npos)
                return id;
        }
        return std::nullopt;
    }

    std::string otherTitles() const
    {
        std::string titles;
        for (const auto &[id, w] : windows) {
            if (w.mapped && !w.title.empty())
                titles += (titles.empty() ? "\"" : ", \"") + w.title + "\"";
        }
        return titles;
    }

    void watchDamage(xcb_window_t w)
    {
        damage = xcb_generate_id(c);
        // Every repaint reports: no subtracting, which could race with one
        // arriving in between and leave the next key without a report.
        xcb_damage_create(c, damage, w, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(c);
    }

    void stopDamage()
    {
        if (damage)
            xcb_damage_destroy(c, damage);
        damage = 0;
        xcb_flush(c);
    }

    void focus(xcb_window_t w)
    {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
        xcb_flush(c);
    }

    xcb_window_t focused()
    {
        xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t w = r ? r->focus : 0;
        std::free(r);
        return w;
    }

    std::pair<int, int> size(xcb_window_t w)
    {
        xcb_get_geometry_reply_t *r = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        const std::pair<int, int> s = r ? std::make_pair(int(r->width), int(r->height)) : std::make_pair(0, 0);
        std::free(r);
        return s;
    }

    void key(uint32_t sym, bool press)
    {
        const auto it = keycodes.find(sym);
        if (it == keycodes.end())
            return;
        xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, it->second, XCB_CURRENT_TIME, XCB_NONE,
                            0, 0, 0);
    }

    // Queues a key stroke, with Control held when asked; sent on the next flush.
    void stroke(uint32_t sym, bool withControl = false)
    {
        if (withControl)
            key(keysym::control, true);
        key(sym, true);
        key(sym, false);
        if (withControl)
            key(keysym::control, false);
    }
};

// ---------------------------------------------------------------- one launch

struct Program
{
    std::string name; // the column's heading
    std::string path;
};

struct RunResult
{
    std::string failure; // empty when it opened
    double shownMs = -1, settledMs = -1, cpuMs = -1;
    double peakAtOpenMb = -1, peakMb = -1;
    std::vector<double> keys, pages;
    std::string keyNote, pageNote;
    std::pair<int, int> size{0, 0};
};

struct Options
{
    int runs = 2;
    int limitSeconds = 60;
    int keys = 30;
    int pages = 200;
    double memoryLimitMb = 4096;
    bool noWm = false;
    bool open = true, typing = true, paging = true;
};

// The running program, watched through /proc.
class Child
{
public:
    pid_t pid = 0;
    std::string failure;
    std::string log;

    bool start(const Program &program, const std::string &file, const fs::path &home, const fs::path &cache)
    {
        log = (home / "output.log").string();
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e) {
            const std::string var(*e);
            if (var.rfind("XDG_CONFIG_HOME=", 0) && var.rfind("XDG_DATA_HOME=", 0)
                && var.rfind("XDG_STATE_HOME=", 0) && var.rfind("XDG_CACHE_HOME=", 0))
                env.push_back(var);
        }
        for (const char *dir : {"config", "data", "state"})
            fs::create_directories(home / dir);
        env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        env.push_back("XDG_DATA_HOME=" + (home / "data").string());
        env.push_back("XDG_STATE_HOME=" + (home / "state").string());
        env.push_back("XDG_CACHE_HOME=" + cache.string());
        std::vector<char *> envp;
        for (std::string &v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A group of its own, so that whatever it starts is killed with it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::string path = program.path, argument = file;
        char *argv[] = {path.data(), argument.data(), nullptr};
        const int error = posix_spawnp(&pid, path.c_str(), &actions, &attributes, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (error != 0) {
            failure = "cannot start: " + std::string(std::strerror(error));
            pid = 0;
            return false;
        }
        return true;
    }

    // False (with the failure set) once it has ended.
    bool alive()
    {
        if (!pid)
            return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid)
            return true;
        pid = 0;
        if (WIFSIGNALED(status))
            failure = std::string("crashed (") + sigabbrev(WTERMSIG(status)) + ")";
        else
            failure = "exited with " + std::to_string(WEXITSTATUS(status));
        const std::string last = lastLogLine();
        if (!last.empty())
            failure += ": " + last;
        return false;
    }

    static std::string sigabbrev(int signal)
    {
        switch (signal) {
        case SIGABRT: return "SIGABRT";
        case SIGSEGV: return "SIGSEGV";
        case SIGKILL: return "SIGKILL";
        case SIGBUS: return "SIGBUS";
        default: return "signal " + std::to_string(signal);
        }
    }

    std::string lastLogLine() const
    {
        std::ifstream in(log);
        std::string line, last;
        while (std::getline(in, line)) {
            if (!line.empty())
                last = line;
        }
        return last.size() > 120 ? last.substr(0, 120) + "..." : last;
    }

    // utime + stime in clock ticks, all threads; -1 when gone.
    long long cpuTicks() const
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            return -1;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 0; i <= 12 && fields >> field; ++i) {
            if (i == 11)
                utime = std::atoll(field.c_str());
            if (i == 12)
                stime = std::atoll(field.c_str());
        }
        return utime + stime;
    }

    double statusMb(const char *key) const
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(key, 0) == 0)
                return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
        }
        return -1;
    }

    void kill()
    {
        if (!pid)
            return;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }
};

class Run
{
public:
    Run(Display &display, const Options &options, Child &child, Clock::time_point start)
        : m_display(display), m_options(options), m_child(child),
          m_deadline(start + std::chrono::seconds(options.limitSeconds))
    {
    }

    bool timeLeft() const { return Clock::now() < m_deadline; }

    // One step of watching: X events for up to 5 ms, the CPU counter, the
    // memory limit. False once the program ended or was killed.
    bool watch()
    {
        m_display.pump(5);
        const auto now = Clock::now();
        if (!m_child.alive())
            return false;
        const long long ticks = m_child.cpuTicks();
        if (ticks != m_ticks) {
            m_ticks = ticks;
            lastActive = now;
        }
        if (now - m_lastMemoryCheck > std::chrono::milliseconds(20)) {
            m_lastMemoryCheck = now;
            const double rss = m_child.statusMb("VmRSS:");
            maxRssMb = std::max(maxRssMb, rss);
            if (rss > m_options.memoryLimitMb) {
                m_child.kill();
                m_child.failure = "killed above " + std::to_string(int(m_options.memoryLimitMb)) + " MB";
                return false;
            }
        }
        return true;
    }

    // Waits until the CPU counter has not moved for the time given; false if
    // the program ended or the run's time is up first.
    // The program may also never go quiet (a caret blink that lays out a
    // whole long line): after the longest wait given it counts as busy.
    enum class Quiet { Yes, Busy, Over };
    Quiet waitQuiet(int quietMs, int longestMs = 1 << 30)
    {
        const auto from = Clock::now();
        while (timeLeft()) {
            if (!watch())
                return Quiet::Over;
            const auto now = Clock::now();
            if (now - lastActive >= std::chrono::milliseconds(quietMs))
                return Quiet::Yes;
            if (now - from >= std::chrono::milliseconds(longestMs))
                return Quiet::Busy;
        }
        return Quiet::Over;
    }

    // The time from sending the stroke to the window's first repaint after
    // it; nothing if there was none in time.
    std::optional<double> timeStroke(uint32_t sym, bool withControl = false)
    {
        const auto waitFrom = Clock::now();
        // Work below a clock tick leaves the counter as it was: give the last
        // stroke's work that long at least.
        lastActive = std::max(lastActive, waitFrom);
        const Quiet quiet = waitQuiet(50, 3000);
        if (quiet == Quiet::Over)
            return std::nullopt;
        if (quiet == Quiet::Busy)
            ++sentBusy;
        m_display.sync();
        m_display.damaged = false;
        m_display.stroke(sym, withControl);
        const auto sent = Clock::now();
        xcb_flush(m_display.c);
        unanswered = sent;
        while (!m_display.damaged && timeLeft()) {
            if (!watch())
                return std::nullopt;
        }
        if (!m_display.damaged)
            return std::nullopt;
        unanswered.reset();
        if (std::getenv("BENCH_EDITOR_TRACE"))
            std::fprintf(stderr, "  key %#x: %.2f ms (quiet wait %.0f ms)\n", sym, msBetween(sent, m_display.damagedAt),
                         msBetween(waitFrom, sent));
        return msBetween(sent, m_display.damagedAt);
    }

    void stroke(uint32_t sym, bool withControl = false)
    {
        m_display.stroke(sym, withControl);
        xcb_flush(m_display.c);
    }

    Clock::time_point lastActive;
    std::optional<Clock::time_point> unanswered;
    double maxRssMb = -1; // as sampled every 20 ms, for a program that dies
    int sentBusy = 0;     // strokes sent while it had not been quiet for 3 s

    double cpuMs() const { return m_ticks < 0 ? -1 : double(m_ticks) * 1000.0 / double(sysconf(_SC_CLK_TCK)); }

private:
    Display &m_display;
    const Options &m_options;
    Child &m_child;
    Clock::time_point m_deadline;
    Clock::time_point m_lastMemoryCheck;
    long long m_ticks = -1;
};

RunResult measure(Display &display, const Options &options, const Program &program, const Case &c,
                  const fs::path &file, const fs::path &home, const fs::path &cache, bool warmUp)
{
    RunResult result;
    display.sync();
    display.windows.clear();
    const std::string name = file.filename().string();

    Child child;
    const auto start = Clock::now();
    if (!child.start(program, file.string(), home, cache)) {
        result.failure = child.failure;
        return result;
    }
    Run run(display, options, child, start);
    run.lastActive = start;

    // Open: shown, then settled.
    std::optional<xcb_window_t> window;
    Clock::time_point shownAt;
    bool settled = false;
    while (run.timeLeft()) {
        if (!run.watch())
            break;
        const auto now = Clock::now();
        if (!window) {
            window = display.shownWith(name);
            if (window)
                shownAt = now;
            else if (now - run.lastActive > std::chrono::seconds(5) && !display.otherTitles().empty()) {
                child.failure = "no window with the file's name; shown: " + display.otherTitles();
                break;
            }
        }
        if (window && now - std::max(run.lastActive, shownAt) >= std::chrono::milliseconds(300)) {
            settled = true;
            break;
        }
    }
    if (window)
        result.shownMs = msBetween(start, shownAt);
    if (!settled) {
        if (child.failure.empty())
            result.failure = window ? "not settled in " + std::to_string(options.limitSeconds) + " s"
                                    : "timed out (" + std::to_string(options.limitSeconds) + " s)";
        else
            result.failure = child.failure;
        if (run.maxRssMb > 0)
            result.failure += " (at " + number(msBetween(start, Clock::now()) / 1000) + " s; resident memory seen: "
                              + number(run.maxRssMb) + " MB)";
        child.kill();
        return result;
    }
    result.settledMs = msBetween(start, std::max(run.lastActive, shownAt));
    result.cpuMs = run.cpuMs();
    result.peakAtOpenMb = child.statusMb("VmHWM:");
    result.size = display.size(*window);

    if (!warmUp && !c.openOnly && (options.typing || options.paging)) {
        display.focus(*window);
        display.watchDamage(*window);
        run.waitQuiet(300, 3000);
        if (display.focused() != *window)
            result.keyNote = result.pageNote = "(no focus)";

        int busyBefore = 0;
        const auto stopped = [&](std::string &note, size_t got, int wanted) {
            if (run.sentBusy > busyBefore)
                note += (note.empty() ? "" : "; ") + std::to_string(run.sentBusy - busyBefore)
                        + " sent while it was still busy (not quiet for 3 s)";
            busyBefore = run.sentBusy;
            if (int(got) >= wanted)
                return;
            note += note.empty() ? "" : "; ";
            note += (child.pid ? (run.timeLeft() ? "no repaint after " : "time limit after ")
                              : child.failure + " after ")
                   + std::to_string(got) + " strokes";
            if (child.pid && !run.timeLeft()) {
                note += run.unanswered
                            ? "; the next one unanswered for " + number(msBetween(*run.unanswered, Clock::now()) / 1000) + " s"
                            : "; still busy with the last one";
            }
        };
        if (options.paging && c.lines && child.pid) {
            run.stroke(keysym::home, true);
            for (int i = 0; i < options.pages; ++i) {
                const auto ms = run.timeStroke(keysym::pageDown);
                if (!ms)
                    break;
                result.pages.push_back(*ms);
            }
            stopped(result.pageNote, result.pages.size(), options.pages);
        }
        if (options.typing && (!child.pid || !run.timeLeft()))
            result.keyNote = child.pid ? "none typed: the time limit came first" : "none typed: " + child.failure;
        if (options.typing && child.pid && run.timeLeft()) {
            run.stroke(keysym::end, true);
            if (c.lines) {
                for (int i = 0; i < 3; ++i)
                    run.stroke(keysym::up);
            }
            for (int i = 0; i < options.keys; ++i) {
                const auto ms = run.timeStroke(keysym::letter);
                if (!ms)
                    break;
                result.keys.push_back(*ms);
            }
            stopped(result.keyNote, result.keys.size(), options.keys);
        }
        display.stopDamage();
    }
    if (child.pid)
        result.peakMb = child.statusMb("VmHWM:");
    else if (result.peakMb < 0)
        result.peakMb = result.peakAtOpenMb;
    child.kill();
    return result;
}

// ---------------------------------------------------------------- the table

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

std::string number(double v)
{
    char buffer[32];
    if (v < 0)
        return "-";
    if (v >= 100)
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
    else if (v >= 10)
        std::snprintf(buffer, sizeof buffer, "%.1f", v);
    else
        std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

void printTable(const Case &c, long long bytes, const std::vector<Program> &programs,
                const std::vector<std::vector<RunResult>> &results, const std::string &loadBefore,
                const Options &options)
{
    std::printf("\n== %s: %s, %lld bytes; %d runs each after a warm-up; load %s -> %s\n", c.name.c_str(),
                c.description.c_str(), bytes, options.runs, loadBefore.c_str(), loadAverage().c_str());
    const int width = 20;
    std::printf("%-34s", "");
    for (const Program &p : programs)
        std::printf("%*s", width, p.name.c_str());
    std::printf("\n");

    const auto row = [&](const char *label, const std::function<std::string(const std::vector<RunResult> &)> &cell) {
        std::printf("%-34s", label);
        for (const auto &runs : results)
            std::printf("%*s", width, cell(runs).c_str());
        std::printf("\n");
    };
    const auto opened = [](const std::vector<RunResult> &runs) {
        std::vector<RunResult> ok;
        for (const RunResult &r : runs) {
            if (r.failure.empty())
                ok.push_back(r);
        }
        return ok;
    };
    const auto each = [&](const std::vector<RunResult> &runs, double RunResult::*field) {
        std::vector<double> v;
        for (const RunResult &r : opened(runs))
            v.push_back(r.*field);
        return v;
    };
    const auto failureOr = [&](const std::vector<RunResult> &runs, const std::string &value) {
        if (opened(runs).empty() && !runs.empty())
            return std::string("failed *");
        return value;
    };

    row("window shows the file, ms", [&](const auto &runs) {
        std::vector<double> v;
        for (const RunResult &r : runs) {
            if (r.shownMs >= 0)
                v.push_back(r.shownMs);
        }
        return number(median(v));
    });
    row("open -> settled, ms", [&](const auto &runs) { return failureOr(runs, number(median(each(runs, &RunResult::settledMs)))); });
    row("  min - max", [&](const auto &runs) {
        const auto v = each(runs, &RunResult::settledMs);
        if (v.empty())
            return std::string("-");
        return number(*std::min_element(v.begin(), v.end())) + " - " + number(*std::max_element(v.begin(), v.end()));
    });
    row("  CPU time used by then, ms", [&](const auto &runs) { return number(median(each(runs, &RunResult::cpuMs))); });
    row("peak memory, MB", [&](const auto &runs) { return failureOr(runs, number(median(each(runs, &RunResult::peakMb)))); });
    row("  of which at open, MB", [&](const auto &runs) { return number(median(each(runs, &RunResult::peakAtOpenMb))); });
    if (!c.openOnly && options.typing) {
        const auto pooled = [&](const std::vector<RunResult> &runs) {
            std::vector<double> v;
            for (const RunResult &r : runs)
                v.insert(v.end(), r.keys.begin(), r.keys.end());
            return v;
        };
        row("key -> repaint median, ms", [&](const auto &runs) { return number(median(pooled(runs))); });
        row("key -> repaint p95, ms", [&](const auto &runs) { return number(percentile(pooled(runs), 0.95)); });
        row("  keys timed", [&](const auto &runs) { return std::to_string(pooled(runs).size()); });
    }
    if (c.lines && options.paging) {
        const auto pooled = [&](const std::vector<RunResult> &runs) {
            std::vector<double> v;
            for (const RunResult &r : runs)
                v.insert(v.end(), r.pages.begin(), r.pages.end());
            return v;
        };
        row("Page Down per screen median, ms", [&](const auto &runs) { return number(median(pooled(runs))); });
        row("Page Down per screen p95, ms", [&](const auto &runs) { return number(percentile(pooled(runs), 0.95)); });
        row("  pages timed", [&](const auto &runs) { return std::to_string(pooled(runs).size()); });
    }
    row("window size", [&](const auto &runs) {
        for (const RunResult &r : runs) {
            if (r.size.first)
                return std::to_string(r.size.first) + "x" + std::to_string(r.size.second);
        }
        return std::string("-");
    });
    for (size_t p = 0; p < programs.size(); ++p) {
        std::set<std::string> notes;
        for (const RunResult &r : results[p]) {
            for (const std::string &note : {r.failure, r.keyNote.empty() ? "" : "keys: " + r.keyNote,
                                            r.pageNote.empty() ? "" : "pages: " + r.pageNote}) {
                if (!note.empty())
                    notes.insert(note);
            }
        }
        for (const std::string &note : notes)
            std::printf("  * %s: %s\n", programs[p].name.c_str(), note.c_str());
    }
    std::fflush(stdout);
}

std::string siblingPath(const char *self, const std::string &relative)
{
    fs::path dir = fs::path(self).parent_path();
    if (dir.empty())
        dir = ".";
    return (dir / relative).string();
}

std::optional<std::string> inPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path candidate = fs::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    std::vector<Case> cases;
    std::vector<Program> programs;
    bool partsGiven = false;
    const std::vector<Case> known = allCases();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> double {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return std::atof(argv[++i]);
        };
        if (a == "-n")
            options.runs = std::max(1, int(value()));
        else if (a == "-t")
            options.limitSeconds = std::max(1, int(value()));
        else if (a == "--keys")
            options.keys = std::max(1, int(value()));
        else if (a == "--pages")
            options.pages = std::max(1, int(value()));
        else if (a == "--memory-limit")
            options.memoryLimitMb = std::max(64.0, value());
        else if (a == "--no-wm")
            options.noWm = true;
        else if (a == "open" || a == "keys" || a == "pagedown") {
            if (!partsGiven)
                options.typing = options.paging = false;
            partsGiven = true;
            options.typing = options.typing || a == "keys";
            options.paging = options.paging || a == "pagedown";
        } else if (const auto it = std::find_if(known.begin(), known.end(), [&](const Case &c) { return c.name == a; });
                   it != known.end())
            cases.push_back(*it);
        else if (a == "main")
            programs.push_back({"main", siblingPath(argv[0], "../bin/main")});
        else if (a == "plain")
            programs.push_back({"plain", siblingPath(argv[0], "bench_plain_texteditor")});
        else if (a == "featherpad") {
            if (!inPath("featherpad")) {
                std::fprintf(stderr, "featherpad is not installed (scripts/install-bench-peers.sh)\n");
                return 2;
            }
            programs.push_back({"featherpad", "featherpad"});
        } else if (a.find('/') != std::string::npos)
            programs.push_back({fs::path(a).filename().string(), a});
        else {
            std::fprintf(stderr, "unknown case, part or program: %s (see the top of bench/bench_editor.cpp)\n",
                         a.c_str());
            return 2;
        }
    }
    if (cases.empty())
        cases = known;
    if (programs.empty()) {
        programs = {{"main", siblingPath(argv[0], "../bin/main")},
                    {"plain", siblingPath(argv[0], "bench_plain_texteditor")}};
        if (inPath("featherpad"))
            programs.push_back({"featherpad", "featherpad"});
        else
            std::printf("featherpad is not installed: left out (scripts/install-bench-peers.sh)\n");
    }

    Display display;
    std::string error;
    if (!display.open(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    char folderTemplate[] = "/tmp/bench_editor.XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const fs::path folder(folderTemplate);
    const fs::path cache = folder / "cache";
    fs::create_directories(cache);

    Child windowManager;
    if (!options.noWm && !display.windowManagerRuns()) {
        if (const auto openbox = inPath("openbox")) {
            Program wm{"openbox", *openbox};
            windowManager.log = (folder / "openbox.log").string();
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, windowManager.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
            char *wmArgv[] = {wm.path.data(), nullptr};
            if (posix_spawn(&windowManager.pid, wm.path.c_str(), &actions, nullptr, wmArgv, environ) != 0)
                windowManager.pid = 0;
            posix_spawn_file_actions_destroy(&actions);
            const auto until = Clock::now() + std::chrono::seconds(5);
            while (!display.windowManagerRuns() && Clock::now() < until)
                display.pump(20);
        }
    }
    std::printf("window manager: %s; time limit %d s a run; memory limit %.0f MB; load %s\n",
                display.windowManagerRuns() ? (windowManager.pid ? "openbox, started for this run" : "already running")
                                            : "none (focus set by hand)",
                options.limitSeconds, options.memoryLimitMb, loadAverage().c_str());
    std::printf("keys: 'x' typed with the caret deep in the file (Ctrl+End, then Up x3 in files of lines;\n"
                "at the end of the line in one-line files); Page Down from the top (Ctrl+Home)\n");

    int launch = 0;
    for (const Case &c : cases) {
        const fs::path file = folder / ("quill-bench-" + c.name + ".html");
        if (std::FILE *out = std::fopen(file.c_str(), "wb")) {
            c.write(out);
            std::fclose(out);
        } else {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            continue;
        }
        const long long bytes = (long long)fs::file_size(file);
        const std::string loadBefore = loadAverage();
        std::vector<std::vector<RunResult>> results(programs.size());
        for (int round = 0; round <= options.runs; ++round) {
            for (size_t p = 0; p < programs.size(); ++p) {
                const fs::path home = folder / ("launch" + std::to_string(++launch));
                RunResult r = measure(display, options, programs[p], c, file, home, cache, round == 0);
                fs::remove_all(home);
                std::fprintf(stderr, "%s %s run %d: %s\n", c.name.c_str(), programs[p].name.c_str(), round,
                             r.failure.empty() ? (number(r.settledMs) + " ms, " + number(r.peakMb) + " MB").c_str()
                                               : r.failure.c_str());
                if (round > 0)
                    results[p].push_back(std::move(r));
            }
        }
        fs::remove(file);
        printTable(c, bytes, programs, results, loadBefore, options);
    }

    windowManager.kill();
    fs::remove_all(folder);
    return 0;
}
