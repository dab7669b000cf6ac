// Items saved through the item model reach a real server and read back equal: new events
// (floating, all-day, in named zones), edits of events other clients wrote (whose own
// properties survive), exceptions and splits of series.
#include "tests/sync/ServerEndToEnd.h"

#include <cstdio>
#include <type_traits>

#include "platform/core/WinTypes.h"
#include "store/SeriesRows.h"
#include "sync/IcsResourceText.h"
#include "sync/ROrvaneCalendarItem.h"
#include "sync/SyncResults.h"
#include "tests/sync/FeedServer.h"

using namespace orvane::test;

namespace {

// Builds a date value from the store's text form, as the rows hold it: "YYYY-MM-DD HH:MM" for a
// timed value, "YYYY-MM-DD" for a date. An empty tzid gives a value with no zone, as the floating
// and all-day cases below use.
RRef<RIcsDateTime> Value(const char* dbText, const char* tzid = "") {
    auto value = MakeRef<RIcsDateTime>();
    value->SetFromDbText(dbText, tzid);
    return value;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts every place where part appears. The search resumes one character after each hit, so
// overlapping hits count: "aaa" holds "aa" twice. The tests only count "BEGIN:VEVENT", which
// cannot overlap itself.
int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A series as another client writes it: a floating daily master from 2024-03-01 10:00 for ten days
// (03-01 through 03-10), and an exception for 03-06 moved to 14:00. It carries STATUS, CATEGORIES,
// CLASS, an X- property and an alarm, so tests can check that these survive a save made through
// the item model.
const char kOtherClientSeries[] =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:2.0\r\n"
    "PRODID:-//Other client//EN\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:series-1\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "DTSTART:20240301T100000\r\n"
    "DTEND:20240301T110000\r\n"
    "RRULE:FREQ=DAILY;COUNT=10\r\n"
    "SUMMARY:Standup\r\n"
    "STATUS:CONFIRMED\r\n"
    "CATEGORIES:Work\r\n"
    "CLASS:PRIVATE\r\n"
    "X-OTHER-CLIENT:keep me\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\nDESCRIPTION:Soon\r\nEND:VALARM\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:series-1\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "RECURRENCE-ID:20240306T100000\r\n"
    "DTSTART:20240306T140000\r\n"
    "DTEND:20240306T150000\r\n"
    "SUMMARY:Late standup\r\n"
    "X-OTHER-CLIENT:exception too\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

}  // namespace

// Each test calls Prepare or PrepareBehind first. These fill path, account and calendar, and
// Series, Open and the tests read those three members.
template <typename Server>
class ItemSaveEndToEnd : public EndToEnd<Server> {
protected:
    // An account refreshed against a new calendar, and that calendar.
    void Prepare(const std::string& name) {
        // The calendar is made before the account and its first refresh, and CalendarAt runs only
        // after that refresh. It then finds the calendar among those the refresh loaded.
        path = this->NewCalendar(name);
        account = this->NewAccount();
        ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
        calendar = CalendarAt(*account, path);
        ASSERT_TRUE(calendar);
    }
    // The same with the account talking to the server through `peer`, which passes on what it
    // has no answer of its own for.
    void PrepareBehind(FeedServer& peer, const std::string& name) {
        // The peer must know where to forward before the account's first request goes out.
        // Requests the peer has no Serve answer for reach the real server on this port.
        peer.PassOnTo(this->Port());
        path = this->NewCalendar(name);
        account = this->NewAccount();
        ASSERT_TRUE(account);
        // The account talks to the peer instead of the server. That lets a test fail one chosen
        // request with Serve while all the others still reach the server.
        account->SetAddress(peer.Url("http", "/").c_str());
        ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
        calendar = CalendarAt(*account, path);
        ASSERT_TRUE(calendar);
    }
    // Loads the server's state again, as the next refresh would.
    void Refresh() { ASSERT_EQ(R_OK, RefreshAndWait(*account, 0)); }
    // Reads every stored row for one UID in this calendar and account: the master and its
    // exceptions. The tests read rows[0] as the master.
    std::vector<CalendarItemRecord> Series(const CStringA& guid) {
        std::vector<CalendarItemRecord> rows;
        EXPECT_EQ(R_OK, ReadSeriesRows(this->world.store.get(), guid, calendar->GetGuid(), account->GetGuid(), rows));
        return rows;
    }
    // The match on recurrenceID is exact, so the default "" selects the master row. If no row
    // matches, it records a failure and returns null, which is why callers ASSERT_TRUE the result.
    RRef<ROrvaneCalendarItem> Open(const CStringA& guid, const char* recurrenceId = "") {
        for (const CalendarItemRecord& row : Series(guid)) {
            if (row.recurrenceID == recurrenceId) {
                auto item = MakeRef<ROrvaneCalendarItem>();
                EXPECT_EQ(R_OK, item->InitFromRecord(this->world.store.get(), account.get(), row));
                return item;
            }
        }
        ADD_FAILURE() << "no row " << guid.GetString() << " " << recurrenceId;
        return nullptr;
    }
    // Saves and stores as the event dialog does.
    RResult SaveAndStore(ROrvaneCalendarItem& item) {
        // The item is stored only after a save succeeds. A failed save's result, such as 503, goes
        // back to the test unchanged.
        const RResult saved = item.Save();
        if (saved == R_OK) {
            EXPECT_EQ(R_OK, item.StoreIfModified());
        }
        return saved;
    }

