// Where redirects may take a request: credentials stay with their origin, only permanent
// redirects re-point stored paths, discovery alone may move an account to another server,
// and paths given as written are sent without an appended "/".
#include "foundation/ResultCodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "dav/caldav/RCalDAVAccount.h"
#include "dav/caldav/RCalDAVCalendar.h"
#include "dav/http/RWebDAVConnection.h"
#include "foundation/memory/RRef.h"
#include "platform/http/ConnectionErrorHook.h"
#include "platform/http/InternetErrors.h"
#include "tests/dav/http/DavAnswerText.h"
#include "tests/platform/http/LoopbackPeer.h"

using orvane::test::HttpReply;
using orvane::test::LoopbackPeer;
using orvane::test::Multistatus;
using orvane::test::Path;
using orvane::test::PeerReply;
using orvane::test::PeerRequest;

namespace {

const char kChallenge[] = "WWW-Authenticate: Basic realm=\"x\"\r\n";

bool HasBasicFor(const PeerRequest& r, const char* encoded) { return r.Header("Authorization") == std::string("Basic ") + encoded; }

std::string Location(int port, const std::string& path) {
    return "Location: http://127.0.0.1:" + std::to_string(port) + path + "\r\n";
}

// A peer that wants Basic "u:p" (or the bearer token) before anything else.
PeerReply Guarded(const PeerRequest& r, PeerReply answer) {
    if (!HasBasicFor(r, "dTpw") && r.Header("Authorization") != "Bearer secret-token") return HttpReply(401, "Unauthorized", "", kChallenge);
    return answer;
}

}  // namespace

TEST(Redirects, CredentialsAndTokensNeverFollowARedirectToAnotherOrigin) {
    // The other origin asks for credentials: any the client had would be sent there.
    LoopbackPeer other([](const PeerRequest& r) {
        if (r.HasHeader("Authorization")) return HttpReply(200, "OK", "leaked");
        return HttpReply(401, "Unauthorized", "", kChallenge);
    });
    const int otherPort = other.Port();
    LoopbackPeer home([otherPort](const PeerRequest& r) {
        return Guarded(r, HttpReply(302, "Found", "", Location(otherPort, "/stolen" + r.target)));
    });
    auto calendar = MakeRef<RCalDAVCalendar>();
    ASSERT_EQ(calendar->Open("127.0.0.1", home.Port(), "/cal/", false, "u", "p"), 0);
    EXPECT_EQ(calendar->FetchEtags(), 302);  // not followed
    EXPECT_EQ(calendar->PutResource("BEGIN:VCALENDAR", "a.ics", nullptr, nullptr), 302);
    EXPECT_TRUE(other.Requests().empty());

    // A GET is followed once, anonymously; the bearer token stays at home too.
    calendar->SetBearerToken("secret-token");
    RWebDAVConnection* c = nullptr;
    calendar->GetConnection(&c);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Get("X-Trace: 7\nAuthorization: Basic c3RvbGVuOnNlY3JldA==", "a.ics"), 401);
    const auto stolen = other.Requests();
    ASSERT_FALSE(stolen.empty());
    for (const auto& r : stolen) {
        EXPECT_FALSE(r.HasHeader("Authorization")) << r.target << " " << r.Header("Authorization");
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.Header("X-Trace"), "7");
    }
    EXPECT_EQ(stolen.front().target, "/stolen/cal/a.ics");
    // Nothing stored moved: the next request goes home with the credentials.
    EXPECT_EQ(Path(c), "/cal/");
    EXPECT_EQ(home.Requests().back().Header("Authorization"), "Bearer secret-token");
    c->Release();
}

TEST(Redirects, OnlyPermanentRedirectsRepointTheStoredPath) {
    LoopbackPeer peer([](const PeerRequest& r) {
        if (r.target == "/temp/") return HttpReply(307, "Temporary Redirect", "", "Location: /elsewhere/\r\n");
        if (r.target == "/old/") return HttpReply(308, "Permanent Redirect", "", "Location: /new/\r\n");
        if (r.target == "/cal/a.ics") return HttpReply(302, "Found", "", "Location: /cal/b.ics\r\n");
        return HttpReply(207, "Multi-Status", "<m/>");
    });
    auto calendar = MakeRef<RCalDAVCalendar>();
    ASSERT_EQ(calendar->Open("127.0.0.1", peer.Port(), "/temp/", false, "", ""), 0);
    RWebDAVConnection* c = nullptr;
    calendar->GetConnection(&c);
    EXPECT_EQ(c->Propfind("Depth: 0", "<x/>"), 207);
    EXPECT_EQ(Path(c), "/temp/");
    EXPECT_EQ(c->Propfind("Depth: 0", "<x/>"), 207);
    c->SetPath("/old/");
    EXPECT_EQ(c->Propfind("Depth: 0", "<x/>"), 207);
    EXPECT_EQ(Path(c), "/new/");
    c->SetPath("/cal/");
    EXPECT_EQ(c->Get(nullptr, "a.ics"), 207);
    EXPECT_EQ(c->Get(nullptr, "a.ics"), 207);  // asked at a.ics again: the move was for one request
    std::string trail;
    for (const auto& r : peer.Requests()) trail += r.target + " ";
    EXPECT_EQ(trail, "/temp/ /elsewhere/ /temp/ /elsewhere/ /old/ /new/ /cal/a.ics /cal/b.ics /cal/a.ics /cal/b.ics ");
    c->Release();
}

