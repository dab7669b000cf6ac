// A calendar's sync against answers a real server would rarely give: login pages and blank
// multistatus bodies instead of listings, multigets that lose resources or die half-way,
// escaped names and renamed resources. Nothing stored may be lost on the way.
#include "tests/sync/FeedServer.h"
#include "tests/sync/SyncTestSupport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <utility>

#include "ical/model/RIcsCalendar.h"
#include "sync/ROrvaneAccount.h"
#include "sync/ROrvaneCalendarItem.h"

using namespace orvane::test;

namespace {

// Wraps response elements in a multistatus root that declares the D, C and CS prefixes every
// answer built below uses.
std::string Multistatus(const std::string& responses) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\" "
           "xmlns:C=\"urn:ietf:params:xml:ns:caldav\" xmlns:CS=\"http://calendarserver.org/ns/\">" +
           responses + "</D:multistatus>";
}

// The depth-0 PROPFIND answer: only the collection /cal/ with its getctag, which the sync compares
// with the stored ctag before it lists anything.
std::string CtagAnswer(const std::string& ctag) {
    return Multistatus("<D:response><D:href>/cal/</D:href><D:propstat><D:prop><CS:getctag>" + ctag +
                       "</CS:getctag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>");
}

// The depth-1 listing: the collection's own response comes first, marked as a directory, then one
// response per resource with its etag and a text/calendar type.
std::string EtagAnswer(const std::vector<std::pair<std::string, std::string>>& resources) {
    std::string body = "<D:response><D:href>/cal/</D:href><D:propstat><D:prop><D:getcontenttype>httpd/unix-directory"
                       "</D:getcontenttype></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    for (const auto& [href, etag] : resources) {
        body += "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:getetag>" + etag +
                "</D:getetag><D:getcontenttype>text/calendar</D:getcontenttype></D:prop>"
                "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    }
    return Multistatus(body);
}

// A minimal one-event calendar in which only the UID and SUMMARY vary, so Summaries() tells which
// version of a resource was stored.
std::string Event(const std::string& uid, const std::string& summary) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240102T100000Z\r\nDTEND:20240102T110000Z\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// One server resource: the href that the listing and the multiget give, its etag, and the UID and
// summary of its single event.
struct Resource {
    std::string href, etag, uid, summary;
};

// The multiget REPORT answer with each resource's etag and full calendar data; it is served as it
// is, whatever hrefs the REPORT asked for.
std::string MultigetAnswer(const std::vector<Resource>& resources) {
    std::string body;
    for (const Resource& r : resources) {
        body += "<D:response><D:href>" + r.href + "</D:href><D:propstat><D:prop><D:getetag>" + r.etag +
                "</D:getetag><C:calendar-data>" + Event(r.uid, r.summary) +
                "</C:calendar-data></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    }
    return Multistatus(body);
}

// Each test syncs one calendar against the FeedServer, which answers each request key with the
// answer last served for it.
class SyncAnswers : public SyncStoreFixture {
protected:
    void SetUp() override {
        SyncStoreFixture::SetUp();
        // The calendar is added straight to the store under guid cal and path /cal/, and
        // LoadCalendars then lets the account find it; no server discovery takes part.
        account = world.manager->CreateAccount("Answers", "alice", "secret");
        ASSERT_TRUE(account);
        CalendarRecord record;
        record.Clear();
        record.guid = "cal";
        record.pathURI = "/cal/";
        ASSERT_EQ(R_OK, world.store->AddCalendar(account->GetGuid(), &record));
        account->LoadCalendars();
        calendar = account->FindCalendarByGuid("cal");
        ASSERT_TRUE(calendar);
        // The server-side calendar points at the FeedServer's port and the same /cal/ path the fed
        // answers use; the resource types and VEVENT component are set before it is attached to
        // the calendar.
        server = MakeRef<RCalDAVCalendar>();
        ASSERT_EQ(R_OK, server->Open("127.0.0.1", feeds.Port(), "/cal/", false, "alice", "secret"));
        server->SetResourceTypes("collection, calendar");
        server->AddSupportedComponent("VEVENT");
        calendar->SetServerCalendar(server);
    }
    void TearDown() override {
        // The references are dropped before the base teardown runs.
        calendar.reset();
        account.reset();
        server.reset();
        SyncStoreFixture::TearDown();
    }
    // The server holds these resources under this collection tag.
    void Holds(const std::string& ctag, const std::vector<Resource>& resources) {
        // One resource list feeds both the listing and the multiget, so their hrefs and etags
        // agree; a test that wants them to disagree overrides one key afterwards.
        feeds.Serve("PROPFIND:0 /cal/", {207, CtagAnswer(ctag)});
        std::vector<std::pair<std::string, std::string>> tags;
        for (const Resource& r : resources) tags.emplace_back(r.href, r.etag);
        feeds.Serve("PROPFIND:1 /cal/", {207, EtagAnswer(tags)});
        feeds.Serve("REPORT /cal/", {207, MultigetAnswer(resources)});
    }
    // Counts the multiget REPORTs among all the requests the FeedServer saw; tests compare counts
    // before and after a sync to show that nothing was fetched.
    int Reports() const {
        int n = 0;
        for (const auto& request : feeds.Requests()) n += request.method == "REPORT" ? 1 : 0;
        return n;
    }
    // Sorted, so the comparisons do not depend on the order in which the store returns rows.
    std::vector<std::string> Summaries() {
        std::vector<std::string> out;
        for (const CalendarItemRecord& row : world.Items(*calendar)) out.push_back(row.summary.Str());
        std::sort(out.begin(), out.end());
        return out;
    }

    FeedServer feeds;
    RRef<ROrvaneAccount> account;
    RRef<ROrvaneCalendar> calendar;
    RRef<RCalDAVCalendar> server;
};

}  // namespace

