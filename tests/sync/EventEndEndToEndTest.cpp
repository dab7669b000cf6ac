// Events whose end is their start, saved through the item model: strict servers refuse an end
// that is not after the start, so they are written as such servers take them, and read back as
// the same events.
#include "tests/sync/ServerEndToEnd.h"

#include <type_traits>

#include "sync/ROrvaneCalendarItem.h"

using namespace orvane::test;

namespace {

RRef<RIcsDateTime> Value(const char* dbText) {
    auto value = MakeRef<RIcsDateTime>();
    value->SetFromDbText(dbText, "");
    return value;
}

}  // namespace

template <typename Server>
class EventEndEndToEnd : public EndToEnd<Server> {};

TYPED_TEST_SUITE(EventEndEndToEnd, AllServers, ServerNames);

TYPED_TEST(EventEndEndToEnd, AnEventEndingAtItsStartIsSavedAndReadsBackAsTheSameEvent) {
    const std::string path = this->NewCalendar("Instants");
    RRef<ROrvaneAccount> account = this->NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));
    RRef<ROrvaneCalendar> calendar = CalendarAt(*account, path);
    ASSERT_TRUE(calendar);
    // Saved as the event dialog saves, then read again from the server as it does after a save.
    const auto saveAndReadBack = [&](const char* start, const char* end, RRef<ROrvaneCalendarItem>& back) -> RResult {
        auto item = MakeRef<ROrvaneCalendarItem>();
        EXPECT_EQ(R_OK, item->CreateNew(this->world.store.get(), account.get(), calendar.get()));
        item->SetSummary(CStringW(u"Instant"));
        item->SetDTEnd(Value("2030-01-01 00:00").get());
        item->SetDTStart(Value(start).get());
        item->SetDTEnd(Value(end).get());
        const RResult saved = item->Save();
        if (saved != R_OK) return saved;
        EXPECT_EQ(R_OK, item->StoreIfModified());
        EXPECT_EQ(R_OK, calendar->FetchItemFromServer(item->GetServerFileName()));
        EXPECT_EQ(R_OK, calendar->OpenItemByServerFileName(item->GetServerFileName(), &back));
        return back ? R_OK : STG_E_PATHNOTFOUND;
    };

    RRef<ROrvaneCalendarItem> allDay;
    ASSERT_EQ(R_OK, saveAndReadBack("2024-06-04", "2024-06-04", allDay));
    EXPECT_TRUE(allDay->IsAllDay());
    EXPECT_STREQ(allDay->GetDTStart()->GetDbText(), "2024-06-04");
    EXPECT_STREQ(allDay->GetDTEnd()->GetDbText(), "2024-06-05");  // the day it was entered on

    RRef<ROrvaneCalendarItem> timed;
    const RResult saved = saveAndReadBack("2024-06-05 09:30", "2024-06-05 09:30", timed);
    if (std::is_same_v<TypeParam, CyrusServer>) {
        // This Cyrus refuses every form of a timed event without length: the user is told so.
        EXPECT_NE(R_OK, saved);
        return;
    }
    ASSERT_EQ(R_OK, saved);
    EXPECT_STREQ(timed->GetDTStart()->GetDbText(), "2024-06-05 09:30");
    EXPECT_STREQ(timed->GetDTEnd()->GetDbText(), "2024-06-05 09:30");
}
