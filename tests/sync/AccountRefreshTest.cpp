// An account's refresh against a scripted CalDAV server of the tests' own, for the answers real
// servers seldom give on cue: failing or missing discovery, guessed calendar homes, and homes
// whose listings hold more than calendars.
#include "tests/sync/SyncTestSupport.h"

#include <algorithm>
#include <mutex>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sync/ROrvaneAccount.h"
#include "tests/platform/http/LoopbackPeer.h"

using namespace orvane::test;

namespace {

// One DAV response element with a single 200 propstat. props is pasted in as raw XML, so callers
// pass elements that are already formed.
std::string Response(const std::string& href, const std::string& props) {
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props +
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

// Wraps the responses in a 207 body that declares the D, C, CS and A prefixes used by every props
// piece in this file.
PeerReply Multistatus(const std::string& responses) {
    return HttpReply(207, "Multi-Status",
                     "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\" "
                     "xmlns:CS=\"http://calendarserver.org/ns/\" xmlns:A=\"http://apple.com/ns/ical/\">" +
                         responses + "</D:multistatus>",
                     "Content-Type: application/xml; charset=utf-8\r\n");
}

// A plain collection with no calendar mark, used for the root's and the home's own entries.
const char kCollection[] = "<D:resourcetype><D:collection/></D:resourcetype>";

// The resourcetype carries both collection and C:calendar, and the component set names only
// VEVENT, which is what makes an entry an event calendar.
std::string CalendarProps(const std::string& name) {
    return "<D:displayname>" + name +
           "</D:displayname><D:resourcetype><D:collection/><C:calendar/></D:resourcetype>"
           "<C:supported-calendar-component-set><C:comp name=\"VEVENT\"/></C:supported-calendar-component-set>";
}

// One VEVENT whose UID and SUMMARY are both uid, at fixed times.
std::string Event(const std::string& uid) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240102T100000Z\r\nDTEND:20240102T110000Z\r\nSUMMARY:" + uid +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A CalDAV server for user alice: principal and calendar home at /alice/. Each calendar holds
// one event, a resource named after the last segment of its path. `home` gives the home's listing; the
// server's root names no home, as a principal-less collection does not.
class ScriptedServer {
public:
    using Handler = std::function<PeerReply(const PeerRequest&)>;

    // The handler copies fault_ under the lock and calls it outside it, so a test can swap faults
    // while the peer answers. A reply with no bytes and no close falls through to the scripted
    // answer.
    ScriptedServer()
        : peer_([this](const PeerRequest& r) {
              Handler fault;
              {
                  std::lock_guard<std::mutex> lock(mutex_);
                  fault = fault_;
              }
              if (fault) {
                  PeerReply reply = fault(r);
                  if (!reply.bytes.empty() || reply.close) return reply;
              }
              return Answer(r);
          }) {}

    // The loopback peer's address with a trailing slash, given to accounts as the server address.
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(peer_.Port()) + "/"; }
    // Answers the requests that `fault` gives a reply for (no bytes and no close: as usual).
    void Fault(Handler fault) {
        std::lock_guard<std::mutex> lock(mutex_);
        fault_ = std::move(fault);
    }
    // Replaces the entries listed under /alice/ after the home's own entry. They are read on each
    // listing, so a change shows on the next refresh.
    void Home(std::vector<std::string> calendars) {
        std::lock_guard<std::mutex> lock(mutex_);
        calendars_ = std::move(calendars);
    }
    // Properties the principal gives besides its home and URL.
    void PrincipalProps(std::string props) {
        std::lock_guard<std::mutex> lock(mutex_);
        principalProps_ = std::move(props);
    }

    // Any request whose body mentions current-user-principal counts as discovery, whatever its
    // target.
    static bool IsDiscovery(const PeerRequest& r) { return r.body.find("current-user-principal") != std::string::npos; }

private:
    PeerReply Answer(const PeerRequest& r) {
        const std::string depth = r.Header("Depth");
        if (r.method == "PROPFIND" && IsDiscovery(r)) {
            // Only the well-known name answers discovery, pointing at /alice/. Discovery anywhere
            // else, the root included, gets 404.
            if (r.target == "/.well-known/caldav") {
                return Multistatus(Response(r.target, "<D:current-user-principal><D:href>/alice/</D:href></D:current-user-principal>"));
            }
            return HttpReply(404, "Not Found");
        }
        // At depth 0 the root is only a collection. Deeper, it also lists /alice/ as a plain
        // collection, with no home set anywhere in it.
        if (r.method == "PROPFIND" && r.target == "/") {
            if (depth == "0") return Multistatus(Response("/", kCollection));
            return Multistatus(Response("/", kCollection) + Response("/alice/", kCollection));
        }
        std::vector<std::string> calendars;
        std::string principalProps;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calendars = calendars_;
            principalProps = principalProps_;
        }
        // At depth 0 the principal gives /alice/ as both its home and its URL, plus any extra
        // properties. Deeper, it lists the home's entries.
        if (r.method == "PROPFIND" && r.target == "/alice/") {
            if (depth == "0") {
                return Multistatus(Response("/alice/", "<C:calendar-home-set><D:href>/alice/</D:href></C:calendar-home-set>"
                                                       "<D:principal-URL><D:href>/alice/</D:href></D:principal-URL>" +
                                                           principalProps));
            }
            std::string listing = Response("/alice/", kCollection);
            for (const std::string& entry : calendars) listing += entry;
            return Multistatus(listing);
        }
        // Every other target is answered as a calendar named by its last segment, for example
        // "work" for "/alice/work/".
        const std::string name = Segment(r.target);
        // A depth-0 PROPFIND on a calendar always gives ctag 1, so a later refresh sees no change.
        if (r.method == "PROPFIND" && depth == "0") {
            return Multistatus(Response(r.target, "<CS:getctag>1</CS:getctag>"));
        }
        // The listing holds the collection and one resource target + name + ".ics" with etag "1",
        // for example "/alice/work/work.ics".
        if (r.method == "PROPFIND") {
            return Multistatus(Response(r.target, "<D:getcontenttype>httpd/unix-directory</D:getcontenttype>") +
                               Response(r.target + name + ".ics",
                                        "<D:getetag>\"1\"</D:getetag><D:getcontenttype>text/calendar</D:getcontenttype>"));
        }
        // The same resource with its data. The event's UID comes from the whole path, so
        // "/alice/work/" and "/shared/bob/work/" give "alice-work" and "shared-bob-work".
        if (r.method == "REPORT") {
            return Multistatus(Response(r.target + name + ".ics", "<D:getetag>\"1\"</D:getetag><C:calendar-data>" +
                                                                      Event(Uid(r.target)) + "</C:calendar-data>"));
        }
        // Any other method, such as a PUT or DELETE, is refused with 404.
        return HttpReply(404, "Not Found");
    }