    std::string path;
    RRef<ROrvaneAccount> account;
    RRef<ROrvaneCalendar> calendar;
};

TYPED_TEST_SUITE(ItemSaveEndToEnd, AllServers, ServerNames);

TYPED_TEST(ItemSaveEndToEnd, NewEventsFloatingAllDayAndZonedReadBackEqual) {
    this->Prepare("New events");
    struct Case {
        const char* start;
        const char* end;
        const char* tzid;
    };
    // The cases are a floating timed event, a two-day all-day event, two IANA zones, and a zone
    // name with spaces. The server may quote a name with spaces, hence the two accepted forms
    // below.
    const Case cases[] = {{"2024-06-03 09:30", "2024-06-03 10:45", ""},
                          {"2024-06-04", "2024-06-06", ""},
                          {"2024-06-05 18:00", "2024-06-05 19:00", "Europe/Berlin"},
                          {"2024-06-06 08:00", "2024-06-06 08:30", "America/New_York"},
                          // As the event dialog names a zone the store holds no definition of.
                          {"2024-06-07 08:00", "2024-06-07 09:00", "Eastern Standard Time"}};
    const CStringW awkward(u"Plan, review; sign\\off\r\nsecond line\u2028third");
    std::vector<CStringA> guids;
    for (const Case& c : cases) {
        auto item = MakeRef<ROrvaneCalendarItem>();
        ASSERT_EQ(R_OK, item->CreateNew(this->world.store.get(), this->account.get(), this->calendar.get()));
        item->SetSummary(awkward);
        item->SetLocation(CStringW(u"Room 4, \"north\"; 2nd floor"));
        item->SetDescription(CStringW(u"C:\\shared\\notes\r\n\r\nEnd."));
        item->SetDTEnd(Value("2030-01-01 00:00").get());  // far out, so the start can move anywhere before it
        item->SetDTStart(Value(c.start, c.tzid).get());
        item->SetDTEnd(Value(c.end, c.tzid).get());
        ASSERT_EQ(R_OK, this->SaveAndStore(*item)) << c.start;
        guids.push_back(item->GetGuid());
        // Fetch returns the raw text the server holds at the calendar path plus the item's file
        // name. The test looks there, not at the store.
        const std::string onServer = this->Fetch(this->path + item->GetServerFileName().GetString());
        EXPECT_TRUE(Has(onServer, "UID:" + std::string(item->GetGuid()))) << onServer;
        // Only the zoned cases are checked for TZID; the floating and all-day cases have an empty
        // tzid.
        if (*c.tzid != '\0') {
            // A server may quote a zone name that holds spaces.
            EXPECT_TRUE(Has(onServer, std::string("DTSTART;TZID=") + c.tzid) ||
                        Has(onServer, std::string("DTSTART;TZID=\"") + c.tzid + "\""))
                << onServer;
            // The text must also contain a TZID: line for the zone, even for the name the store
            // has no definition of.
            EXPECT_TRUE(Has(onServer, std::string("TZID:") + c.tzid)) << "the zone travels with the event\n" << onServer;
        }
    }
    // After this refresh the rows are rebuilt from the server's text, not from what the save
    // stored. So equality here means the save and the reparse agree.
    this->Refresh();
    for (std::size_t i = 0; i < guids.size(); ++i) {
        const auto rows = this->Series(guids[i]);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_STREQ(rows[0].dtStart, cases[i].start);
        EXPECT_STREQ(rows[0].dtEnd, cases[i].end);
        // For the floating and all-day cases this expects an empty zone on the stored row.
        EXPECT_STREQ(rows[0].dtStartTZ, cases[i].tzid);
        auto item = this->Open(guids[i]);
        EXPECT_EQ(item->GetSummary().Str(), std::u16string(u"Plan, review; sign\\off\r\nsecond line\r\nthird"));
        EXPECT_EQ(item->GetLocation().Str(), std::u16string(u"Room 4, \"north\"; 2nd floor"));
        EXPECT_EQ(item->GetDescription().Str(), std::u16string(u"C:\\shared\\notes\r\n\r\nEnd."));
    }
    // A second refresh with nothing changed leaves every row as it is.
    const auto before = this->Series(guids[2]);
    this->Refresh();
    // An unchanged etag shows that the second refresh did not rewrite the row it already had.
    EXPECT_STREQ(this->Series(guids[2]).at(0).etag, before.at(0).etag);
}

TYPED_TEST(ItemSaveEndToEnd, ATabTravelsAsATabAndReadsBackAsOne) {
    this->Prepare("Tabs");
    auto item = MakeRef<ROrvaneCalendarItem>();
    ASSERT_EQ(R_OK, item->CreateNew(this->world.store.get(), this->account.get(), this->calendar.get()));
    item->SetSummary(CStringW(u"Plan\tReview"));
    item->SetDescription(CStringW(u"Path C:\\tmp\tand a tab"));
    item->SetDTEnd(Value("2024-06-03 11:00").get());
    item->SetDTStart(Value("2024-06-03 10:00").get());
    ASSERT_EQ(R_OK, this->SaveAndStore(*item));
    // RFC 5545 TEXT has no \t: other clients must get the TAB itself.
    const std::string onServer = this->Fetch(this->path + item->GetServerFileName().GetString());
    // The raw TAB appears in the server's text, while the description's backslash is escaped to a
    // double backslash. Only the backslash is escaped.
    EXPECT_TRUE(Has(onServer, "SUMMARY:Plan\tReview\r\n")) << onServer;
    EXPECT_TRUE(Has(onServer, "DESCRIPTION:Path C:\\\\tmp\tand a tab\r\n")) << onServer;
    std::string file;
    // The stored copy of the resource text is checked too, since that is the text later edits
    // start from.
    ASSERT_EQ(R_OK, ReadCalendarItemFile(this->world.store.get(), item->GetServerFileName(), this->calendar->GetGuid(),
                                         this->account->GetGuid(), file));
    EXPECT_TRUE(Has(file, "SUMMARY:Plan\tReview\r\n")) << file;
    const CStringA guid = item->GetGuid();
    this->Refresh();
    auto again = this->Open(guid);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetSummary().Str(), std::u16string(u"Plan\tReview"));
    EXPECT_EQ(again->GetDescription().Str(), std::u16string(u"Path C:\\tmp\tand a tab"));
}

