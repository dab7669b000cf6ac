// The account refresh over one Radicale calendar, through the real client, store and item files:
// the first full sync of 5,000 and of 20,000 events, a refresh after one event changed, and a
// refresh with nothing changed. The events are what servers hold for real calendars: each carries
// the VTIMEZONE of its zone (Europe/Berlin or America/New_York), and some repeat, with an
// excluded date and a moved occurrence. Each case reports the client's CPU time (and the
// kernel's share of it), the server's CPU time apart, the time the server took to answer (from
// its log) and the wall time less that (what the client adds to the wait), the same over the
// calendar collection's own requests only (its listing and multigets, without discovery), the
// requests sent (counted in the server's log, so the client runs without its debug log, as users
// run it), and the peak resident size and SQLite's share of it. The 20,000-event sync also
// reports how much the peak resident size grew per event over the 5,000-event one.
// The first sync of 5,000 events is also run as the program runs it, on the account's refresh
// worker while this thread runs the event loop of the program's own message dispatcher: once with
// a window to notify, whose progress handler reads the month's rows as the month view does, and
// once without; the two alternate, twice, so that a busy machine weighs on both alike.
// File > Import of a file of zoned events into a new, empty calendar is measured against a plain
// loop of PUTs of the same events (one resource per event, as the import sends them) into
// another new calendar of the same server, the two alternating: "ratio" is the import's events
// per second over the loop's.
// Run it from its build folder (bench/): the server's configuration is found relative to the
// sources from there. The store, its item files and the server's files go under $TMPDIR (else
// /tmp), so the file system they are measured on can be chosen: creating the item files is much
// of the kernel's share, and its cost differs between file systems.
#include "foundation/ResultCodes.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <dirent.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "dav/http/RWebDAVConnection.h"
#include "platform/messages/MessageTargets.h"
#include "platform/messages/UiThreadLoop.h"
#include "platform/dns/SrvLookup.h"
#include "store/ROrvaneDataManager.h"
#include "sync/AppContext.h"
#include "sync/ROrvaneAccountManager.h"
#include "tests/dav/integration/IntegrationSupport.h"
#include "tests/dav/integration/ServerProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr char kRadicale[] = "/usr/bin/radicale";

// The calendars of the server: each user holds one calendar "bench" of this many events.
struct Holder {
    const char* user;
    int items;
};
constexpr Holder kSmall{"alice", 5000};
constexpr Holder kLarge{"bob", 20000};
// The user whose calendars the imports and the PUT loops fill, one new calendar for each run.
constexpr char kImporter[] = "carol";
constexpr int kImportedEvents = 100;

// The VTIMEZONE blocks as calendar programs write them into every resource that uses the zone.
constexpr char kBerlin[] =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nX-LIC-LOCATION:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nDTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
constexpr char kNewYork[] =
    "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\nX-LIC-LOCATION:America/New_York\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nDTSTART:19700308T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nDTSTART:19701101T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// "YYYYMMDDTHHMMSS" of the day `day` after 2022-01-01 at `hour`.