TEST_F(SyncAnswers, ALoginPageOrABlankMultistatusInsteadOfAListingDeletesNothing) {
    Holds("c1", {{"/cal/a.ics", "\"1\"", "a", "A"}, {"/cal/b.ics", "\"1\"", "b", "B"}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    ASSERT_EQ(Summaries(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(calendar->GetCTag(), "c1");

    // The new ctag c2 forces a listing, which comes back first as an HTML page with status 200 and
    // then as a 207 holding only whitespace.
    feeds.Serve("PROPFIND:0 /cal/", {207, CtagAnswer("c2")});
    feeds.Serve("PROPFIND:1 /cal/", {200, "<html><body>Please log in</body></html>"});
    // Both are failures, not an empty collection: read as zero resources, either answer would
    // delete A and B.
    EXPECT_NE(R_OK, calendar->SyncWithServer(false));
    feeds.Serve("PROPFIND:1 /cal/", {207, "   \r\n"});
    EXPECT_NE(R_OK, calendar->SyncWithServer(false));
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"A", "B"}));
    // The ctag stays c1, so the next sync lists again instead of trusting the failed rounds.
    EXPECT_EQ(calendar->GetCTag(), "c1");
}

TEST_F(SyncAnswers, AListingThatDoesNotNameTheCollectionDeletesNothingAndKeepsTheCtag) {
    Holds("c1", {{"/cal/a.ics", "\"1\"", "a", "A"}, {"/cal/b.ics", "\"1\"", "b", "B"}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    ASSERT_EQ(Summaries(), (std::vector<std::string>{"A", "B"}));

    // Well-formed, but without a single response: not even the collection's own.
    feeds.Serve("PROPFIND:0 /cal/", {207, CtagAnswer("c2")});
    // Unlike the blank body above, this parses and the sync reports R_OK; yet without the
    // collection's own response the listing is not taken as proof that a and b are gone, and c2 is
    // not stored.
    feeds.Serve("PROPFIND:1 /cal/", {207, Multistatus("")});
    EXPECT_EQ(R_OK, calendar->SyncWithServer(false));
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(calendar->GetCTag(), "c1");
}

TEST_F(SyncAnswers, AResourceTheMultigetLeftOutIsFetchedAgainNextTime) {
    Holds("c1", {{"/cal/a.ics", "\"1\"", "a", "A"}, {"/cal/b.ics", "\"1\"", "b", "B"}});
    // Overrides the REPORT that Holds set up: the listing names a and b, but the multiget returns
    // only a.
    feeds.Serve("REPORT /cal/", {207, MultigetAnswer({{"/cal/a.ics", "\"1\"", "a", "A"}})});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(calendar->GetCTag(), "");  // not stored: the next sync lists again
    // The stored ctag is empty and the server's is c1, so they differ; this sync therefore lists
    // again, b arrives, and only now is c1 kept.
    Holds("c1", {{"/cal/a.ics", "\"1\"", "a", "A"}, {"/cal/b.ics", "\"1\"", "b", "B"}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(calendar->GetCTag(), "c1");
}

TEST_F(SyncAnswers, AServerThatDiesDuringTheMultigetLosesNothingAndTheNextSyncResumes) {
    Holds("c1", {{"/cal/a.ics", "\"1\"", "a", "A"}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    Holds("c2", {{"/cal/a.ics", "\"2\"", "a", "A2"}, {"/cal/b.ics", "\"1\"", "b", "B"}});
    // The REPORT is answered with status 0 and no body after the c2 listing, and the sync fails.
    feeds.Serve("REPORT /cal/", {0, ""});
    EXPECT_NE(R_OK, calendar->SyncWithServer(false));
    // Neither A2 nor B landed and c1 stays, so the next sync still sees c2 as new and repeats the
    // whole round.
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(calendar->GetCTag(), "c1");
    Holds("c2", {{"/cal/a.ics", "\"2\"", "a", "A2"}, {"/cal/b.ics", "\"1\"", "b", "B"}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"A2", "B"}));
    EXPECT_EQ(calendar->GetCTag(), "c2");
}

TEST_F(SyncAnswers, NamesMatchWhateverEscapingTheListingUses) {
    // The first listing gives the name with @, space and & percent-escaped.
    Holds("c1", {{"/cal/me%40home%20%26%20away.ics", "\"1\"", "me@home", "Escaped"}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    ASSERT_EQ(Summaries(), (std::vector<std::string>{"Escaped"}));
    const int reports = Reports();
    // The same resource listed without escapes: unchanged, neither fetched nor deleted.
    Holds("c2", {{"/cal/me@home &amp; away.ics", "\"1\"", "me@home", "Escaped"}});
    // Even with true passed, the matching name and etag mean that no REPORT is sent and the row is
    // not deleted as missing.
    ASSERT_EQ(R_OK, calendar->SyncWithServer(true));
    EXPECT_EQ(Reports(), reports);
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"Escaped"}));
}

TEST_F(SyncAnswers, AResourceRenamedOnTheServerKeepsItsItem) {
    Holds("c1", {{"/cal/old-name.ics", "\"1\"", "same-uid", "Renamed resource"}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    // Only the href changes; the UID ties the new name to the existing row.
    Holds("c2", {{"/cal/new-name.ics", "\"1\"", "same-uid", "Renamed resource"}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    auto rows = world.Items(*calendar);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].serverFileName, "new-name.ics");
}

TEST_F(SyncAnswers, AnUnchangedCollectionCostsOneRequest) {
    Holds("c1", {{"/cal/a.ics", "\"1\"", "a", "A"}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    // Counted after the first sync, so only the second sync's requests are added: with c1
    // unchanged that is the depth-0 PROPFIND alone.
    const std::size_t before = feeds.Requests().size();
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    EXPECT_EQ(feeds.Requests().size(), before + 1);
}

TEST_F(SyncAnswers, StoredItemsOpenByUidAndByServerFileName) {
    // The href carries %40, and the item is opened below by that escaped spelling.
    Holds("c1", {{"/cal/a%40b.ics", "\"1\"", "uid-a", "A"}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    RRef<ROrvaneCalendarItem> item;
    ASSERT_EQ(R_OK, calendar->OpenItemByUid("uid-a", "", &item));
    EXPECT_EQ(item->GetGuid(), "uid-a");
    RRef<ROrvaneCalendarItem> byName;
    ASSERT_EQ(R_OK, calendar->OpenItemByServerFileName("a%40b.ics", &byName));
    EXPECT_EQ(byName->GetGuid(), "uid-a");
    RRef<ROrvaneCalendarItem> none;
    // A UID that is not in the store gives STG_E_PATHNOTFOUND and leaves the out-reference empty.
    EXPECT_EQ(STG_E_PATHNOTFOUND, calendar->OpenItemByUid("missing", "", &none));
    EXPECT_FALSE(none);
}

TEST_F(SyncAnswers, AnItemWhoseFileCannotBeWrittenCostsOnlyThatItem) {
    // The calendar's local folder, where each item's file bears its resource's name.
    const std::filesystem::path folder = calendar->GetRecord().localDirPath.Str();
    // A folder in the place of b's file: the round cannot land whole, and b cannot land at all.
    std::filesystem::create_directory(folder / "b.ics");
    Holds("c1",
          {{"/cal/a.ics", "\"1\"", "a", "A"}, {"/cal/b.ics", "\"1\"", "b", "B"}, {"/cal/c.ics", "\"1\"", "c", "C"}});
    EXPECT_NE(R_OK, calendar->SyncWithServer(false));  // b's failure is reported
    // The one blocked file costs only b: a and c still get rows.
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(calendar->GetCTag(), "");  // not stored: the next sync lists again
    const auto namesInFolder = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
        return names;
    };
    // Exactly the three names, with b.ics being the blocking folder: no other file is left beside
    // them.
    EXPECT_EQ(namesInFolder(), (std::set<std::string>{"a.ics", "b.ics", "c.ics"}));
    // Every row's file holds the whole text its row was made from.
    const auto fileText = [&](const std::string& name) {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // A file counts as whole if it starts with BEGIN:VCALENDAR, has the row's UID and SUMMARY
    // lines ending in a line feed, and its first END:VCALENDAR starts 13 characters from the end,
    // the length of that word, so nothing follows it; in a 200-character file it must start at
    // 187.
    const auto holds = [](const std::string& text, const std::string& uid, const std::string& summary) {
        return text.rfind("BEGIN:VCALENDAR", 0) == 0 && text.find("UID:" + uid + "\n") != std::string::npos &&
               text.find("SUMMARY:" + summary + "\n") != std::string::npos &&
               text.find("END:VCALENDAR") == text.size() - 13;
    };
    // Checks every stored row, so a row whose file is half-written or holds another event fails
    // here and names its UID.
    for (const CalendarItemRecord& row : world.Items(*calendar)) {
        EXPECT_TRUE(holds(fileText(row.localFileName.Str()), row.guid.Str(), row.summary.Str())) << row.guid.Str();
    }

    // With the folder gone, b arrives, and a changed resource's file gets its new text.
    std::filesystem::remove(folder / "b.ics");
    // a's etag moves to "2" along with ctag c2, while b and c keep theirs.
    Holds("c2",
          {{"/cal/a.ics", "\"2\"", "a", "A2"}, {"/cal/b.ics", "\"1\"", "b", "B"}, {"/cal/c.ics", "\"1\"", "c", "C"}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"A2", "B", "C"}));
    EXPECT_EQ(calendar->GetCTag(), "c2");
    // a's file is rewritten with the A2 text, not left holding A while its row says A2.
    EXPECT_TRUE(holds(fileText("a.ics"), "a", "A2")) << fileText("a.ics");
    EXPECT_EQ(namesInFolder(), (std::set<std::string>{"a.ics", "b.ics", "c.ics"}));
}

TEST_F(SyncAnswers, EveryItemOfAResourceHoldingSeveralUidsStaysWhileTheResourceDoes) {
    // Not every server keeps one UID per resource; a file imported whole can hold several.
    const std::string twoEvents = Event("x", "X").substr(0, Event("x", "X").find("END:VCALENDAR")) +
                                  Event("y", "Y").substr(Event("y", "Y").find("BEGIN:VEVENT"));
    // twoEvents is one VCALENDAR holding events x and y: x's text cut before END:VCALENDAR, joined
    // to y's text from BEGIN:VEVENT on.
    const std::string multiget = Multistatus(
        "<D:response><D:href>/cal/two.ics</D:href><D:propstat><D:prop><D:getetag>\"1\"</D:getetag>"
        "<C:calendar-data>" + twoEvents + "</C:calendar-data></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
        "</D:propstat></D:response>");
    // Each round lists two.ics under the same etag and only the ctag changes, so after the first
    // round the resource counts as unchanged.
    const auto serve = [&](const std::string& ctag) {
        feeds.Serve("PROPFIND:0 /cal/", {207, CtagAnswer(ctag)});
        feeds.Serve("PROPFIND:1 /cal/", {207, EtagAnswer({{"/cal/two.ics", "\"1\""}})});
        feeds.Serve("REPORT /cal/", {207, multiget});
    };
    serve("c1");
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    ASSERT_EQ(Summaries(), (std::vector<std::string>{"X", "Y"}));
    // The collection changed elsewhere; this resource did not, and keeps both of its items.
    serve("c2");
    // Both items must survive the c2 round, in which two.ics is listed but unchanged.
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"X", "Y"}));
    serve("c3");
    // The same again in the round where true is passed, still with the same etag.
    ASSERT_EQ(R_OK, calendar->SyncWithServer(true));
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"X", "Y"}));
}

TEST_F(SyncAnswers, AnUploadKeepsTheTagsOfThePutsAnswerAndAsksForThemOnlyWhenItHasNone) {
    // Another client changes the resource right after our PUT: a read afterwards sees theirs.
    feeds.Serve("PUT /cal/up.ics", {201, "", "ETag: \"put-1\"\r\nSchedule-Tag: \"st-1\"\r\n"});
    // The REPORT offers another version, theirs-2; the upload must not read it, because the PUT's
    // answer already carries the tags.
    feeds.Serve("REPORT /cal/", {207, MultigetAnswer({{"/cal/up.ics", "\"theirs-2\"", "up", "Theirs"}})});
    // The row keeps our text and exactly the ETag and Schedule-Tag values of the 201 answer, and
    // Reports stays at 0.
    ASSERT_EQ(R_OK, calendar->StoreItemFromText("", "", "", Event("up", "Ours").c_str(), true));
    auto rows = world.Items(*calendar);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].summary, "Ours");
    EXPECT_EQ(rows[0].etag, "\"put-1\"");
    EXPECT_EQ(rows[0].scheduleTag, "\"st-1\"");
    EXPECT_EQ(Reports(), 0);

    // A PUT answered without tags: they are asked for.
    feeds.Serve("PUT /cal/bare.ics", {201, ""});
    // This PUT's 201 has no ETag header, so the client sends one REPORT and stores the etag it
    // returns, b-1.
    feeds.Serve("REPORT /cal/", {207, MultigetAnswer({{"/cal/bare.ics", "\"b-1\"", "bare", "Bare"}})});
    ASSERT_EQ(R_OK, calendar->StoreItemFromText("", "", "", Event("bare", "Bare").c_str(), true));
    EXPECT_EQ(Reports(), 1);
    // Only the bare row is checked; up's row from before is left as it was.
    for (const CalendarItemRecord& row : world.Items(*calendar)) {
        if (row.guid == "bare") {
            EXPECT_EQ(row.etag, "\"b-1\"");
        }
    }
}

TEST_F(SyncAnswers, ABareCalendarWritesNothingAndAResourceTheStoreSkipsIsNotFetchedAgain) {
    Holds("c1", {{"/cal/a.ics", "\"1\"", "a", "A"}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    const std::filesystem::path folder = calendar->GetRecord().localDirPath.Str();
    const auto fileText = [&](const std::string& name) {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // Every resource served this way carries the quoted ctag as its etag, so each new ctag marks
    // all of them as changed: with c2, a's etag goes from 1 to c2.
    const auto serve = [&](const std::string& ctag, const std::vector<std::pair<std::string, std::string>>& resources) {
        feeds.Serve("PROPFIND:0 /cal/", {207, CtagAnswer(ctag)});
        std::vector<std::pair<std::string, std::string>> tags;
        std::string multiget;
        for (const auto& [name, data] : resources) {
            tags.emplace_back("/cal/" + name, "\"" + ctag + "\"");
            multiget += "<D:response><D:href>/cal/" + name + "</D:href><D:propstat><D:prop><D:getetag>\"" + ctag +
                        "\"</D:getetag><C:calendar-data>" + data +
                        "</C:calendar-data></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
        }
        feeds.Serve("PROPFIND:1 /cal/", {207, EtagAnswer(tags)});
        feeds.Serve("REPORT /cal/", {207, Multistatus(multiget)});
    };
    // a comes back as a calendar without any item; t is a to-do without a start, which the
    // store does not keep.
    const std::string bare = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nEND:VCALENDAR\r\n";
    const std::string todo = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:t\r\nDTSTAMP:20240101T000000Z\r\n"
                             "SUMMARY:Some day\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    // a is now a calendar with no component and t a to-do without a start; neither gives a row,
    // and a's old row and file stay.
    serve("c2", {{"a.ics", bare}, {"t.ics", todo}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"A"}));
    EXPECT_NE(fileText("a.ics").find("SUMMARY:A\n"), std::string::npos) << fileText("a.ics");
    EXPECT_EQ(calendar->GetCTag(), "c1");  // not stored: a is asked for again
    // Nor does the server's copy fetched after a refused upload replace the file.
    feeds.Serve("PUT /cal/a.ics", {412, ""});
    // An edit of a whose PUT is refused with 412, while the REPORT still serves the bare calendar.
    auto edited = MakeRef<RIcsCalendar>();
    ASSERT_EQ(R_OK, edited->Parse(Event("a", "A edited").c_str()));
    // UploadItem returns the 412 itself; the etag passed is a's stored "1", unchanged because the
    // bare round was not stored.
    EXPECT_EQ(412, calendar->UploadItem(edited.get(), "a.ics", nullptr, "\"1\"", nullptr, nullptr));
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"A"}));
    EXPECT_NE(fileText("a.ics").find("SUMMARY:A\n"), std::string::npos) << fileText("a.ics");

    // t no longer changes: it is not downloaded again, whatever else changes.
    feeds.Serve("PROPFIND:0 /cal/", {207, CtagAnswer("c3")});
    // t keeps etag c2 from the round before while a moves to "3"; the REPORT brings back only a.
    feeds.Serve("PROPFIND:1 /cal/", {207, EtagAnswer({{"/cal/a.ics", "\"3\""}, {"/cal/t.ics", "\"c2\""}})});
    feeds.Serve("REPORT /cal/", {207, MultigetAnswer({{"/cal/a.ics", "\"3\"", "a", "A3"}})});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    EXPECT_EQ(Summaries(), (std::vector<std::string>{"A3"}));
    // c3 is kept although t still has no row, unlike the c2 round, where a's bare answer held the
    // ctag back.
    EXPECT_EQ(calendar->GetCTag(), "c3");
    const int reports = Reports();
    // Only the ctag changes; the depth-1 listing served above is reused, so a and t keep their
    // etags.
    feeds.Serve("PROPFIND:0 /cal/", {207, CtagAnswer("c4")});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    // No REPORT is sent: t, listed but never stored, is not asked for again.
    EXPECT_EQ(Reports(), reports);
    EXPECT_EQ(calendar->GetCTag(), "c4");
}

TEST_F(SyncAnswers, ASyncKeepsNeitherTheListingNorTheBodiesItStored) {
    Holds("c1", {{"/cal/a.ics", "\"1\"", "a", "A"}, {"/cal/b.ics", "\"1\"", "b", "B"}});
    ASSERT_EQ(R_OK, calendar->SyncWithServer(false));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), Summaries());
    // Kept after the sync, they would hold memory that grows with the calendar until the next one.
    RXmlEtagResponse* listing = nullptr;
    RXmlMultigetResponse* bodies = nullptr;
    ASSERT_EQ(R_OK, server->GetEtagResponse(&listing));
    ASSERT_EQ(R_OK, server->GetMultigetResponse(&bodies));
    EXPECT_EQ(0, listing != nullptr ? listing->GetCount() : 0);
    EXPECT_EQ(0, bodies != nullptr ? bodies->GetCount() : 0);
}