TYPED_TEST(ItemSaveEndToEnd, EditsKeepWhatOtherClientsWroteAndCanBeRepeatedWithoutARefresh) {
    this->Prepare("Edits");
    // The resource is written directly, as another client would, under the name series-1.ics.
    // Open("series-1") below finds it by its UID.
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "series-1.ics", kOtherClientSeries)));
    this->Refresh();
    auto master = this->Open("series-1");
    ASSERT_TRUE(master);
    master->SetSummary(CStringW(u"Daily standup"));
    ASSERT_EQ(R_OK, this->SaveAndStore(*master));
    // The stored row took the server's new tag: a second edit is not refused as out of date.
    master->SetLocation(CStringW(u"Hall"));
    // No refresh comes between the two saves, so the second save can only succeed if the first
    // stored the server's new tag.
    ASSERT_EQ(R_OK, this->SaveAndStore(*master));

    const std::string onServer = this->Fetch(this->path + "series-1.ics");
    // Nothing in this list was touched through the item model. Each entry must still be on the
    // server after two saves of the master.
    for (const char* kept : {"STATUS:CONFIRMED", "CATEGORIES:Work", "CLASS:PRIVATE", "X-OTHER-CLIENT:keep me",
                             "BEGIN:VALARM", "TRIGGER:-PT10M", "X-OTHER-CLIENT:exception too",
                             "SUMMARY:Late standup"}) {
        EXPECT_TRUE(Has(onServer, kept)) << kept << "\n" << onServer;
    }
    EXPECT_TRUE(Has(onServer, "SUMMARY:Daily standup"));
    EXPECT_TRUE(Has(onServer, "LOCATION:Hall"));
    // A master-only edit still uploads the whole resource. The exception block is there too,
    // giving two VEVENTs.
    EXPECT_EQ(CountOf(onServer, "BEGIN:VEVENT"), 2) << "the master goes with its exception";
    this->Refresh();
    const auto rows = this->Series("series-1");
    ASSERT_EQ(rows.size(), 2u);
    // After a refresh, the master row carries the edit and the exception row keeps its own
    // summary.
    EXPECT_STREQ(rows[0].summary, "Daily standup");
    EXPECT_STREQ(rows[1].summary, "Late standup");
}

