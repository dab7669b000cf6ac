// A caller with no window loads accounts, refreshes them against a real server and sees every
// change arrive; its own uploads, deletes, moves and imports reach the server.
#include "tests/sync/ServerEndToEnd.h"

#include <filesystem>
#include <iterator>
#include <type_traits>

#include "ical/model/RIcsCalendar.h"
#include "platform/messages/AppMessages.h"

using namespace orvane::test;
namespace messages = platform::messages;

namespace {

// Builds a one-event calendar text with CRLF line ends. Start and end default to a one-hour UTC
// slot; callers that pass times with no trailing Z get floating local times. The arguments are
// pasted in unescaped, so a uid or summary holding CR or LF would add lines of its own.
std::string Event(const std::string& uid, const std::string& summary, const std::string& start = "20240102T100000Z",
                  const std::string& end = "20240102T110000Z") {
    // DTSTAMP is fixed, so two calls with the same arguments give byte-identical text, and a
    // changed summary is the only difference between versions of an item.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:" + start + "\r\nDTEND:" + end + "\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Parses text into a fresh RIcsCalendar for the upload tests. A failed parse is recorded as a
// non-fatal test failure, and the calendar is still returned in whatever state Parse left it.
RRef<RIcsCalendar> Parsed(const std::string& text) {
    auto calendar = MakeRef<RIcsCalendar>();
    EXPECT_EQ(R_OK, calendar->Parse(text.c_str()));
    return calendar;
}

// The account's calendar object whose row has `path`.
const CalendarItemRecord* Row(const std::vector<CalendarItemRecord>& rows, const char* guid) {
    // Returns the first row with this guid whose recurrenceID is empty, that is, the master rather
    // than an overridden instance of a series, or nullptr when no such row exists.
    for (const CalendarItemRecord& row : rows) {
        if (row.guid == guid && row.recurrenceID.IsEmpty()) return &row;
    }
    return nullptr;
}

}  // namespace

// Adds nothing to the base fixture. It exists so that each TYPED_TEST runs once per server type,
// with NewCalendar, Send, Fetch, Connected and world coming from EndToEnd<Server>.
template <typename Server>
class SyncEndToEnd : public EndToEnd<Server> {};

// Instantiates every test below once for each type in AllServers, with ServerNames giving each run
// its name. Tests branch on TypeParam::kChecksIfMatch and TypeParam::kMoves where the servers
// behave differently.
TYPED_TEST_SUITE(SyncEndToEnd, AllServers, ServerNames);

TYPED_TEST(SyncEndToEnd, RefreshBringsCalendarsAndEventsAndAnUnchangedRefreshOnlyAsksForTags) {
    // Both items are put straight over HTTP, as another client would do it, before any account
    // exists. The first refresh must therefore discover both the collection and its contents.
    const std::string path = this->NewCalendar("Work");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + "one.ics", Event("one", "First"))));
    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + "two.ics", Event("two", "Second"))));
    RRef<ROrvaneAccount> account = this->NewAccount();
    RecordingTarget target;
    ASSERT_EQ(R_OK, RefreshAndWait(*account, target.Id()));
    // Posted at the end of the refresh: delivered by a later turn of the event loop.
    EXPECT_TRUE(ProcessEventsUntil([&] { return target.Count(messages::WM_APP_DATA_CHANGED) >= 1; }));
    // Exactly one data-changed and one calendars-changed message arrive for the whole refresh, not
    // one per item or per calendar.
    EXPECT_EQ(1, target.Count(messages::WM_APP_DATA_CHANGED));
    EXPECT_EQ(1, target.Count(messages::WM_APP_CALENDARS_CHANGED));

    RRef<ROrvaneCalendar> work = CalendarAt(*account, path);
    ASSERT_TRUE(work);
    EXPECT_EQ(work->GetDisplayName(), "Work");
    // Items reads the calendar's rows back from the store, so these checks see what was persisted,
    // not what the calendar object holds in memory.
    auto rows = this->world.Items(*work);
    ASSERT_EQ(2u, rows.size());
    ASSERT_NE(nullptr, Row(rows, "one"));
    EXPECT_EQ(Row(rows, "one")->summary, "First");
    // A stored etag is what lets a later refresh decide that an item is unchanged without fetching
    // it.
    EXPECT_FALSE(Row(rows, "one")->etag.IsEmpty());
    // The item file is named as the row says.
    const auto file = std::filesystem::path(this->world.DataFolder()) / "Accounts" / account->GetGuid().GetString() /
                      work->GetGuid().GetString() / "one.ics";
    EXPECT_TRUE(std::filesystem::exists(file)) << file;

    // Nothing changed: one PROPFIND per calendar besides the account's own requests, no REPORT.
    int usable = 0;
    // Only usable calendars get a PROPFIND of their own on refresh, so the expected count is built
    // from this number rather than from the number of collections.
    for (const auto& calendar : account->Calendars()) usable += calendar->IsUsableCalendar() ? 1 : 0;
    TempFolder logFolder("orvane-log");
    RequestLog log(logFolder.Str() + "/requests.log");
    // before is subtracted below, so only the PROPFINDs sent by the second refresh are counted,
    // even if the log already holds entries.
    const int before = log.Count("PROPFIND");
    ASSERT_EQ(R_OK, RefreshAndWait(*account, target.Id()));
    const int accountLevel = 3;  // principal properties twice and the calendar home's listing
    // For example, if two calendars are usable, the second refresh must add exactly 3 + 2 = 5
    // PROPFIND requests.
    EXPECT_EQ(accountLevel + usable, log.Count("PROPFIND") - before);
    // No REPORT means no item data was asked for, because every stored tag matched the server's.
    EXPECT_EQ(0, log.Count("REPORT"));
    EXPECT_EQ(2u, this->world.Items(*work).size());
}