std::string LocalTime(int day, int hour) {
    using namespace std::chrono;
    const year_month_day date{sys_days{year{2022} / January / 1} + days{day}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d0000", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), hour);
    return text;
}

// Event `i` of a calendar spread over five years: every other one in New York, the rest in
// Berlin; every eighth repeats weekly ten times, with one occurrence excluded and one moved.
std::string ZonedEventText(int i) {
    const bool berlin = i % 2 == 0;
    const std::string zone = berlin ? "Europe/Berlin" : "America/New_York";
    const std::string uid = "bench-" + std::to_string(i);
    const int day = (i * 7) % (5 * 365);
    const int hour = 8 + i % 10;
    const bool repeats = i % 8 == 1 || i % 8 == 4;
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//BrenmoorTech//Orvane bench//EN\r\n";
    text += berlin ? kBerlin : kNewYork;
    const auto event = [&](bool exception) {
        text += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T090000Z\r\nCREATED:20211201T120000Z\r\n";
        text += "LAST-MODIFIED:20251115T080000Z\r\n";
        if (exception) {
            text += "RECURRENCE-ID;TZID=" + zone + ":" + LocalTime(day + 28, hour) + "\r\n";
            text += "DTSTART;TZID=" + zone + ":" + LocalTime(day + 28, hour + 1) + "\r\n";
            text += "DTEND;TZID=" + zone + ":" + LocalTime(day + 28, hour + 2) + "\r\nSEQUENCE:1\r\n";
        } else {
            text += "DTSTART;TZID=" + zone + ":" + LocalTime(day, hour) + "\r\n";
            text += "DTEND;TZID=" + zone + ":" + LocalTime(day, hour + 1) + "\r\n";
        }
        text += "SUMMARY:Meeting " + std::to_string(i) + (exception ? " (moved)" : "") + "\r\n";
        text += "LOCATION:Room " + std::to_string(i % 40) + "\r\n";
        text += "DESCRIPTION:Agenda for meeting " + std::to_string(i) +
                ": the figures of the quarter\\, the plans for the next one and what is left over.\r\n";
        if (repeats && !exception) {
            text += "RRULE:FREQ=WEEKLY;COUNT=10\r\n";
            text += "EXDATE;TZID=" + zone + ":" + LocalTime(day + 14, hour) + "\r\n";
        }
        text += "STATUS:CONFIRMED\r\nTRANSP:OPAQUE\r\nEND:VEVENT\r\n";
    };
    event(false);
    if (repeats) event(true);
    text += "END:VCALENDAR\r\n";
    return text;
}

// Lays out the server's store in `folder`: the users of kSmall and kLarge (password "secret"),
// each with one calendar "bench" of zoned events. Returns the config's path.
std::string SeedServer(const std::string& folder) {
    std::ofstream users(folder + "/users");
    for (const Holder& holder : {kSmall, kLarge}) {
        const fs::path calendar = fs::path(folder) / "collections" / "collection-root" / holder.user / "bench";
        fs::create_directories(calendar);
        std::ofstream(calendar / ".Radicale.props") << "{\"tag\": \"VCALENDAR\", \"D:displayname\": \"Bench\"}";
        for (int i = 0; i < holder.items; ++i) {
            std::ofstream(calendar / ("bench-" + std::to_string(i) + ".ics")) << ZonedEventText(i);
        }
        users << holder.user << ":secret\n";
    }
    fs::create_directories(fs::path(folder) / "collections" / "collection-root" / kImporter);
    users << kImporter << ":secret\n";
    users.close();
    return orvane::test::WriteRadicaleConfig(folder);
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The kernel's share of CPU seconds (file creation, flushes, sockets).
double SystemCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// CPU seconds of this process's children (the server), read from /proc.
double ChildrenCpuSeconds() {
    double total = 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        long ppid = 0;
        fields >> state >> ppid;
        if (ppid != getpid()) continue;
        std::string skip;
        for (int i = 0; i < 9; ++i) fields >> skip;
        unsigned long utime = 0, stime = 0;
        fields >> utime >> stime;
        total += static_cast<double>(utime + stime) / static_cast<double>(ticks);
    }
    closedir(proc);
    return total;
}

// What the server logged from `offset` on: the requests (its lines "<VERB> request for ...") and
// the seconds it took to answer them (its lines "... response status for ... in <s> seconds").
struct ServerLog {
    int requests = 0;
    double seconds = 0;
    double calendarSeconds = 0;  // of the answers for `calendarPath` and what lies below it
};

ServerLog ReadServerLog(const fs::path& log, std::streamoff offset, const std::string& calendarPath) {
    std::ifstream in(log, std::ios::binary);
    in.seekg(offset);
    ServerLog read;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("PROPFIND request for") != std::string::npos || line.find("REPORT request for") != std::string::npos) {
            ++read.requests;
        }
        const std::size_t status = line.find(" response status for ");
        const std::size_t in = line.rfind(" in ");
        if (status != std::string::npos && in != std::string::npos && in > status) {
            const double seconds = std::strtod(line.c_str() + in + 4, nullptr);
            read.seconds += seconds;
            if (line.compare(status + 21, calendarPath.size() + 1, "'" + calendarPath) == 0) {
                read.calendarSeconds += seconds;
            }
        }
    }
    return read;
}