TYPED_TEST(ItemSaveEndToEnd, EverySaveIsANewRevisionAndChangedTimesRaiseTheSequence) {
    this->Prepare("Revisions");
    std::string text = kOtherClientSeries;
    const std::string rule = "RRULE:FREQ=DAILY;COUNT=10\r\n";
    // This adds SEQUENCE:3 and an old LAST-MODIFIED right after the RRULE line, which only the
    // master has. Only the master's revision fields start from these values.
    text.replace(text.find(rule), rule.size(), rule + "SEQUENCE:3\r\nLAST-MODIFIED:20240102T000000Z\r\n");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "series-1.ics", text)));
    this->Refresh();
    // The master is the first event written.
    auto masterOnServer = [this] {
        const std::string onServer = this->Fetch(this->path + "series-1.ics");
        const std::size_t begin = onServer.find("BEGIN:VEVENT");
        return onServer.substr(begin, onServer.find("END:VEVENT", begin) - begin);
    };
    // GetSystemTime gives UTC. The prefix is today's date plus "T", e.g. "20240615T", so DTSTAMP
    // and LAST-MODIFIED are checked to be rewritten today without comparing the time of day.
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char today[32];
    std::snprintf(today, sizeof today, "%04d%02d%02dT", now.wYear, now.wMonth, now.wDay);

    auto master = this->Open("series-1");
    ASSERT_TRUE(master);
    master->SetSummary(CStringW(u"Daily standup"));
    ASSERT_EQ(R_OK, this->SaveAndStore(*master));
    std::string block = masterOnServer();
    EXPECT_TRUE(Has(block, std::string("DTSTAMP:") + today)) << block;
    EXPECT_TRUE(Has(block, std::string("LAST-MODIFIED:") + today)) << block;
    EXPECT_TRUE(Has(block, "SEQUENCE:3\r\n")) << "a new summary is no change of times\n" << block;

    // Moving the start from 10:00 to 10:30 is a change of times, so SEQUENCE goes from 3 to 4.
    master->SetDTStart(Value("2024-03-01 10:30").get());
    ASSERT_EQ(R_OK, this->SaveAndStore(*master));
    block = masterOnServer();
    EXPECT_TRUE(Has(block, "SEQUENCE:4\r\n")) << block;
    // A changed rule also counts as a change of times: 4 becomes 5.
    master->SetRRule("FREQ=DAILY;COUNT=5");
    ASSERT_EQ(R_OK, this->SaveAndStore(*master));
    block = masterOnServer();
    EXPECT_TRUE(Has(block, "SEQUENCE:5\r\n")) << block;
    EXPECT_TRUE(Has(block, std::string("DTSTAMP:") + today)) << block;
}

TYPED_TEST(ItemSaveEndToEnd, AnOccurrenceChangedAloneTravelsWithItsSeries) {
    this->Prepare("Exceptions");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "series-1.ics", kOtherClientSeries)));
    this->Refresh();
    auto master = this->Open("series-1");
    ASSERT_TRUE(master);
    // The occurrence is named by its original start, 2024-03-03 10:00, the third day of the
    // series. That is the RECURRENCE-ID checked below.
    auto exception = RRef<ROrvaneCalendarItem>::Adopt(master->CreateOccurrenceException(*Value("2024-03-03 10:00")));
    ASSERT_TRUE(exception);
    exception->SetSummary(CStringW(u"Moved standup"));
    exception->SetDTStart(Value("2024-03-03 16:00").get());
    // Saving the exception rewrites the series resource: master, the earlier 03-06 exception and
    // this new one, three VEVENTs in all.
    ASSERT_EQ(R_OK, this->SaveAndStore(*exception));

    const std::string onServer = this->Fetch(this->path + "series-1.ics");
    EXPECT_EQ(CountOf(onServer, "BEGIN:VEVENT"), 3) << onServer;
    EXPECT_TRUE(Has(onServer, "RECURRENCE-ID:20240303T100000"));
    EXPECT_TRUE(Has(onServer, "SUMMARY:Late standup")) << "the other exception stays";
    EXPECT_TRUE(Has(onServer, "RRULE:FREQ=DAILY;COUNT=10"));
    this->Refresh();
    const auto rows = this->Series("series-1");
    ASSERT_EQ(rows.size(), 3u);
    bool found = false;
    for (const CalendarItemRecord& row : rows) {
        if (RecurrenceIdDigits(row.recurrenceID.Str()) == "20240303T100000") {
            found = true;
            EXPECT_STREQ(row.summary, "Moved standup");
            EXPECT_STREQ(row.dtStart, "2024-03-03 16:00");
            // The master lasts one hour (10:00–11:00), and only the start was moved to 16:00. The
            // exception keeps that length and ends at 17:00.
            EXPECT_STREQ(row.dtEnd, "2024-03-03 17:00");
        }
    }
    EXPECT_TRUE(found);
}