TYPED_TEST(SyncEndToEnd, ServerSideAddsChangesDeletesAndRenamesArrive) {
    const std::string path = this->NewCalendar("Before");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + "keep.ics", Event("keep", "Keep"))));
    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + "change.ics", Event("change", "Old text"))));
    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + "gone.ics", Event("gone", "Gone soon"))));
    RRef<ROrvaneAccount> account = this->NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> calendar = CalendarAt(*account, path);
    ASSERT_TRUE(calendar);
    const CStringA guid = calendar->GetGuid();
    calendar->SetEnabled(0);  // the user's choice survives the server's rename

    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + "change.ics", Event("change", "New text"))));
    ASSERT_TRUE(RSucceeded(this->Send("DELETE", path + "gone.ics")));
    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + "new.ics", Event("new", "Brand new"))));
    // A WebDAV PROPPATCH body that sets only DAV:displayname, the name the client shows as
    // GetDisplayName.
    const std::string rename =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop>"
        "<D:displayname>After</D:displayname></D:prop></D:set></D:propertyupdate>";
    ASSERT_TRUE(RSucceeded(this->Send("PROPPATCH", path, rename, "Content-Type: application/xml")));

    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    auto rows = this->world.Items(*calendar);
    // Three rows were stored, one was deleted and one was added, which leaves three: keep, change
    // and new.
    EXPECT_EQ(3u, rows.size());
    ASSERT_NE(nullptr, Row(rows, "change"));
    EXPECT_EQ(Row(rows, "change")->summary, "New text");
    EXPECT_EQ(nullptr, Row(rows, "gone"));
    EXPECT_NE(nullptr, Row(rows, "new"));
    EXPECT_EQ(calendar->GetDisplayName(), "After");
    EXPECT_EQ(calendar->GetGuid(), guid);
    EXPECT_EQ(0, calendar->GetEnabled());
}