TEST_F(SyncAnswers, TheServerIsAskedForTheNextRoundsWhileARoundWaitsToBeStored) {
    // 600 resources, each with its own name, UID and summary.
    std::vector<Resource> held;
    for (int i = 0; i < 600; ++i) {
        const std::string name = "r" + std::to_string(i);
        held.push_back({"/cal/" + name + ".ics", "\"1\"", name, "Item " + std::to_string(i)});
    }
    Holds("c1", held);
    // Every multiget is answered with one resource, which keeps the test quick.
    feeds.Serve("REPORT /cal/", {207, MultigetAnswer({held.front()})});
    // The client asks for 50 resources per multiget: 12 ask for all of them.
    constexpr int kAllAskedFor = 12;
    RResult synced = -1;
    std::thread worker;
    {
        // Another writer holds the store: the first round cannot be stored meanwhile.
        ROrvaneDataManager::WriteBatch otherWriter(*world.store);
        // The sync runs on its own thread while the WriteBatch in this scope holds the store.
        worker = std::thread([&] { synced = calendar->SyncWithServer(false); });
        // Polls every 10 ms up to 2000 times, about 20 seconds, and stops as soon as 12 REPORTs
        // have been seen.
        for (int waited = 0; waited < 2000 && Reports() < kAllAskedFor; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Checked while the store is still held, so every REPORT counted was sent before the first
        // round could be stored.
        EXPECT_EQ(kAllAskedFor, Reports()) << "the rounds after the one waiting to be stored were not all asked for";
    }
    // Leaving the scope released the store, so the worker can store its rounds and finish.
    worker.join();
    EXPECT_EQ(R_OK, synced);
    // Only r0 gets a row, because every multiget returned only r0; the sync still reports R_OK.
    EXPECT_EQ(1u, world.Items(*calendar).size());
    // No extra REPORT is sent for the 599 resources left out; as with b earlier, they wait for a
    // later sync.
    EXPECT_EQ(kAllAskedFor, Reports());
}