std::streamoff LogSize(const fs::path& log) {
    std::error_code failed;
    const auto size = fs::file_size(log, failed);
    return failed ? 0 : static_cast<std::streamoff>(size);
}

struct World {
    fs::path root;
    std::unique_ptr<orvane::test::ServerProcess> server;
    RRef<ROrvaneDataManager> store;
    RRef<ROrvaneAccountManager> manager;
    RRef<ROrvaneAccount> account;
    std::string error;

    World() {
        const char* parent = std::getenv("TMPDIR");
        std::string pattern = std::string(parent != nullptr && *parent != '\0' ? parent : "/tmp") +
                              "/orvane-sync-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            error = "no folder could be made at " + pattern;
            return;
        }
        root = pattern;
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config-home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data-home").c_str(), 1);
        fs::create_directories(root / "config-home");
        platform::dns::SetSrvResolver([](const std::string&, platform::dns::SrvRecord&) -> DWORD {
            return platform::dns::DNS_ERROR_RCODE_NAME_ERROR;
        });
        server = std::make_unique<orvane::test::ServerProcess>();
        error = server->Start({kRadicale, "-C", SeedServer(root.string())}, Log().string(), std::chrono::seconds(60));
    }
    // Radicale reads and caches every file at its first listing of a calendar, which on a busy
    // machine takes longer than the client waits for a silent server; that is the server's own
    // start-up cost, paid before anything is measured (and only for the calendars measured).
    void Warm(const Holder& holder) {
        if (!error.empty() || !warmed.insert(holder.user).second) return;
        const std::string warm = std::string("curl -s -o /dev/null -m 600 -u ") + holder.user +
                                 ":secret -X PROPFIND -H 'Depth: 1' http://127.0.0.1:" +
                                 std::to_string(server->Port()) + "/" + holder.user + "/bench/";
        if (std::system(warm.c_str()) != 0) error = "the warm-up listing failed";
    }
    ~World() {
        Close();
        server.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path Log() const { return root / "server.log"; }
    // A fresh store with the account of the user.
    void Open(const char* user) {
        Close();
        const fs::path data = root / ("data-" + std::to_string(++opened));
        store = MakeRef<ROrvaneDataManager>();
        store->Open(CStringW::FromUtf8(data.string()));
        manager = MakeRef<ROrvaneAccountManager>();
        manager->Init(store.get());
        account = manager->CreateAccount("Bench", user, "secret");
        account->SetAddress(("http://127.0.0.1:" + std::to_string(server->Port()) + "/").c_str());
    }
    void Close() {
        account.reset();
        // A refresh worker that ended is joined here.
        if (manager) static_cast<void>(manager->StopAll(std::chrono::seconds(60)));
        if (manager) manager->ReleaseAll();
        manager.reset();
        store.reset();
    }
    // One refresh as the worker runs it, on this thread.
    RResult Refresh(bool full) {
        RRef<RCalDAVAccount> calDAV = account->GetCalDAVAccount();
        RWebDAVConnection* connection = nullptr;
        calDAV->GetConnection(&connection);
        const AccountRecord record = account->GetRecord();
        if (connection == nullptr) calDAV->ConnectByUrl(record.username, record.password, record.address);
        calDAV->SetCredentials(record.username, record.password);
        RResult result = calDAV->Refresh(full);
        if (result == 0) result = account->PerformRefresh(full);
        return result;
    }
    // A new, empty calendar of the importing user, made in the server's store; its path.
    std::string NewImporterCalendar(const std::string& name) {
        const fs::path calendar = root / "collections" / "collection-root" / kImporter / name;
        fs::create_directories(calendar);
        std::ofstream(calendar / ".Radicale.props") << "{\"tag\": \"VCALENDAR\", \"D:displayname\": \"" << name << "\"}";
        return std::string("/") + kImporter + "/" + name + "/";
    }
    // One refresh as the program runs it: on the account's refresh worker, with this thread
    // running the event loop of the message dispatcher until the refresh has ended there.
    RResult RefreshOnWorker(platform::messages::TargetId target) {
        if (account->StartRefresh(target) != 0) return R_E_INVALID_ARGUMENT;
        while (account->IsRefreshing()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return account->GetLastResult();
    }
    int opened = 0;
    std::set<std::string> warmed;
};

// This thread as the program's user-interface thread: the application and the dispatcher's loop,
// made at first use and kept for the program's life.
void BindUserInterfaceThread() {
    static int argc = 1;
    static char name[] = "sync_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    static platform::messages::UiThreadLoop* const loop = new platform::messages::UiThreadLoop();
    static_cast<void>(app);
    static_cast<void>(loop);
}

// A window's stand-in: at each progress message it reads the rows of a month, as the month view
// redraws from the store.
class MonthWindow {
public:
    explicit MonthWindow(World& world)
        : id_(platform::messages::RegisterTarget(
              [&world](platform::messages::AppMessage message, std::uint64_t, std::int64_t) {
                  if (message != platform::messages::WM_APP_SYNC_PROGRESS) return;
                  RDateTime from;
                  from.Parse("2022-02-28");
                  RDateTime to;
                  to.Parse("2022-04-11");
                  SharedItemList rows;
                  static_cast<void>(world.store->GetSharedItemsInDateRange(world.account->GetGuid(), from, to, &rows,
                                                                           ItemTexts::ForDrawing));  // a redraw's read
              })) {}
    ~MonthWindow() { platform::messages::UnregisterTarget(id_); }
    MonthWindow(const MonthWindow&) = delete;
    MonthWindow& operator=(const MonthWindow&) = delete;
    platform::messages::TargetId Id() const { return id_; }

private:
    platform::messages::TargetId id_;
};

World& TheWorld() {
    // Never destroyed (its store objects are not torn down at exit), but its server is stopped and
    // its folder removed when the program ends: a server left running would outlive every run.
    static World* world = [] {
        World* made = new World();
        std::atexit([] {
            TheWorld().server.reset();
            std::error_code ignored;
            fs::remove_all(TheWorld().root, ignored);
        });
        return made;
    }();
    return *world;
}

bool Ready(benchmark::State& state, const Holder& holder) {
    World& world = TheWorld();
    world.Warm(holder);
    if (!orvane::test::ServerAvailable(kRadicale)) {
        state.SkipWithError("radicale is not available");
        return false;
    }
    if (!world.error.empty()) {
        state.SkipWithError(("the server did not start: " + world.error).c_str());
        return false;
    }
    return true;
}

// The path of a holder's calendar.
std::string BenchPath(const Holder& holder) { return std::string("/") + holder.user + "/bench/"; }

// Runs one measured refresh (or import) that works on the calendar at `calendarPath`, and
// reports its costs.
void Measure(benchmark::State& state, const std::function<RResult()>& refresh, const std::string& calendarPath,
             int downloads) {
    World& world = TheWorld();
    double cpu = 0, systemCpu = 0, serverCpu = 0, serverWall = 0, calendarServerWall = 0, wall = 0;
    int requests = 0;
    for (auto _ : state) {
        const std::streamoff logStart = LogSize(world.Log());
        // Read before the client's own clock starts: reading every process's /proc entry is
        // the benchmark's cost, not the client's.
        const double serverBefore = ChildrenCpuSeconds();
        sqlite3_memory_highwater(1);
        const double cpuBefore = CpuSeconds();
        const double systemBefore = SystemCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const RResult result = refresh();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += CpuSeconds() - cpuBefore;
        systemCpu += SystemCpuSeconds() - systemBefore;
        serverCpu += ChildrenCpuSeconds() - serverBefore;
        const ServerLog logged = ReadServerLog(world.Log(), logStart, calendarPath);
        requests += logged.requests;
        serverWall += logged.seconds;
        calendarServerWall += logged.calendarSeconds;
        if (result != 0) state.SkipWithError(("the refresh failed: " + std::to_string(result)).c_str());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["client_cpu_s"] = cpu / n;
    state.counters["client_system_cpu_s"] = systemCpu / n;
    state.counters["server_cpu_s"] = serverCpu / n;
    state.counters["wall_s"] = wall / n;
    state.counters["server_s"] = serverWall / n;
    state.counters["wall_minus_server_s"] = (wall - serverWall) / n;
    state.counters["calendar_server_s"] = calendarServerWall / n;
    state.counters["wall_minus_calendar_server_s"] = (wall - calendarServerWall) / n;
    state.counters["requests"] = requests / n;
    state.counters["peak_rss_kb"] = static_cast<double>(PeakRssKb());
    // SQLite's own share of it (its page cache mostly), at its highest during the last refresh.
    state.counters["sqlite_peak_kb"] = static_cast<double>(sqlite3_memory_highwater(0)) / 1024.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * downloads);
}

// The peak resident size after the 5,000-event first sync, for the growth to the 20,000 one.
long g_peakAfterSmallKb = 0;

void FirstFullSync(benchmark::State& state, const Holder& holder) {
    if (!Ready(state, holder)) return;
    World& world = TheWorld();
    Measure(state, [&] {
        world.Open(holder.user);
        return world.Refresh(true);
    }, BenchPath(holder), holder.items);
}

void BM_FirstFullSync5000(benchmark::State& state) {
    FirstFullSync(state, kSmall);
    g_peakAfterSmallKb = PeakRssKb();
}

void BM_FirstFullSync20000(benchmark::State& state) {
    FirstFullSync(state, kLarge);
    if (g_peakAfterSmallKb > 0) {
        state.counters["peak_rss_growth_b_per_event"] =
            static_cast<double>(PeakRssKb() - g_peakAfterSmallKb) * 1024.0 / (kLarge.items - kSmall.items);
    }
}

// The 5,000-event first sync on the refresh worker, with a window to notify or without one.
void BM_FirstFullSyncOnWorker(benchmark::State& state, bool window) {
    if (!Ready(state, kSmall)) return;
    BindUserInterfaceThread();
    World& world = TheWorld();
    Measure(state, [&] {
        world.Open(kSmall.user);
        if (!window) return world.RefreshOnWorker(platform::messages::kNoTarget);
        MonthWindow shown(world);
        return world.RefreshOnWorker(shown.Id());
    }, BenchPath(kSmall), kSmall.items);
}

// The text of event `i` as a resource of its own, with a UID of the run.
std::string ImportedEventText(int i, const std::string& run) {
    std::string text = ZonedEventText(i);
    for (std::size_t at = text.find("UID:bench-"); at != std::string::npos; at = text.find("UID:bench-", at + 1)) {
        text.replace(at, 4, "UID:" + run + "-");
    }
    return text;
}

// The events of a run as one file: each zone once, then every event.
std::string ImportFileText(const std::string& run) {
    std::string text = std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//BrenmoorTech//Orvane bench//EN\r\n") +
                       kBerlin + kNewYork;
    for (int i = 0; i < kImportedEvents; ++i) {
        const std::string event = ImportedEventText(i, run);
        const std::size_t begin = event.find("BEGIN:VEVENT");
        text += event.substr(begin, event.rfind("END:VCALENDAR") - begin);
    }
    return text + "END:VCALENDAR\r\n";
}

int g_importRuns = 0;
// The wall time of the last PUT loop, for the ratio of the import that follows it.
double g_putLoopSeconds = 0;

// File > Import of kImportedEvents events into a new calendar, as the program does it.
void BM_ImportIntoNewCalendar(benchmark::State& state) {
    if (!Ready(state, kSmall)) return;
    World& world = TheWorld();
    const std::string run = "import-" + std::to_string(++g_importRuns);
    const std::string path = world.NewImporterCalendar(run);
    world.Open(kImporter);
    if (world.Refresh(true) != 0) {
        state.SkipWithError("the importing account did not refresh");
        return;
    }
    RRef<ROrvaneCalendar> calendar;
    for (const RRef<ROrvaneCalendar>& listed : world.account->Calendars()) {
        if (listed->GetServerPath() == path.c_str()) calendar = listed;
    }
    if (!calendar) {
        state.SkipWithError("the new calendar was not listed");
        return;
    }
    const fs::path file = world.root / (run + ".ics");
    std::ofstream(file, std::ios::binary) << ImportFileText(run);
    Measure(state, [&] { return calendar->ImportIcsFile(CStringW::FromUtf8(file.string())); }, path,
            kImportedEvents);
    if (g_putLoopSeconds > 0 && state.counters["wall_s"] > 0) {
        state.counters["ratio_to_put_loop"] = g_putLoopSeconds / state.counters["wall_s"];
    }
}

// The same events sent by a plain loop of PUTs, each creating its resource, over one connection.
void BM_PutLoopIntoNewCalendar(benchmark::State& state) {
    if (!Ready(state, kSmall)) return;
    World& world = TheWorld();
    const std::string run = "put-" + std::to_string(++g_importRuns);
    const std::string path = world.NewImporterCalendar(run);
    std::vector<std::string> texts;
    for (int i = 0; i < kImportedEvents; ++i) texts.push_back(ImportedEventText(i, run));
    Measure(state, [&] {
        auto connection = MakeRef<RWebDAVConnection>();
        connection->Initialize("127.0.0.1", world.server->Port(), false, kImporter, "secret");
        connection->SetPath(path.c_str());
        for (int i = 0; i < kImportedEvents; ++i) {
            const std::string name = run + "-" + std::to_string(i) + ".ics";
            const RResult put = connection->Put("Content-Type: text/calendar\nIf-None-Match: *\n", texts[static_cast<std::size_t>(i)].c_str(), name.c_str());
            if (!RSucceeded(put)) return put;
        }
        return RResult{0};
    }, path, kImportedEvents);
    g_putLoopSeconds = state.counters["wall_s"];
}

void BM_RefreshWithOneChangedItem(benchmark::State& state) {
    if (!Ready(state, kSmall)) return;
    World& world = TheWorld();
    world.Open(kSmall.user);
    static_cast<void>(world.Refresh(true));  // the state the measured refreshes start from
    int round = 0;
    Measure(state, [&] {
        state.PauseTiming();
        auto connection = MakeRef<RWebDAVConnection>();
        connection->Initialize("127.0.0.1", world.server->Port(), false, kSmall.user, "secret");
        connection->SetPath((std::string("/") + kSmall.user + "/bench/").c_str());
        const std::string text = orvane::test::EventText("bench-7", "Changed " + std::to_string(++round));
        connection->Put("Content-Type: text/calendar", text.c_str(), "bench-7.ics");
        state.ResumeTiming();
        return world.Refresh(false);
    }, BenchPath(kSmall), 1);
}

void BM_RefreshWithNothingChanged(benchmark::State& state) {
    if (!Ready(state, kSmall)) return;
    World& world = TheWorld();
    world.Open(kSmall.user);
    static_cast<void>(world.Refresh(true));
    static_cast<void>(world.Refresh(false));
    Measure(state, [&] { return world.Refresh(false); }, BenchPath(kSmall), 0);
}

}  // namespace

BENCHMARK(BM_FirstFullSync5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstFullSync20000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstFullSyncOnWorker, without_window, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstFullSyncOnWorker, with_window, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstFullSyncOnWorker, without_window, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstFullSyncOnWorker, with_window, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PutLoopIntoNewCalendar)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportIntoNewCalendar)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PutLoopIntoNewCalendar)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportIntoNewCalendar)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefreshWithOneChangedItem)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefreshWithNothingChanged)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