TEST(Redirects, AFeedPathIsFetchedAsWrittenAlsoAfterARedirect) {
    LoopbackPeer away([](const PeerRequest&) { return HttpReply(200, "OK", "BEGIN:VCALENDAR"); });
    const int awayPort = away.Port();
    LoopbackPeer peer([awayPort](const PeerRequest& r) {
        if (r.target == "/feeds/team?id=3") return HttpReply(301, "Moved Permanently", "", "Location: /feeds/team-2024?id=3\r\n");
        if (r.target == "/feeds/team-2024?id=3") return HttpReply(200, "OK", "BEGIN:VCALENDAR");
        if (r.target == "/feeds/cdn") return HttpReply(302, "Found", "", Location(awayPort, "/export/basic"));
        return HttpReply(404, "Not Found");
    });
    auto c = MakeRef<RWebDAVConnection>();
    c->Initialize("127.0.0.1", peer.Port(), false, "", "");
    c->SetPathAsWritten("/feeds/team?id=3");
    EXPECT_EQ(c->Get(nullptr, nullptr), 200);
    EXPECT_EQ(c->Get(nullptr, nullptr), 200);  // the permanent move is kept, still as written
    c->SetPathAsWritten("/feeds/cdn");
    EXPECT_EQ(c->Get(nullptr, nullptr), 200);
    std::string trail;
    for (const auto& r : peer.Requests()) trail += r.target + " ";
    EXPECT_EQ(trail, "/feeds/team?id=3 /feeds/team-2024?id=3 /feeds/team-2024?id=3 /feeds/cdn ");
    ASSERT_EQ(away.Requests().size(), 1u);
    EXPECT_EQ(away.Requests()[0].target, "/export/basic");
    // A plain SetPath is a collection again: "/" is appended as before.
    c->SetPath("/feeds/cdn");
    EXPECT_EQ(c->Get(nullptr, nullptr), 404);
    EXPECT_EQ(peer.Requests().back().target, "/feeds/cdn/");
}

TEST(Discovery, AServerThatKnowsOnlyTheUnslashedWellKnownNameIsFound) {
    LoopbackPeer peer([](const PeerRequest& r) {
        return Guarded(r, [&] {
            if (r.target == "/.well-known/caldav") return HttpReply(301, "Moved Permanently", "", "Location: /dav/\r\n");
            if (r.target == "/dav/" && r.body.find("current-user-principal") != std::string::npos) {
                return HttpReply(207, "Multi-Status", Multistatus("/dav/", "<D:current-user-principal><D:href>/dav/alice/</D:href></D:current-user-principal>"));
            }
            if (r.target == "/dav/alice/" && r.body.find("calendar-home-set") != std::string::npos) {
                return HttpReply(207, "Multi-Status", Multistatus("/dav/alice/", "<C:calendar-home-set><D:href>/dav/alice/home/</D:href></C:calendar-home-set>"));
            }
            if (r.target == "/dav/alice/home/") {
                return HttpReply(207, "Multi-Status", Multistatus("/dav/alice/home/work/", "<D:resourcetype><D:collection/><C:calendar/></D:resourcetype>"));
            }
            if (r.target == "/") return HttpReply(405, "Method Not Allowed");
            return HttpReply(404, "Not Found");
        }());
    });
    auto account = MakeRef<RCalDAVAccount>();
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/";
    ASSERT_EQ(account->ConnectByUrl("u", "p", url.c_str()), 0);
    ASSERT_EQ(account->Refresh(true), 0);
    ASSERT_EQ(account->GetCalendarCount(), 1);
    CStringA href;
    account->GetCalendarAt(0)->GetHref(&href);
    EXPECT_EQ(href, "/dav/alice/home/work/");
    for (const auto& r : peer.Requests()) EXPECT_NE(r.target, "/.well-known/caldav/");
}