TYPED_TEST(SyncEndToEnd, ACalendarRemovedOnTheServerLosesItsRowItemsAndFolder) {
    const std::string path = this->NewCalendar("Short-lived");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + "x.ics", Event("x", "X"))));
    RRef<ROrvaneAccount> account = this->NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> calendar = CalendarAt(*account, path);
    ASSERT_TRUE(calendar);
    const CStringA guid = calendar->GetGuid();
    // The calendar's files live under Accounts/<account guid>/<calendar guid> in the data folder.
    // The whole folder must go when the calendar goes.
    const auto folder = std::filesystem::path(this->world.DataFolder()) / "Accounts" / account->GetGuid().GetString() /
                        guid.GetString();
    ASSERT_TRUE(std::filesystem::exists(folder));

    ASSERT_TRUE(RSucceeded(this->Send("DELETE", path)));
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    CalendarRecord row;
    // A result other than R_OK from FindCalendar means the calendar's row is gone from the store.
    EXPECT_NE(R_OK, this->world.store->FindCalendar(account->GetGuid(), guid, &row));
    EXPECT_FALSE(CalendarAt(*account, path));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(0, this->world.store->GetCalendarItemCount(guid, account->GetGuid()));
}

TYPED_TEST(SyncEndToEnd, UploadsReachTheServerAndASecondEditNeedsNoRefresh) {
    const std::string path = this->NewCalendar("Uploads");
    RRef<ROrvaneAccount> account = this->NewAccount();
    // Before the first refresh no collection is attached: nothing is sent or stored.
    RRef<ROrvaneCalendar> none = account->GetDefaultCalendar();
    EXPECT_FALSE(none);
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> calendar = CalendarAt(*account, path);
    ASSERT_TRUE(calendar);

    const char* uid = "up load & more@example.test";
    CStringA etag, scheduleTag;
    auto first = Parsed(Event(uid, "Version 1", "20240301T090000", "20240301T100000"));
    // The out parameters receive the entity tag and schedule tag that the server returned for the
    // new resource. The test requires a non-empty etag.
    ASSERT_EQ(R_OK, calendar->UploadItem(first.get(), nullptr, nullptr, nullptr, &etag, &scheduleTag));
    ASSERT_FALSE(etag.IsEmpty());
    // The local row and file are written under the same name UploadItem used, with the tags just
    // returned, so the store matches the server without a refresh.
    ASSERT_EQ(R_OK, calendar->StoreItemFromText(calendar->ServerFileNameForUid(uid), scheduleTag, etag,
                                                first->GetText(), false));
    // A second edit names the new tag and is accepted without a refresh in between.
    CStringA etag2;
    auto second = Parsed(Event(uid, "Version 2", "20240301T090000", "20240301T100000"));
    // The second upload names the schedule tag and etag from the first one as the versions it
    // replaces. Success shows that those tags are still current on the server.
    ASSERT_EQ(R_OK, calendar->UploadItem(second.get(), nullptr, scheduleTag, etag, &etag2, nullptr));
    EXPECT_NE(etag2, etag);
    // The schedule tag is stored as empty here because the second upload did not ask for one back.
    ASSERT_EQ(R_OK, calendar->StoreItemFromText(calendar->ServerFileNameForUid(uid), "", etag2, second->GetText(), false));
    // Fetch reads the resource straight from the server, bypassing the client, to confirm that the
    // second version is what the server holds.
    EXPECT_NE(std::string::npos, this->Fetch(path + "up load & more_example.test.ics").find("Version 2"));

    // The next syncs leave the item as it is: same name, same row, nothing fetched again.
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    TempFolder logFolder("orvane-log");
    RequestLog log(logFolder.Str() + "/requests.log");
    // This sync runs after a full refresh. Issuing no REPORT shows that the etag stored by
    // StoreItemFromText already equals the server's.
    ASSERT_EQ(R_OK, calendar->SyncWithServer(true));
    EXPECT_EQ(0, log.Count("REPORT"));
    auto rows = this->world.Items(*calendar);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(rows[0].summary, "Version 2");
    // The row still carries etag2 from the local store step, so the refresh neither renamed nor
    // re-fetched the item.
    EXPECT_EQ(rows[0].etag, etag2);

    // An upload with a stale tag gets 412 and the server's copy replaces the local one.
    if (!TypeParam::kChecksIfMatch) return;
    auto stale = Parsed(Event(uid, "Stale edit", "20240301T090000", "20240301T100000"));
    // The first etag is outdated now. UploadItem returns the HTTP status 412 as its result, and
    // the row afterwards still shows Version 2, matching the server.
    EXPECT_EQ(412, calendar->UploadItem(stale.get(), nullptr, nullptr, etag));
    rows = this->world.Items(*calendar);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(rows[0].summary, "Version 2");
}