TYPED_TEST(ItemSaveEndToEnd, ThisAndFutureSplitsIntoANewResourceWithTheLaterExceptions) {
    this->Prepare("Splits");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "series-1.ics", kOtherClientSeries)));
    this->Refresh();
    auto master = this->Open("series-1");
    ASSERT_TRUE(master);
    // The split comes at the fourth occurrence, 2024-03-04 10:00. The returned item is the new
    // series, and master becomes the shortened old one.
    auto future = RRef<ROrvaneCalendarItem>::Adopt(master->SplitSeries(*Value("2024-03-04 10:00")));
    ASSERT_TRUE(future);
    future->SetSummary(CStringW(u"Standup, new room"));
    // One after the other, the earlier series first (the event dialog saves both with SaveSplit).
    ASSERT_EQ(R_OK, this->SaveAndStore(*master));
    ASSERT_EQ(R_OK, this->SaveAndStore(*future));

    const std::string old = this->Fetch(this->path + "series-1.ics");
    // The old series ends on the last day before the split: its COUNT=10 becomes UNTIL the end of
    // 03-03.
    EXPECT_TRUE(Has(old, "RRULE:FREQ=DAILY;UNTIL=20240303T235959")) << old;
    EXPECT_EQ(CountOf(old, "BEGIN:VEVENT"), 1) << "the later exception left the old series\n" << old;
    EXPECT_TRUE(Has(old, "X-OTHER-CLIENT:keep me"));

    const std::string split = this->Fetch(this->path + future->GetServerFileName().GetString());
    EXPECT_TRUE(Has(split, "UID:" + std::string(future->GetGuid()))) << split;
    EXPECT_FALSE(Has(split, "UID:series-1"));
    // The original ten days end on 03-10, so the new series runs from 03-04 to the end of 03-10:
    // seven occurrences.
    EXPECT_TRUE(Has(split, "RRULE:FREQ=DAILY;UNTIL=20240310T235959"));
    // The comma the user typed is escaped in the server's text.
    EXPECT_TRUE(Has(split, "SUMMARY:Standup\\, new room"));
    // The 03-06 exception falls after the split, so it moves into the new resource. The old
    // resource keeps one VEVENT.
    EXPECT_TRUE(Has(split, "RECURRENCE-ID:20240306T100000")) << split;
    EXPECT_TRUE(Has(split, "X-OTHER-CLIENT:keep me")) << "the new series continues the received text";
    EXPECT_TRUE(Has(split, "BEGIN:VALARM"));

    this->Refresh();
    ASSERT_EQ(this->Series("series-1").size(), 1u);
    const auto moved = this->Series(future->GetGuid());
    // The new series holds its master and the moved exception. The master comes first, starting at
    // the split point.
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_STREQ(moved[0].dtStart, "2024-03-04 10:00");
    EXPECT_STREQ(moved[1].summary, "Late standup");
    // Both series save again unchanged after the refresh.
    auto again = this->Open(future->GetGuid());
    again->SetSummary(CStringW(u"Standup"));
    EXPECT_EQ(R_OK, this->SaveAndStore(*again));
}

// Cyrus gives a moved resource a new ETag; Xandikos cannot move, so the resource is copied.
TYPED_TEST(ItemSaveEndToEnd, AMoveTakesTheWholeResourceToTheOtherCalendarWithTheEdit) {
    this->Prepare("From");
    const std::string otherPath = this->NewCalendar("To");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "series-1.ics", kOtherClientSeries)));
    this->Refresh();
    RRef<ROrvaneCalendar> other = CalendarAt(*this->account, otherPath);
    ASSERT_TRUE(other);
    auto master = this->Open("series-1");
    ASSERT_TRUE(master);
    // The move is requested on the item and carried out by the save that follows. The summary edit
    // travels with it.
    master->SetTargetCalendar(other->GetGuid());
    master->SetSummary(CStringW(u"Moved standup"));
    ASSERT_EQ(this->SaveAndStore(*master), R_OK);
    // The rows under the old calendar are gone right after the save, before any refresh.
    EXPECT_TRUE(this->Series("series-1").empty());
    const std::string moved = this->Fetch(otherPath + "series-1.ics");
    EXPECT_TRUE(Has(moved, "SUMMARY:Moved standup")) << moved;
    EXPECT_TRUE(Has(moved, "SUMMARY:Late standup"));
    EXPECT_TRUE(Has(moved, "X-OTHER-CLIENT:keep me"));
    // An empty Fetch is how these tests see that a resource is absent.
    EXPECT_TRUE(this->Fetch(this->path + "series-1.ics").empty());
    this->Refresh();
    std::vector<CalendarItemRecord> rows;
    // The rows are read with the target calendar's guid, since Series only looks in
    // this->calendar.
    ASSERT_EQ(R_OK, ReadSeriesRows(this->world.store.get(), "series-1", other->GetGuid(), this->account->GetGuid(), rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_STREQ(rows[0].summary, "Moved standup");
}

TYPED_TEST(ItemSaveEndToEnd, AMoveWhoseUploadFailsChangesNothingAndIsReported) {
    FeedServer peer;
    // The second calendar exists before PrepareBehind, so the account's first refresh already
    // knows it.
    const std::string otherPath = this->NewCalendar("To");
    this->PrepareBehind(peer, "From");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "series-1.ics", kOtherClientSeries)));
    this->Refresh();
    RRef<ROrvaneCalendar> other = CalendarAt(*this->account, otherPath);
    ASSERT_TRUE(other);
    // The move itself goes through (or, without MOVE, the copy is tried); the upload of the edit
    // into the other calendar fails.
    peer.Serve("PUT " + otherPath + "series-1.ics", {503, "busy"});
    auto master = this->Open("series-1");
    ASSERT_TRUE(master);
    master->SetTargetCalendar(other->GetGuid());
    master->SetSummary(CStringW(u"Moved standup"));
    // The failed upload's HTTP status comes back from the save as its result.
    EXPECT_EQ(503, this->SaveAndStore(*master));

    // The same checks run right after the save and again after a refresh. The refresh at the end
    // of each pass makes sure the server really kept the original.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "after the save" : "after a refresh");
        const std::string stayed = this->Fetch(this->path + "series-1.ics");
        // The CRLF after "Standup" makes this match only the original summary, not "Standup"
        // followed by more text.
        EXPECT_TRUE(Has(stayed, "SUMMARY:Standup\r\n")) << stayed;
        EXPECT_TRUE(this->Fetch(otherPath + "series-1.ics").empty());
        const auto rows = this->Series("series-1");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_STREQ(rows[0].summary, "Standup");
        std::vector<CalendarItemRecord> moved;
        ASSERT_EQ(R_OK, ReadSeriesRows(this->world.store.get(), "series-1", other->GetGuid(), this->account->GetGuid(),
                                       moved));
        EXPECT_TRUE(moved.empty());
        this->Refresh();
    }
}