TEST(Discovery, TheWellKnownRedirectMovesTheAccountToTheNewServer) {
    LoopbackPeer moved([](const PeerRequest& r) {
        return Guarded(r, [&] {
            if (r.body.find("current-user-principal") != std::string::npos) {
                return HttpReply(207, "Multi-Status", Multistatus("/dav/", "<D:current-user-principal><D:href>/dav/alice/</D:href></D:current-user-principal>"));
            }
            if (r.body.find("calendar-home-set") != std::string::npos) {
                return HttpReply(207, "Multi-Status", Multistatus("/dav/alice/", "<C:calendar-home-set><D:href>/dav/alice/</D:href></C:calendar-home-set>"));
            }
            return HttpReply(207, "Multi-Status", Multistatus("/dav/alice/cal/", "<D:resourcetype><D:collection/><C:calendar/></D:resourcetype>"));
        }());
    });
    const int movedPort = moved.Port();
    LoopbackPeer first([movedPort](const PeerRequest& r) {
        if (r.target == "/.well-known/caldav") return HttpReply(302, "Found", "", Location(movedPort, "/dav/"));
        return HttpReply(404, "Not Found");
    });
    auto account = MakeRef<RCalDAVAccount>();
    ASSERT_EQ(account->Connect("127.0.0.1", "/principals/users/u/", first.Port(), false, "u", "p"), 0);
    ASSERT_EQ(account->Refresh(true), 0);
    ASSERT_EQ(account->GetCalendarCount(), 1);
    CStringA url;
    account->GetServerUrl(&url);
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(movedPort) + "/dav/alice/");
    // The new server is the account's origin: it got the credentials it asked for.
    bool authorised = false;
    for (const auto& r : moved.Requests()) authorised = authorised || HasBasicFor(r, "dTpw");
    EXPECT_TRUE(authorised);
}

TEST(Discovery, APlainTextWellKnownRedirectTakesCredentialsToNoOtherHost) {
    // Whoever answers there gets what the client sends: it asks for credentials.
    LoopbackPeer other([](const PeerRequest& r) {
        return Guarded(r, HttpReply(207, "Multi-Status", Multistatus("/dav/", "<D:current-user-principal><D:href>/dav/u/</D:href></D:current-user-principal>")));
    });
    const int otherPort = other.Port();
    LoopbackPeer first([otherPort](const PeerRequest& r) {
        if (r.target == "/.well-known/caldav") {
            return HttpReply(302, "Found", "", "Location: http://localhost:" + std::to_string(otherPort) + "/dav/\r\n");
        }
        return HttpReply(404, "Not Found");
    });
    auto account = MakeRef<RCalDAVAccount>();
    ASSERT_EQ(account->Connect("127.0.0.1", "/principals/users/u/", first.Port(), false, "u", "p"), 0);
    EXPECT_EQ(account->DiscoverPrincipal(), 302);
    EXPECT_TRUE(other.Requests().empty());
    EXPECT_FALSE(account->IsDiscovered());
    CStringA host;
    int port = 0;
    account->GetWellKnownConnection()->GetServer(&host, &port, nullptr, nullptr);
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, first.Port());
}

TEST(Discovery, ATransportFailureEndsDiscoveryAndTheRefreshAtOnce) {
    int closedPort;
    { LoopbackPeer gone([](const PeerRequest&) { return PeerReply{}; }); closedPort = gone.Port(); }
    std::atomic<int> asked{0};
    platform::http::SetConnectionErrorHandler([&](DWORD error, const std::string&) {
        ++asked;
        return error;  // the user gives up
    });
    auto account = MakeRef<RCalDAVAccount>();
    ASSERT_EQ(account->Connect("127.0.0.1", "/principals/users/u/", closedPort, false, "u", "p"), 0);
    EXPECT_EQ(account->Refresh(true), static_cast<RResult>(platform::http::ERROR_INTERNET_CANNOT_CONNECT));
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(Path(account->GetWellKnownConnection()), "/.well-known/caldav");
    platform::http::SetConnectionErrorHandler({});
}

TEST(Redirects, AServerNamedOnlyInARedirectBodyIsNotTakenForTheAccountsServer) {
    LoopbackPeer peer([](const PeerRequest&) {
        return HttpReply(301, "Moved Permanently", "<html><a href=\"http://collect.example.com/\">here</a></html>");
    });
    auto c = MakeRef<RWebDAVConnection>();
    c->Initialize("127.0.0.1", peer.Port(), false, "u", "p");
    c->SetPath("/cal/");
    EXPECT_EQ(c->Propfind("Depth: 0", "<x/>"), 301);
    CStringA host, path;
    int port = 0;
    c->GetServer(&host, &port, &path, nullptr);
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, peer.Port());
    EXPECT_EQ(path, "/cal/");
    EXPECT_EQ(peer.Requests().size(), 1u);  // not asked again: nothing was followed
}