TYPED_TEST(SyncEndToEnd, DeletesRemoveTheResourceTheRowsAndTheFile) {
    const std::string path = this->NewCalendar("Deletes");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + "bye.ics", Event("bye", "Bye"))));
    RRef<ROrvaneAccount> account = this->NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> calendar = CalendarAt(*account, path);
    ASSERT_TRUE(calendar);
    ASSERT_EQ(1u, this->world.Items(*calendar).size());
    const auto file = std::filesystem::path(this->world.DataFolder()) / "Accounts" / account->GetGuid().GetString() /
                      calendar->GetGuid().GetString() / "bye.ics";
    ASSERT_TRUE(std::filesystem::exists(file));

    ASSERT_EQ(R_OK, calendar->DeleteItemOnServer("bye.ics"));
    // Fetch returns an empty string for a resource the server no longer has.
    EXPECT_TRUE(this->Fetch(path + "bye.ics").empty());
    EXPECT_EQ(0u, this->world.Items(*calendar).size());
    EXPECT_FALSE(std::filesystem::exists(file));

    // Another client deleted it first: the delete is done all the same, and the row goes too.
    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + "twice.ics", Event("twice", "Twice"))));
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    ASSERT_EQ(1u, this->world.Items(*calendar).size());
    // The resource is removed behind the client's back, so the client's delete meets a resource
    // that is already gone. It must still return R_OK and drop the row.
    ASSERT_TRUE(RSucceeded(this->Send("DELETE", path + "twice.ics")));
    EXPECT_EQ(R_OK, calendar->DeleteItemOnServer("twice.ics"));
    EXPECT_EQ(0u, this->world.Items(*calendar).size());
}

TYPED_TEST(SyncEndToEnd, AMoveChangesTheStoreOnlyWhenTheServerMoved) {
    const std::string from = this->NewCalendar("From");
    const std::string to = this->NewCalendar("To");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", from + "m.ics", Event("m", "Moving"))));
    RRef<ROrvaneAccount> account = this->NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> source = CalendarAt(*account, from);
    RRef<ROrvaneCalendar> target = CalendarAt(*account, to);
    ASSERT_TRUE(source && target);

    // Arguments are the source file name, the destination path inside the target collection and
    // the target calendar object. The result is either a success code or the server's HTTP status.
    const RResult moved = source->MoveItemOnServer("m.ics", (to + "m.ics").c_str(), target.get());
    if (TypeParam::kMoves) {
        ASSERT_TRUE(RSucceeded(moved)) << moved;
        // The source row is removed as soon as the move succeeds. The target's row is only checked
        // after a refresh has read the moved resource from the server.
        EXPECT_EQ(0u, this->world.Items(*source).size());
        ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
        EXPECT_EQ(1u, this->world.Items(*target).size());
        EXPECT_EQ(0u, this->world.Items(*source).size());
    } else {
        // A server without MOVE support answers 405, which comes back as the result. The source
        // row and the server resource both stay where they were.
        EXPECT_EQ(405, moved);
        EXPECT_EQ(1u, this->world.Items(*source).size());
        EXPECT_FALSE(this->Fetch(from + "m.ics").empty());
    }
}