TYPED_TEST(ItemSaveEndToEnd, ACopyInPlaceOfAMoveGoesAgainWhenTheSourceCannotBeDeleted) {
    FeedServer peer;
    const std::string otherPath = this->NewCalendar("To");
    this->PrepareBehind(peer, "From");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "series-1.ics", kOtherClientSeries)));
    this->Refresh();
    RRef<ROrvaneCalendar> other = CalendarAt(*this->account, otherPath);
    ASSERT_TRUE(other);
    // MOVE is refused, so the copy is tried. Then the source cannot be deleted, so the event would
    // be in both calendars.
    peer.Serve("MOVE " + this->path + "series-1.ics", {405, "no moves here"});
    peer.Serve("DELETE " + this->path + "series-1.ics", {500, "broken"});
    auto master = this->Open("series-1");
    ASSERT_TRUE(master);
    master->SetTargetCalendar(other->GetGuid());
    master->SetSummary(CStringW(u"Moved standup"));
    EXPECT_NE(R_OK, this->SaveAndStore(*master));

    EXPECT_TRUE(Has(this->Fetch(this->path + "series-1.ics"), "SUMMARY:Standup\r\n"));
    // The copy made in the other calendar is gone again.
    EXPECT_TRUE(this->Fetch(otherPath + "series-1.ics").empty()) << "the event is never there twice";
    EXPECT_EQ(this->Series("series-1").size(), 2u);
    // After the failure the item still names its original resource.
    EXPECT_EQ(master->GetServerFileName(), "series-1.ics");
}

TYPED_TEST(ItemSaveEndToEnd, AMoveNeverReplacesAnotherEventOfTheSameName) {
    this->Prepare("From");
    const std::string otherPath = this->NewCalendar("To");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "series-1.ics", kOtherClientSeries)));
    const std::string other =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\nBEGIN:VEVENT\r\nUID:someone-else\r\n"
        "DTSTAMP:20240101T000000Z\r\nDTSTART:20240305T090000Z\r\nDTEND:20240305T100000Z\r\nSUMMARY:Not mine\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n";
    // A different event already uses the same file name in the target calendar.
    ASSERT_TRUE(RSucceeded(this->Send("PUT", otherPath + "series-1.ics", other)));
    this->Refresh();
    RRef<ROrvaneCalendar> target = CalendarAt(*this->account, otherPath);
    ASSERT_TRUE(target);
    auto master = this->Open("series-1");
    ASSERT_TRUE(master);
    master->SetTargetCalendar(target->GetGuid());
    master->SetSummary(CStringW(u"Moved standup"));
    ASSERT_EQ(R_OK, this->SaveAndStore(*master));

    EXPECT_TRUE(Has(this->Fetch(otherPath + "series-1.ics"), "SUMMARY:Not mine"));
    EXPECT_TRUE(this->Fetch(this->path + "series-1.ics").empty());
    const CStringA movedName = master->GetServerFileName();
    // The moved event got a different file name, so the other client's event stays untouched.
    EXPECT_NE(movedName, "series-1.ics");
    EXPECT_TRUE(Has(this->Fetch(otherPath + movedName.GetString()), "SUMMARY:Moved standup"));
    this->Refresh();
    std::vector<CalendarItemRecord> rows;
    ASSERT_EQ(R_OK,
              ReadSeriesRows(this->world.store.get(), "series-1", target->GetGuid(), this->account->GetGuid(), rows));
    ASSERT_EQ(rows.size(), 2u);
    // The stored row records the new file name, so later edits address the moved resource.
    EXPECT_STREQ(rows[0].serverFileName, movedName);
    EXPECT_EQ(R_OK, ReadSeriesRows(this->world.store.get(), "someone-else", target->GetGuid(), this->account->GetGuid(),
                                   rows));
    EXPECT_EQ(rows.size(), 1u);
}

