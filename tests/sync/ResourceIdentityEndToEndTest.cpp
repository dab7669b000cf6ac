// Which stored rows stand for which server resource, when other clients reuse a resource's name
// or spell a UID with escapes: one event is one row, and a delete removes the event shown.
#include "tests/sync/ServerEndToEnd.h"

#include "sync/ROrvaneCalendarItem.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace orvane::test;

namespace {

std::string ResourceText(const std::string& uidLine, const std::string& summary) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other client//EN\r\nBEGIN:VEVENT\r\n" + uidLine +
           "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240102T100000Z\r\nDTEND:20240102T110000Z\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

template <typename Server>
class ResourceIdentityEndToEnd : public EndToEnd<Server> {
protected:
    std::filesystem::path ItemFile(ROrvaneAccount& account, ROrvaneCalendar& calendar, const char* name) {
        return std::filesystem::path(this->world.DataFolder()) / "Accounts" / account.GetGuid().GetString() /
               calendar.GetGuid().GetString() / name;
    }
};

TYPED_TEST_SUITE(ResourceIdentityEndToEnd, AllServers, ServerNames);

TYPED_TEST(ResourceIdentityEndToEnd, ANameReusedForAnotherEventLeavesNoRowOfTheOldOne) {
    const std::string path = this->NewCalendar("Reused");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + "x.ics", ResourceText("UID:old-event", "Old"))));
    RRef<ROrvaneAccount> account = this->NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> calendar = CalendarAt(*account, path);
    ASSERT_TRUE(calendar);
    ASSERT_EQ(1u, this->world.Items(*calendar).size());

    // Another client deletes the event and makes a different one under the same name.
    ASSERT_TRUE(RSucceeded(this->Send("DELETE", path + "x.ics")));
    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + "x.ics", ResourceText("UID:new-event", "New"))));
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    const auto rows = this->world.Items(*calendar);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(rows[0].guid, "new-event");
    EXPECT_EQ(rows[0].summary, "New");
    // The file now holds the new event, and stays.
    EXPECT_NE(FileText(this->ItemFile(*account, *calendar, "x.ics")).find("UID:new-event"), std::string::npos);
}

// A UID holding ';' or ',' as an exporter writes it, and as a strict server gives it back
// (escaped, as TEXT): one event, one row, and an edit keeps the server's spelling.
TYPED_TEST(ResourceIdentityEndToEnd, AUidWithEscapesIsOneEventHoweverItIsSpelt) {
    const std::string path = this->NewCalendar("Escapes");
    RRef<ROrvaneAccount> account = this->NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> calendar = CalendarAt(*account, path);
    ASSERT_TRUE(calendar);
    const std::string file = this->world.folder.Str() + "/export.ics";
    std::ofstream(file) << ResourceText("UID:team;room,42", "Plain");
    ASSERT_EQ(R_OK, calendar->ImportIcsFile(CStringW::FromUtf8(file)));
    auto rows = this->world.Items(*calendar);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(rows[0].guid, "team;room,42");
    const CStringA name = rows[0].serverFileName;

    // The server gives it back escaped, as a strict one does (another client writes it so here).
    ASSERT_TRUE(RSucceeded(this->Send("DELETE", path + name.GetString())));
    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + name.GetString(), ResourceText("UID:team\\;room\\,42", "Escaped"))));
    ASSERT_EQ(R_OK, calendar->FetchItemFromServer(name));
    rows = this->world.Items(*calendar);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(rows[0].guid, "team;room,42");
    EXPECT_EQ(rows[0].summary, "Escaped");

    auto item = MakeRef<ROrvaneCalendarItem>();
    ASSERT_EQ(R_OK, item->InitFromRecord(this->world.store.get(), account.get(), rows[0]));
    item->SetSummary(CStringW(u"Edited"));
    ASSERT_EQ(R_OK, item->Save());
    EXPECT_EQ(R_OK, item->StoreIfModified());
    EXPECT_NE(this->Fetch(path + name.GetString()).find("UID:team\\;room\\,42\r\n"), std::string::npos);
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    rows = this->world.Items(*calendar);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(rows[0].summary, "Edited");
}

// A store that keyed rows by the UID as spelt holds the escaped form: the next full sync keys
// the event anew, and it stays one row.
TYPED_TEST(ResourceIdentityEndToEnd, ARowKeyedByAnEscapedUidIsKeyedAnew) {
    const std::string path = this->NewCalendar("Older store");
    ASSERT_TRUE(RSucceeded(this->Send("PUT", path + "x.ics", ResourceText("UID:team\\;room\\,42", "Kept"))));
    RRef<ROrvaneAccount> account = this->NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> calendar = CalendarAt(*account, path);
    ASSERT_TRUE(calendar);
    ASSERT_EQ(1u, this->world.Items(*calendar).size());
    this->world.store->Connection().execDML("update CalendarItems set guid='team\\;room\\,42';");

    ASSERT_EQ(R_OK, calendar->SyncWithServer(true));
    const auto rows = this->world.Items(*calendar);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(rows[0].guid, "team;room,42");
    EXPECT_EQ(rows[0].summary, "Kept");
}