TYPED_TEST(SyncEndToEnd, AnImportedFileWithSeveralEventsPutsEveryEventOnTheServer) {
    const std::string path = this->NewCalendar("Imports");
    RRef<ROrvaneAccount> account = this->NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> calendar = CalendarAt(*account, path);
    ASSERT_TRUE(calendar);
    const std::string file = this->world.folder.Str() + "/holidays.ics";
    // One VTIMEZONE and three events: an all-day date, a time in the zone the VTIMEZONE defines,
    // and a UTC time. Each event must become its own resource named after its UID.
    std::ofstream(file) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Exporter//EN\r\n"
                           "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                           "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                           "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\n"
                           "TZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
                           "BEGIN:VEVENT\r\nUID:h1\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20241225\r\n"
                           "SUMMARY:Christmas\r\nEND:VEVENT\r\n"
                           "BEGIN:VEVENT\r\nUID:h2\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20241003T090000\r\n"
                           "DTEND;TZID=Europe/Berlin:20241003T100000\r\nSUMMARY:Unity day\r\nEND:VEVENT\r\n"
                           "BEGIN:VEVENT\r\nUID:h3\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240501T080000Z\r\n"
                           "DTEND:20240501T090000Z\r\nSUMMARY:May day\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // ImportIcsFile takes a wide-character path, so the UTF-8 path is converted first.
    ASSERT_EQ(R_OK, calendar->ImportIcsFile(CStringW::FromUtf8(file)));
    for (const char* uid : {"h1", "h2", "h3"}) {
        EXPECT_NE(std::string::npos, this->Fetch(path + uid + ".ics").find(uid)) << uid;
    }
    auto rows = this->world.Items(*calendar);
    // There is one row per event. The VTIMEZONE adds no row of its own.
    EXPECT_EQ(3u, rows.size());
    // The next sync finds the stored tags equal to the server's: nothing is fetched again.
    TempFolder logFolder("orvane-log");
    RequestLog log(logFolder.Str() + "/requests.log");
    ASSERT_EQ(R_OK, calendar->SyncWithServer(true));
    // The import stored the tags the server returned, so a sync right after it finds nothing to
    // fetch.
    EXPECT_EQ(0, log.Count("REPORT"));
    EXPECT_EQ(3u, this->world.Items(*calendar).size());
}

TYPED_TEST(SyncEndToEnd, AnImportedEventKeepsItsAlarmsAndWhatTheRowsDoNotHold) {
    const std::string path = this->NewCalendar("Imports");
    RRef<ROrvaneAccount> account = this->NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> calendar = CalendarAt(*account, path);
    ASSERT_TRUE(calendar);
    const std::string file = this->world.folder.Str() + "/invitation.ics";
    // METHOD:PUBLISH, CATEGORIES, a vendor X- property and two alarms on the first event. The
    // second event uses DURATION instead of DTEND.
    std::ofstream(file) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Exporter//EN\r\nMETHOD:PUBLISH\r\n"
                           "BEGIN:VEVENT\r\nUID:a1\r\nDTSTAMP:20240101T000000Z\r\n"
                           "DTSTART;TZID=Europe/Berlin:20241003T090000\r\nDTEND;TZID=Europe/Berlin:20241003T100000\r\n"
                           "SUMMARY:Review\r\nCATEGORIES:Work\r\nX-EXPORTER-COLOUR:teal\r\n"
                           "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Soon\r\nEND:VALARM\r\n"
                           "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-P1D\r\nEND:VALARM\r\n"
                           "END:VEVENT\r\n"
                           "BEGIN:VEVENT\r\nUID:a2\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20241004T080000Z\r\n"
                           "DURATION:PT90M\r\nSUMMARY:Walk\r\n"
                           "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nDESCRIPTION:Shoes\r\nEND:VALARM\r\n"
                           "END:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_EQ(R_OK, calendar->ImportIcsFile(CStringW::FromUtf8(file)));
    // Every check here reads the server's copy. Properties the rows do not hold, such as alarms,
    // categories and the X- property, must survive the upload unchanged.
    const std::string first = this->Fetch(path + "a1.ics");
    EXPECT_NE(std::string::npos, first.find("TRIGGER:-PT15M")) << first;
    EXPECT_NE(std::string::npos, first.find("TRIGGER:-P1D")) << first;
    EXPECT_NE(std::string::npos, first.find("X-EXPORTER-COLOUR:teal")) << first;
    EXPECT_NE(std::string::npos, first.find("CATEGORIES:Work")) << first;
    // The file has no VTIMEZONE, yet the uploaded resource must carry one for the TZID the event
    // uses.
    EXPECT_NE(std::string::npos, first.find("BEGIN:VTIMEZONE")) << first;
    // METHOD belongs to the exported file as a whole and must not appear in the stored resource.
    EXPECT_EQ(std::string::npos, first.find("METHOD")) << first;
    const std::string second = this->Fetch(path + "a2.ics");
    EXPECT_NE(std::string::npos, second.find("TRIGGER:-PT5M")) << second;
    EXPECT_NE(std::string::npos, second.find("SUMMARY:Walk")) << second;
}