    // "a-work" for "/a/work/".
    static std::string Uid(std::string path) {
        // Slashes are dropped and a single dash joins segments. An empty uid skips the leading
        // slash, and trailing dashes are trimmed: "/a/work/" gives "a", "a-", "a-work", "a-work-",
        // then "a-work".
        std::string uid;
        for (char c : path) {
            if (c != '/') uid += c;
            else if (!uid.empty() && uid.back() != '-') uid += '-';
        }
        while (!uid.empty() && uid.back() == '-') uid.pop_back();
        return uid;
    }

    // "work" for "/a/work/".
    static std::string Segment(std::string path) {
        while (!path.empty() && path.back() == '/') path.pop_back();
        // With no slash left, rfind gives npos, and npos + 1 wraps to 0, so the whole path is
        // returned.
        return path.substr(path.rfind('/') + 1);
    }

    // Guards fault_, calendars_ and principalProps_, which both the test thread and the peer's
    // handler touch.
    std::mutex mutex_;
    Handler fault_;
    // By default the home lists one calendar, /alice/work/ named "Work".
    std::vector<std::string> calendars_{Response("/alice/work/", CalendarProps("Work"))};
    std::string principalProps_;
    // Declared last, so it is constructed after the members its handler reads, and destroyed
    // before them.
    LoopbackPeer peer_;
};

class AccountRefresh : public SyncStoreFixture {
protected:
    // EXPECT rather than ASSERT, so a failed creation returns an empty reference that callers
    // check with ASSERT_TRUE.
    RRef<ROrvaneAccount> NewAccount() {
        RRef<ROrvaneAccount> account = world.manager->CreateAccount("Scripted", "alice", "secret");
        EXPECT_TRUE(account);
        if (account) account->SetAddress(server.Root().c_str());
        return account;
    }
    // The stored calendars of the account by path, with their number of items.
    std::vector<std::pair<std::string, std::size_t>> Stored(ROrvaneAccount& account) {
        // Walks the account's calendar rows by index. Rows that fail to load or are not event
        // calendars are skipped. The order is the store's, which is why one test sorts the result.
        std::vector<std::pair<std::string, std::size_t>> out;
        const CStringA guid = account.GetGuid();
        for (int i = 0; i < world.store->GetCalendarCount(guid); ++i) {
            CalendarRecord row;
            if (world.store->GetCalendar(guid, i, &row) != R_OK || !world.store->IsEventCalendar(row)) continue;
            std::vector<CalendarItemRecord> items;
            EXPECT_EQ(R_OK, world.store->GetCalendarItems(row.guid, guid, &items));
            out.emplace_back(row.pathURI.Str(), items.size());
        }
        return out;
    }