TYPED_TEST(ItemSaveEndToEnd, ThisAndFutureLosesNoOccurrenceWhicheverUploadFails) {
    FeedServer peer;
    this->PrepareBehind(peer, "Split failures");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "series-1.ics", kOtherClientSeries)));
    this->Refresh();
    // First the new series cannot be made (an error answer), then the old one cannot be
    // shortened (the connection drops).
    for (int failing = 0; failing < 2; ++failing) {
        SCOPED_TRACE(failing == 0 ? "the new series fails" : "the shortened series fails");
        auto master = this->Open("series-1");
        ASSERT_TRUE(master);
        auto future = RRef<ROrvaneCalendarItem>::Adopt(master->SplitSeries(*Value("2024-03-04 10:00")));
        ASSERT_TRUE(future);
        future->SetSummary(CStringW(u"Standup, new room"));
        // The path is taken before the save, from the file name the split item already carries.
        // That lets the test fail exactly its PUT.
        const std::string newPath = this->path + future->GetServerFileName().GetString();
        if (failing == 0) {
            // The first pass fails the PUT of the new series. The second fails the old resource's
            // PUT, as the comment above the loop describes.
            peer.Serve("PUT " + newPath, {500, "broken"});
        } else {
            peer.Serve("PUT " + this->path + "series-1.ics", {0, ""});
        }
        // SaveSplit uploads both halves. In either failing pass the old series keeps COUNT=10 and
        // its exception, and the new resource does not exist.
        EXPECT_NE(R_OK, future->SaveSplit(*master));

        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "after the save" : "after a refresh");
            const std::string old = this->Fetch(this->path + "series-1.ics");
            EXPECT_TRUE(Has(old, "RRULE:FREQ=DAILY;COUNT=10")) << old;
            EXPECT_TRUE(Has(old, "RECURRENCE-ID:20240306T100000")) << old;
            EXPECT_TRUE(this->Fetch(newPath).empty());
            const auto rows = this->Series("series-1");
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_STREQ(rows[0].rrule, "FREQ=DAILY;COUNT=10");
            EXPECT_TRUE(this->Series(future->GetGuid()).empty());
            this->Refresh();
        }
    }
}

TYPED_TEST(ItemSaveEndToEnd, AnEditOfAnOutdatedCopyGivesWayToTheServersVersion) {
    if (std::is_same_v<TypeParam, XandikosServer>) {
        // The test is skipped where the server accepts a stale If-Match, because the expected 412
        // would never come.
        GTEST_SKIP() << "this Xandikos accepts a PUT whose If-Match names an earlier ETag";
    }
    this->Prepare("Conflicts");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "series-1.ics", kOtherClientSeries)));
    this->Refresh();
    auto master = this->Open("series-1");
    ASSERT_TRUE(master);
    std::string changed = kOtherClientSeries;
    // 15 is the length of "SUMMARY:Standup" (8 + 7), so exactly that text is replaced.
    changed.replace(changed.find("SUMMARY:Standup"), 15, "SUMMARY:Changed elsewhere");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "series-1.ics", changed)));

    master->SetSummary(CStringW(u"Mine"));
    // Save is called directly, without storing. The 412 alone must bring the server's version into
    // the local row, as the check below shows.
    EXPECT_EQ(412, master->Save());
    EXPECT_TRUE(Has(this->Fetch(this->path + "series-1.ics"), "SUMMARY:Changed elsewhere"));
    const auto rows = this->Series("series-1");
    ASSERT_FALSE(rows.empty());
    EXPECT_STREQ(rows[0].summary, "Changed elsewhere") << "the local copy is the server's now";
}

TYPED_TEST(ItemSaveEndToEnd, SavesOnThisThreadWhileTheAccountRefreshesOnItsWorker) {
    this->Prepare("Busy");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "series-1.ics", kOtherClientSeries)));
    this->Refresh();
    auto master = this->Open("series-1");
    ASSERT_TRUE(master);
    for (int round = 0; round < 3; ++round) {
        // The refresh starts on the account's worker without waiting. The save that follows runs
        // while that refresh may be using the calendar.
        this->account->StartRefresh(0);
        master->SetSummary(CStringW(round % 2 == 0 ? u"Round even" : u"Round odd"));
        const RResult saved = this->SaveAndStore(*master);
        // The refresh may hold the calendar for the whole wait; then nothing was sent.
        EXPECT_TRUE(saved == R_OK || saved == R_E_CALENDAR_BUSY) << saved;
        // Each round waits for the refresh to finish, so no two refreshes overlap across rounds.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !this->account->IsRefreshing(); }));
    }
    this->Refresh();
    const std::string onServer = this->Fetch(this->path + "series-1.ics");
    EXPECT_TRUE(Has(onServer, "X-OTHER-CLIENT:keep me")) << onServer;
    // After three racing rounds the resource still holds the master and its exception, and the
    // other client's property.
    EXPECT_EQ(CountOf(onServer, "BEGIN:VEVENT"), 2);
}