TYPED_TEST(SyncEndToEnd, ImportingTheSameFileTwiceAddsNoRowAndSaysTheEventsWereThere) {
    const std::string path = this->NewCalendar("Imports");
    RRef<ROrvaneAccount> account = this->NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> calendar = CalendarAt(*account, path);
    ASSERT_TRUE(calendar);
    const std::string file = this->world.folder.Str() + "/series.ics";
    // Two VEVENTs share UID s1: a weekly series and an override of its second instance, with
    // quoted TZID values. Together they form one resource.
    std::ofstream(file) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Exporter//EN\r\n"
                           "BEGIN:VEVENT\r\nUID:s1\r\nDTSTAMP:20240101T000000Z\r\n"
                           "DTSTART;TZID=\"Europe/Berlin\":20240902T090000\r\nDTEND;TZID=\"Europe/Berlin\":20240902T100000\r\n"
                           "RRULE:FREQ=WEEKLY;COUNT=4\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\n"
                           "BEGIN:VEVENT\r\nUID:s1\r\nDTSTAMP:20240101T000000Z\r\n"
                           "RECURRENCE-ID;TZID=\"Europe/Berlin\":20240909T090000\r\n"
                           "DTSTART;TZID=\"Europe/Berlin\":20240909T140000\r\nDTEND;TZID=\"Europe/Berlin\":20240909T150000\r\n"
                           "SUMMARY:Weekly (moved)\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_EQ(R_OK, calendar->ImportIcsFile(CStringW::FromUtf8(file)));
    // The master and the override each get a row, which makes two rows for one UID. Row() would
    // only return the master.
    ASSERT_EQ(2u, this->world.Items(*calendar).size());
    // A server that takes a create-only upload over an existing resource just stores it again.
    const RResult again = calendar->ImportIcsFile(CStringW::FromUtf8(file));
    // Servers that check If-Match refuse the create-only upload, and the import reports
    // R_E_ALREADY_EXISTS. Either way the row count must stay at two, both now and after the
    // refresh.
    EXPECT_EQ(TypeParam::kChecksIfMatch ? R_E_ALREADY_EXISTS : R_OK, again);
    EXPECT_EQ(2u, this->world.Items(*calendar).size());
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    EXPECT_EQ(2u, this->world.Items(*calendar).size());
}