    ScriptedServer server;
};

}  // namespace

// The first refresh stores /alice/work/ with its one event, and the full refresh is then no longer
// pending.
TEST_F(AccountRefresh, AFailedOrInconclusiveDiscoveryKeepsEveryCalendarAndTheFullRefreshStaysDue) {
    RRef<ROrvaneAccount> account = NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    const std::vector<std::pair<std::string, std::size_t>> synced{{"/alice/work/", 1}};
    ASSERT_EQ(Stored(*account), synced);
    EXPECT_FALSE(account->IsFullRefreshPending());

    // The program starts again with the account's address at the server's root, as typed.
    account->SetAddress(server.Root().c_str());
    const CStringA guid = account->GetGuid();
    // Dropping the account and reloading the manager makes the account come back from the store,
    // as after a restart.
    account.reset();
    world.ReloadManager();
    account = world.manager->FindAccountByGuid(guid);
    ASSERT_TRUE(account);

    // The well-known names fail with server errors and the root's discovery answer too.
    server.Fault([](const PeerRequest& r) {
        // Non-discovery requests get an empty reply, so the scripted answers still serve them.
        if (!ScriptedServer::IsDiscovery(r)) return PeerReply{};
        if (r.target.rfind("/.well-known/caldav", 0) == 0) return HttpReply(500, "Internal Server Error");
        if (r.target == "/") return HttpReply(503, "Service Unavailable");
        return PeerReply{};
    });
    // The refresh returns the HTTP status of the last failing discovery answer, here the root's
    // 503.
    EXPECT_EQ(503, RefreshAndWait(*account, 0));
    EXPECT_EQ(Stored(*account), synced);
    EXPECT_TRUE(account->IsFullRefreshPending());

    // The server cannot be reached at all.
    server.Fault([](const PeerRequest&) { return PeerReply{"", true}; });
    EXPECT_TRUE(IsTransportFailure(RefreshAndWait(*account, 0)));
    EXPECT_EQ(Stored(*account), synced);
    EXPECT_TRUE(account->IsFullRefreshPending());

    // A server without the well-known service: the home is guessed, and its listing of the
    // server's root shows no calendar of the user's.
    server.Fault([](const PeerRequest& r) {
        return ScriptedServer::IsDiscovery(r) ? HttpReply(404, "Not Found") : PeerReply{};
    });
    EXPECT_EQ(R_OK, RefreshAndWait(*account, 0));
    EXPECT_EQ(Stored(*account), synced);
}

TEST_F(AccountRefresh, APrincipalAnsweringABlankMultistatusFailsTheRefreshAndAddsNoCalendar) {
    RRef<ROrvaneAccount> account = NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    const std::vector<std::pair<std::string, std::size_t>> synced{{"/alice/work/", 1}};
    ASSERT_EQ(Stored(*account), synced);
    const CStringA guid = account->GetGuid();
    const int rows = world.store->GetCalendarCount(guid);

    // The program starts again; the principal now answers its properties with an empty 207,
    // wherever discovery leads.
    account.reset();
    world.ReloadManager();
    account = world.manager->FindAccountByGuid(guid);
    ASSERT_TRUE(account);
    server.Fault([](const PeerRequest& r) {
        // Matching on the request body rather than its target gives the blank 207 to whichever URL
        // discovery reaches.
        const bool principalProperties = r.method == "PROPFIND" && r.body.find("calendar-home-set") != std::string::npos;
        return principalProperties ? HttpReply(207, "Multi-Status") : PeerReply{};
    });
    EXPECT_EQ(R_E_BAD_FORMAT, RefreshAndWait(*account, 0));
    // Comparing the raw row count, not only Stored, shows that no row of any kind was added.
    EXPECT_EQ(world.store->GetCalendarCount(guid), rows);
    EXPECT_EQ(Stored(*account), synced);
    EXPECT_TRUE(account->IsFullRefreshPending());
}

TEST_F(AccountRefresh, CalendarsWhosePathsEndInTheSameNameKeepTheirRowsApart) {
    // Both paths end in "work", and the scripted server gives their events different UIDs.
    server.Home({Response("/alice/work/", CalendarProps("Work")), Response("/shared/bob/work/", CalendarProps("Bob's work"))});
    RRef<ROrvaneAccount> account = NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    const auto guids = [&] {
        std::map<std::string, std::string> byPath;
        for (const RRef<ROrvaneCalendar>& calendar : account->Calendars()) {
            const CalendarRecord row = calendar->GetRecord();
            if (world.store->IsEventCalendar(row)) byPath[row.pathURI.Str()] = row.guid.Str();
        }
        return byPath;
    };
    const std::map<std::string, std::string> first = guids();
    ASSERT_EQ(first.size(), 2u);
    // The calendar under the user's own home takes its last segment as its guid. The other must
    // get some other guid, so the rows stay apart.
    EXPECT_EQ(first.at("/alice/work/"), "work");
    EXPECT_NE(first.at("/shared/bob/work/"), "work");
    const std::vector<std::pair<std::string, std::size_t>> each{{"/alice/work/", 1}, {"/shared/bob/work/", 1}};
    std::vector<std::pair<std::string, std::size_t>> stored = Stored(*account);
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, each);

    // Both keep their guids from one refresh to the next.
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    EXPECT_EQ(guids(), first);
}