TYPED_TEST(ItemSaveEndToEnd, EventsWrittenWithADurationKeepTheirLengthThroughAnEdit) {
    this->Prepare("Durations");
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\nBEGIN:VEVENT\r\nUID:dur-1\r\n"
        "DTSTAMP:20240101T000000Z\r\nDTSTART:20240301T100000\r\nDURATION:PT1H30M\r\nSUMMARY:Long\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "dur-1.ics", text)));
    this->Refresh();
    auto item = this->Open("dur-1");
    ASSERT_TRUE(item);
    // The stored end is computed from DURATION: 10:00 plus 1h30 gives 11:30.
    EXPECT_STREQ(item->Record().dtEnd, "2024-03-01 11:30");
    // Moving the start to 14:00 keeps the 1h30 length, so the end read back is 15:30.
    item->SetDTStart(Value("2024-03-01 14:00").get());
    ASSERT_EQ(R_OK, this->SaveAndStore(*item));
    this->Refresh();
    const auto rows = this->Series("dur-1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].dtStart, "2024-03-01 14:00");
    EXPECT_STREQ(rows[0].dtEnd, "2024-03-01 15:30");
    EXPECT_EQ(CountOf(this->Fetch(this->path + "dur-1.ics"), "DURATION"), 0) << "DTEND replaces it, never both";
}

TYPED_TEST(ItemSaveEndToEnd, ASeriesTheUserOrganizesTakesTheTagsTheServerKeptAfterAnOccurrenceIsDeleted) {
    this->Prepare("Organized");
    // Cyrus's address for alice: as organizer she makes it schedule each change, and it then
    // answers the upload with a Schedule-Tag that is not the one it keeps, and no ETag.
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\nBEGIN:VEVENT\r\nUID:organized-1\r\n"
        "DTSTAMP:20240101T000000Z\r\nDTSTART:20300301T100000Z\r\nDTEND:20300301T110000Z\r\nRRULE:FREQ=DAILY;COUNT=5\r\n"
        "SUMMARY:Team\r\nORGANIZER:mailto:alice@internal\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:alice@internal\r\n"
        "ATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:bob@example.com\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "organized-1.ics", text)));
    this->Refresh();
    auto master = this->Open("organized-1");
    ASSERT_TRUE(master);
    // This excludes the third daily occurrence, named in the series' own UTC form of its start.
    master->AddExDate(master->OccurrenceOf("20300303T100000Z").get());
    ASSERT_EQ(R_OK, this->SaveAndStore(*master));

    // The master is reopened from the store, so this edit uses the tags the previous save stored,
    // not the ones that save's response carried.
    auto next = this->Open("organized-1");
    ASSERT_TRUE(next);
    next->SetSummary(CStringW(u"Team in a new room"));
    EXPECT_EQ(R_OK, this->SaveAndStore(*next)) << "the next edit names the resource as the server keeps it";
    EXPECT_TRUE(Has(this->Fetch(this->path + "organized-1.ics"), "SUMMARY:Team in a new room"));
}

TYPED_TEST(ItemSaveEndToEnd, ASaveBeforeThisRunsFirstRefreshReachesTheServer) {
    this->Prepare("Before any refresh");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", this->path + "series-1.ics", kOtherClientSeries)));
    this->Refresh();
    // The program starts again and the user edits before any refresh listed the collections.
    const CStringA guid = this->account->GetGuid();
    // The manager is rebuilt from the store as on a new start. The account and calendar objects
    // from before must be looked up again, and no refresh has run yet.
    this->world.ReloadManager();
    this->account = this->world.manager->FindAccountByGuid(guid);
    ASSERT_TRUE(this->account);
    this->calendar = CalendarAt(*this->account, this->path);
    ASSERT_TRUE(this->calendar);
    auto master = this->Open("series-1");
    ASSERT_TRUE(master);
    master->SetSummary(CStringW(u"Saved first thing"));
    EXPECT_EQ(R_OK, this->SaveAndStore(*master));
    const std::string stored = this->Fetch(this->path + "series-1.ics");
    EXPECT_TRUE(Has(stored, "SUMMARY:Saved first thing")) << stored;
    // The stored row took the edit too, without a refresh.
    EXPECT_STREQ(this->Series("series-1")[0].summary, "Saved first thing");
}