TYPED_TEST(SyncEndToEnd, AFileThatIsNotUtf8IsStoredAndSentAsTheSameText) {
    const std::string path = this->NewCalendar("Imports");
    RRef<ROrvaneAccount> account = this->NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> calendar = CalendarAt(*account, path);
    ASSERT_TRUE(calendar);
    // Latin-1 / Windows-1252 bytes: e-acute, u-umlaut and the euro sign (0x80).
    const std::string file = this->world.folder.Str() + "/latin1.ics";
    std::ofstream(file, std::ios::binary) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Exporter//EN\r\n"
                                             "BEGIN:VEVENT\r\nUID:latin1\r\nDTSTAMP:20240101T000000Z\r\n"
                                             "DTSTART:20240501T080000Z\r\nDTEND:20240501T090000Z\r\n"
                                             "SUMMARY:Caf\xe9 M\xfcller \x80 5\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // The import turns the file's single-byte text into UTF-8 before storing and uploading it.
    ASSERT_EQ(R_OK, calendar->ImportIcsFile(CStringW::FromUtf8(file)));
    // The same three characters in UTF-8, which is the form expected in the row, the local file
    // and the server copy.
    const std::string summary = "Caf\xc3\xa9 M\xc3\xbcller \xe2\x82\xac 5";
    const auto rows = this->world.Items(*calendar);
    const CalendarItemRecord* row = Row(rows, "latin1");
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(summary, row->summary.Str());
    // The local file is found through the row's localFileName and read in binary mode, so its
    // bytes are compared without any conversion.
    std::ifstream stored(std::filesystem::path(this->world.DataFolder()) / "Accounts" / account->GetGuid().GetString() /
                             calendar->GetGuid().GetString() / row->localFileName.GetString(),
                         std::ios::binary);
    const std::string storedText((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, storedText.find("SUMMARY:" + summary)) << storedText;
    EXPECT_NE(std::string::npos, this->Fetch(path + "latin1.ics").find("SUMMARY:" + summary));
}

TYPED_TEST(SyncEndToEnd, AnImportedToDoArrivesAndARefusedItemIsReportedWithTheServersStatus) {
    const std::string path = this->NewCalendar("Imports");
    RRef<ROrvaneAccount> account = this->NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> calendar = CalendarAt(*account, path);
    ASSERT_TRUE(calendar);
    // Line ends are LF alone here, unlike the CRLF used elsewhere in this file, so the import must
    // accept both.
    std::string text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Exporter//EN\n";
    // Builds events ev1 to ev7. The single digit i completes the date, so for example i = 3 gives
    // DTSTART:20240503T080000Z. A value of i above 9 would produce an invalid date.
    for (int i = 1; i <= 7; ++i) {
        text += "BEGIN:VEVENT\nUID:ev" + std::to_string(i) + "\nDTSTAMP:20240101T000000Z\nDTSTART:2024050" +
                std::to_string(i) + "T080000Z\nDTEND:2024050" + std::to_string(i) + "T090000Z\nSUMMARY:Event " +
                std::to_string(i) + "\nEND:VEVENT\n";
    }
    // Line ends as some exporters write them (LF alone), a reminder inside, no UID of its own.
    text += "BEGIN:VTODO\nDTSTAMP:20240101T000000Z\nDTSTART:20240510T080000Z\nDUE:20240512T170000Z\n"
            "SUMMARY:File the report\nPRIORITY:1\nBEGIN:VALARM\nACTION:DISPLAY\nTRIGGER:-PT15M\n"
            "DESCRIPTION:Report\nEND:VALARM\nEND:VTODO\nEND:VCALENDAR\n";
    const std::string file = this->world.folder.Str() + "/mixed.ics";
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_EQ(R_OK, calendar->ImportIcsFile(CStringW::FromUtf8(file)));

    const auto rows = this->world.Items(*calendar);
    // Seven events plus the to-do make eight rows.
    ASSERT_EQ(8u, rows.size());
    for (int i = 1; i <= 7; ++i) {
        const std::string uid = "ev" + std::to_string(i);
        EXPECT_NE(std::string::npos, this->Fetch(path + uid + ".ics").find("UID:" + uid)) << uid;
    }
    const CalendarItemRecord* todo = nullptr;
    for (const CalendarItemRecord& row : rows) {
        if (row.type == "VTODO") todo = &row;
    }
    ASSERT_NE(nullptr, todo);
    // The to-do is its own resource, named by the UID it was given, and keeps what the file said.
    const std::string onServer = this->Fetch(path + todo->serverFileName.GetString());
    EXPECT_NE(std::string::npos, onServer.find("BEGIN:VTODO")) << onServer;
    EXPECT_NE(std::string::npos, onServer.find("UID:" + todo->guid.Str())) << onServer;
    EXPECT_NE(std::string::npos, onServer.find("DUE:20240512T170000Z")) << onServer;
    EXPECT_NE(std::string::npos, onServer.find("PRIORITY:1")) << onServer;

    // A resource the server refuses (Radicale: an event and a to-do under one UID) is reported
    // with the server's status; the event beside it arrives and counts as arrived.
    if constexpr (!std::is_same_v<TypeParam, RadicaleServer>) return;
    const std::string clash = this->world.folder.Str() + "/clash.ics";
    std::ofstream(clash, std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Exporter//EN\r\n"
           "BEGIN:VEVENT\r\nUID:both\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240601T080000Z\r\nSUMMARY:Event\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:beside\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240602T080000Z\r\nSUMMARY:Beside\r\nEND:VEVENT\r\n"
           "BEGIN:VTODO\r\nUID:both\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:To-do\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    // The progress variant returns an ImportOutcome that holds the final result and counts of
    // items, instead of a single result code.
    const ImportOutcome outcome = calendar->ImportIcsFileWithProgress(CStringW::FromUtf8(clash), ImportControl{});
    EXPECT_EQ(400, outcome.result);
    EXPECT_EQ(2, outcome.all);
    EXPECT_EQ(1, outcome.arrived);
    EXPECT_NE(std::string::npos, this->Fetch(path + "beside.ics").find("UID:beside"));
    EXPECT_TRUE(this->Fetch(path + "both.ics").empty());
}

TYPED_TEST(SyncEndToEnd, AnAccountDeletedDuringItsRefreshLeavesNothingBehind) {
    const std::string path = this->NewCalendar("Doomed");
    for (int i = 0; i < 30; ++i) {
        const std::string uid = "d" + std::to_string(i);
        ASSERT_TRUE(RSucceeded(this->Send("PUT", path + uid + ".ics", Event(uid, "Doomed"))));
    }
    RRef<ROrvaneAccount> account = this->NewAccount();
    const CStringA guid = account->GetGuid();
    RecordingTarget target;
    // Unlike RefreshAndWait, StartRefresh does not wait for the refresh to finish. DeleteAccount
    // therefore runs while the refresh may still be working through the 30 items.
    account->StartRefresh(target.Id());
    ASSERT_EQ(R_OK, this->world.manager->DeleteAccount(guid));
    // Events are processed until the account stops refreshing, so the checks below see the state
    // left once the worker is done.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !account->IsRefreshing(); }));
    AccountRecord row;
    EXPECT_NE(R_OK, this->world.store->FindAccount(guid, &row));
    EXPECT_EQ(0, this->world.store->GetCalendarCount(guid));
    // The account's folder under Accounts must be gone, along with its row and calendar rows, even
    // though the refresh was running when the delete came.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(this->world.DataFolder()) / "Accounts" / guid.GetString()));
    EXPECT_EQ(0, account->GetLastResult());
    // The manager no longer knows the account, even though this test still holds a reference to
    // it.
    EXPECT_FALSE(this->world.manager->FindAccountByGuid(guid));
}

TYPED_TEST(SyncEndToEnd, AFirstSyncWithAWindowReportsProgressEveryTwoHundredItemsAndStoresThemAll) {
    const std::string path = this->NewCalendar("Many");
    // The 450 items are put through a direct connection to the collection, with a content type, a
    // body and a file name, before any account exists. The account's first sync must therefore
    // fetch all of them.
    auto connection = this->Connected(path);
    for (int i = 0; i < 450; ++i) {
        const std::string uid = "m" + std::to_string(i);
        ASSERT_TRUE(RSucceeded(connection->Put("Content-Type: text/calendar", Event(uid, "Many").c_str(),
                                               (uid + ".ics").c_str())));
    }
    RRef<ROrvaneAccount> account = this->NewAccount();
    RecordingTarget window;
    // The worker waits for each post to be handled here, on the thread that runs the event loop.
    ASSERT_EQ(R_OK, RefreshAndWait(*account, window.Id()));
    // With 450 items, progress is posted at 200 and at 400. No third post comes for the last 50.
    EXPECT_EQ(2, window.Count(messages::WM_APP_SYNC_PROGRESS));
    RRef<ROrvaneCalendar> many = CalendarAt(*account, path);
    ASSERT_TRUE(many);
    // Every item is stored despite the progress posts, so reporting progress does not cut the
    // batch short.
    EXPECT_EQ(450u, this->world.Items(*many).size());
}