TEST_F(AccountRefresh, OnlyCalDavCalendarsAreCalendarsAndEachIsOfferedWhateverItsOrder) {
    // A server that keeps the calendar-proxy groups in the home; no collection has an order.
    const auto proxy = [](const std::string& kind) {
        // Proxy groups carry CS:calendar-proxy-read or -write but no C:calendar mark, so they must
        // not be offered.
        return Response("/alice/calendar-proxy-" + kind + "/",
                        "<D:resourcetype><D:collection/><CS:calendar-proxy-" + kind + "/></D:resourcetype>");
    };
    server.Home({Response("/alice/work/", CalendarProps("Work")), proxy("read"), proxy("write"),
                 Response("/alice/home/", CalendarProps("Home"))});
    RRef<ROrvaneAccount> account = NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));

    // Collected as a set, since no calendar-order fixes the order the account offers them in.
    std::set<std::string> offered;
    for (const auto& [name, guid] : account->FillCalendarComboBox(false)) offered.insert(guid.Str());
    EXPECT_EQ(offered, (std::set<std::string>{"home", "work"}));
    RRef<ROrvaneCalendar> chosen = account->GetDefaultCalendar();
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(offered.count(chosen->GetGuid().Str()) == 1) << chosen->GetGuid().Str();
}

TEST_F(AccountRefresh, TheSchedulingInboxAndOutboxAreNoCalendarsToWriteInto) {
    // A server that keeps them in the home as plain calendar collections; only the principal
    // says what they are.
    server.PrincipalProps("<C:schedule-inbox-URL><D:href>/alice/.in/</D:href></C:schedule-inbox-URL>"
                          "<C:schedule-outbox-URL><D:href>http://127.0.0.1/alice/.out</D:href></C:schedule-outbox-URL>");
    server.Home({Response("/alice/calendar/", CalendarProps("Personal")), Response("/alice/.in/", CalendarProps("Inbox")),
                 Response("/alice/.out/", CalendarProps("Outbox"))});
    RRef<ROrvaneAccount> account = NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));

    std::vector<std::string> offered;
    for (const auto& [name, guid] : account->FillCalendarComboBox(true)) offered.push_back(guid.Str());
    EXPECT_EQ(offered, std::vector<std::string>{"calendar"});
    RRef<ROrvaneCalendar> chosen = account->GetDefaultCalendar();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->GetGuid().Str(), "calendar");
}

TEST_F(AccountRefresh, NewEventsGoToTheServersDefaultElseToACalendarOfTheUsersOwn) {
    // Each calendar's display name is its path, followed by a calendar-order and any extra
    // properties.
    const auto calendar = [](const std::string& path, const std::string& order, const std::string& extra) {
        return Response(path, CalendarProps(path) + "<A:calendar-order>" + order + "</A:calendar-order>" + extra);
    };
    const std::string ownedByBob = "<D:owner><D:href>http://127.0.0.1/bob/</D:href></D:owner>";
    const std::string sharedMark = "<D:resourcetype><D:collection/><C:calendar/><CS:shared/></D:resourcetype>";
    // bobs has the lowest order but is owned by bob, and team is marked shared. work and mine are
    // the user's own, and work's order 2 beats mine's 3, so work is chosen.
    std::vector<std::string> home{
        calendar("/alice/bobs/", "1", ownedByBob),
        calendar("/alice/team/", "2", sharedMark),
        calendar("/alice/work/", "2", "<D:owner><D:href>/alice/</D:href></D:owner>"),
        calendar("/alice/mine/", "3", "<D:resourcetype><D:collection/><C:calendar/><CS:shared-owner/></D:resourcetype>")};
    server.Home(home);
    RRef<ROrvaneAccount> account = NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> chosen = account->GetDefaultCalendar();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->GetGuid().Str(), "work");

    // The server's default, named on the scheduling inbox, wins over every order.
    home.push_back(Response("/alice/inbox/", "<D:resourcetype><D:collection/><C:schedule-inbox/></D:resourcetype>"
                                             "<C:schedule-default-calendar-URL><D:href>/alice/mine/</D:href>"
                                             "</C:schedule-default-calendar-URL>"));
    server.Home(home);
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    chosen = account->GetDefaultCalendar();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->GetGuid().Str(), "mine");
}
