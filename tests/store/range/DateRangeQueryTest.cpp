/*
 * Tests which stored items and recurring series the store's date-range queries return for a range
 * of days. The fixture opens a store with account "acc" and calendar "cal". Add and AddZoned write
 * rows through AddCalendarItem, and Query turns the returned list into guids, marking exception
 * rows with "/exception", then frees it. Each test stores a few rows, then compares the guids
 * found. The cases cover range edges, items held by two calendars, old, ended and future series,
 * exceptions that move occurrences, rules that cannot step, results that append, quote-laden
 * account text and UTC ends of zoned series.
 */
#include "ical/value/RIcsDateTime.h"
#include "tests/store/data/OpenStoreFixture.h"

#include <set>
#include <string>

namespace orvane::test {
namespace {

// Sets only the date; the time fields stay as a default RDateTime holds them, so a range ending at
// Day(...) ends at that day's start rather than its end.
RDateTime Day(int year, int month, int day) {
    RDateTime date;
    date.year = year;
    date.month = static_cast<std::uint16_t>(month);
    date.day = static_cast<std::uint16_t>(day);
    return date;
}

// The last second of a day: ranges compare whole date-times.
RDateTime EndOf(int year, int month, int day) {
    RDateTime date = Day(year, month, day);
    date.hour = 23;
    date.minute = 59;
    date.second = 59;
    return date;
}

class DateRangeQueryTest : public OpenStoreFixture {
protected:
    void SetUp() override {
        OpenStoreFixture::SetUp();
        MakeAccount("acc");
        MakeCalendar("acc", "cal");
    }
    // dtStart and dtPatternStart both take start, and dtPatternEnd takes end. An empty rid stores
    // a master row with summary "item", a non-empty one an exception row with summary "exception".
    // A failed ASSERT leaves only Add, not the calling test, though gtest still marks the test
    // failed.
    void Add(const char* guid, const char* start, const char* end, const char* rrule = "", const char* rid = "",
             const char* calendar = "cal") {
        CalendarItemRecord item;
        item.guid = guid;
        item.parentCalendarGuid = calendar;
        item.parentAccountGuid = "acc";
        item.dtStart = start;
        item.dtPatternStart = start;
        item.dtPatternEnd = end;
        item.rrule = rrule;
        item.recurrenceID = rid;
        item.summary = rid[0] != '\0' ? "exception" : "item";
        ASSERT_EQ(R_OK, store->AddCalendarItem(guid, rid, calendar, "acc", item));
    }
    // Stores a zoned master with no pattern end, so the series ends only where the rule's UNTIL
    // says.
    void AddZoned(const char* guid, const char* start, const char* zone, const char* rrule) {
        CalendarItemRecord item;
        item.guid = guid;
        item.parentCalendarGuid = "cal";
        item.parentAccountGuid = "acc";
        item.dtStart = start;
        item.dtStartTZ = zone;
        item.dtPatternStart = start;
        item.rrule = rrule;
        item.summary = "item";
        ASSERT_EQ(R_OK, store->AddCalendarItem(guid, "", "cal", "acc", item));
    }
    // guid, or guid + "/exception", of every record found, in order.
    std::vector<std::string> Query(RDateTime from, RDateTime to, const char* account = "acc") {
        // The list starts null and the query fills it. FreeCalendarItemList must set the pointer
        // back to null, which the check after it relies on.
        ItemPointerArray* list = nullptr;
        EXPECT_EQ(R_OK, store->GetCalendarItemsInDateRange(account, from, to, &list));
        std::vector<std::string> found;
        for (int i = 0; i < ItemCount(list); ++i) {
            const CalendarItemRecord* item = ItemAt(list, i);
            found.push_back(std::string(item->guid.GetString()) + (item->recurrenceID.IsEmpty() ? "" : "/exception"));
        }
        store->FreeCalendarItemList(&list);
        EXPECT_EQ(nullptr, list);
        return found;
    }
    using Found = std::vector<std::string>;
};

// "inside" is stored in both calendars but comes back once. "before" starts before the range and
// is not returned, though its end falls inside it. "last-day-timed" starts at 10:00 on the 31st,
// after the midnight at which the range ends.
TEST_F(DateRangeQueryTest, SingleItemsInsideTheRangeOnceEach) {
    MakeCalendar("acc", "cal2");
    Add("inside", "2020-12-05", "2020-12-06");
    Add("inside", "2020-12-05", "2020-12-06", "", "", "cal2");
    Add("before", "2020-11-28 09:00", "2020-11-30 10:00");
    Add("last-day-timed", "2020-12-31 10:00", "2020-12-31 11:00");
    Add("first-day", "2020-11-29", "2020-11-29");
    EXPECT_EQ((Found{"first-day", "inside"}), Query(Day(2020, 11, 29), Day(2020, 12, 31)));
}

// Each pass disables one calendar and enables the other. The single row returned for "both" must
// come from the enabled one, whichever that is.
TEST_F(DateRangeQueryTest, AnItemTwoCalendarsHoldComesFromTheShownOne) {
    MakeCalendar("acc", "cal2");
    Add("both", "2020-12-05", "2020-12-06");
    Add("both", "2020-12-05", "2020-12-06", "", "", "cal2");
    for (const std::string hidden : {"cal", "cal2"}) {
        for (const char* guid : {"cal", "cal2"}) {
            CalendarRecord calendar;
            ASSERT_EQ(R_OK, store->FindCalendar("acc", guid, &calendar));
            calendar.enabled = hidden == guid ? 0 : 1;
            ASSERT_EQ(R_OK, store->UpdateCalendar("acc", &calendar));
        }
        SharedItemList rows;
        ASSERT_EQ(R_OK, store->GetSharedItemsInDateRange("acc", Day(2020, 11, 29), Day(2020, 12, 31), &rows));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NE(rows[0]->parentCalendarGuid.Str(), hidden);
    }
}

// 4 January 2010 is a Monday, so "weekly" has Mondays in the first range. "ended" stopped in 2019,
// and "future" starts on 4 January 2021, after the range's 2 January end.
TEST_F(DateRangeQueryTest, OldWeeklySeriesAndEndedOnes) {
    Add("weekly", "2010-01-04 09:00", "", "FREQ=WEEKLY");
    Add("ended", "2010-01-04 09:00", "2019-06-01 09:00", "FREQ=WEEKLY;UNTIL=20190601T090000");
    Add("future", "2021-01-04 09:00", "", "FREQ=WEEKLY");
    EXPECT_EQ((Found{"weekly"}), Query(Day(2020, 11, 29), Day(2021, 1, 2)));
    // A range of Tuesday to Sunday holds no Monday.
    EXPECT_EQ((Found{}), Query(Day(2020, 12, 1), Day(2020, 12, 6)));
}

// RepeatingRows decides whether a series is returned only for an occurrence inside the range
// (Occurring), or also when its span covers the range (Reaching). "ended" and "future" do neither,
// so they are missing from both lists.
TEST_F(DateRangeQueryTest, SeriesReachingTheRangeAreGivenUnsteppedOnlyWhenAsked) {
    Add("weekly", "2010-01-04 09:00", "", "FREQ=WEEKLY");
    Add("ended", "2010-01-04 09:00", "2019-06-01 09:00", "FREQ=WEEKLY;UNTIL=20190601T090000");
    Add("future", "2021-01-04 09:00", "", "FREQ=WEEKLY");
    // Tuesday to Sunday: the Monday series reaches the range without an occurrence in it.
    const auto guids = [this](RepeatingRows series) {
        SharedItemList rows;
        EXPECT_EQ(R_OK, store->GetSharedItemsInDateRange("acc", Day(2020, 12, 1), Day(2020, 12, 6), &rows,
                                                         ItemTexts::ForDrawing, ExceptionRows::Shown, nullptr,
                                                         series));
        Found found;
        for (const auto& row : rows) found.push_back(row->guid.Str());
        return found;
    };
    EXPECT_EQ((Found{}), guids(RepeatingRows::Occurring));
    EXPECT_EQ((Found{"weekly"}), guids(RepeatingRows::Reaching));
}

// 7 January 2020 is a Tuesday. The exception's recurrence ID names the 1 December occurrence in
// the Europe/Berlin zone.
TEST_F(DateRangeQueryTest, ExceptionsReplaceTheirOccurrences) {
    // Tuesdays at 09:00; 1 December moved to Thursday 3 December.
    Add("tue", "2020-01-07 09:00", "", "FREQ=WEEKLY;BYDAY=TU");
    Add("tue", "2020-12-03 09:00", "2020-12-03 10:00", "", "TZID=Europe/Berlin:20201201T090000");
    // The range from Wednesday the 2nd to the start of Saturday the 5th holds no Tuesday, yet the
    // master comes back along with its exception.
    EXPECT_EQ((Found{"tue", "tue/exception"}), Query(Day(2020, 12, 2), Day(2020, 12, 5)));
    // The moved occurrence leaves its day empty, and the series goes on from its regular dates.
    EXPECT_EQ((Found{}), Query(Day(2020, 11, 30), EndOf(2020, 12, 1)));
    EXPECT_EQ((Found{"tue"}), Query(Day(2020, 12, 8), EndOf(2020, 12, 8)));
}

// The recurrence ID has no zone here. Its occurrence moved to March, and Tuesday 8 December must
// still be found.
TEST_F(DateRangeQueryTest, OccurrenceMovedOutOfTheRangeDoesNotHideTheNextOne) {
    Add("tue", "2020-01-07 09:00", "", "FREQ=WEEKLY;BYDAY=TU");
    Add("tue", "2021-03-01 09:00", "2021-03-01 10:00", "", "20201201T090000");
    EXPECT_EQ((Found{"tue"}), Query(Day(2020, 12, 1), Day(2020, 12, 10)));
}

// The exception for 1 December lands on 24 November, the series' own first occurrence. The
// Wednesday-to-Monday range holds no Tuesday, so the query must come back empty rather than keep
// stepping.
TEST_F(DateRangeQueryTest, ExceptionMovedOntoAnEarlierOccurrenceStillEnds) {
    Add("loop", "2020-11-24 09:00", "", "FREQ=WEEKLY");
    Add("loop", "2020-11-24 09:00", "2020-11-24 10:00", "", "20201201T090000");
    EXPECT_EQ((Found{}), Query(Day(2020, 12, 2), Day(2020, 12, 7)));
}

// A zero interval, an unknown frequency, a 30 February that never comes and a start holding only
// year and month must give nothing. The query must still return.
TEST_F(DateRangeQueryTest, RulesThatCannotStepEndTheExpansion) {
    Add("zero", "2020-01-01 09:00", "", "FREQ=DAILY;INTERVAL=0");
    Add("bogus", "2020-01-01 09:00", "", "FREQ=FORTNIGHTLY");
    Add("never", "2020-01-01 09:00", "", "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30");
    Add("broken-start", "2020-01", "", "FREQ=DAILY");
    Add("exdated", "2020-12-01", "", "FREQ=DAILY");
    CalendarItemRecord all;
    ASSERT_EQ(R_OK, store->FindCalendarItem("exdated", "", "cal", "acc", &all));
    all.exDates = "EXDATE;VALUE=DATE:20201203\r\nEXDATE;VALUE=DATE:20201204\r\n";
    EXPECT_EQ(R_OK, store->UpdateCalendarItem("exdated", "", "cal", "acc", all));
    // The daily "exdated" series has its occurrences on the 3rd and 4th excluded. Extending the
    // range to the 5th brings in the 5th's occurrence.
    EXPECT_EQ((Found{}), Query(Day(2020, 12, 3), Day(2020, 12, 4)));
    EXPECT_EQ((Found{"exdated"}), Query(Day(2020, 12, 3), Day(2020, 12, 5)));
}

// Querying twice into the same list appends, so the one stored item appears twice.
TEST_F(DateRangeQueryTest, ResultsAppendAndHostileAccountFindsNothing) {
    Add("a", "2020-12-05", "2020-12-05");
    ItemPointerArray* list = nullptr;
    ASSERT_EQ(R_OK, store->GetCalendarItemsInDateRange("acc", Day(2020, 12, 1), Day(2020, 12, 31), &list));
    ASSERT_EQ(R_OK, store->GetCalendarItemsInDateRange("acc", Day(2020, 12, 1), Day(2020, 12, 31), &list));
    EXPECT_EQ(2, ItemCount(list));
    EXPECT_TRUE(store->IsItemInList(*ItemAt(list, 1), list));
    store->FreeCalendarItemList(&list);
    // Freeing an already freed list, or through a null pointer, must be accepted without effect.
    store->FreeCalendarItemList(&list);
    store->FreeCalendarItemList(nullptr);
    EXPECT_FALSE(store->IsItemInList(CalendarItemRecord(), nullptr));

    // Account text carrying quotes matches no account, and the one stored row is still there
    // afterwards.
    EXPECT_EQ((Found{}), Query(Day(2020, 12, 1), Day(2020, 12, 31), "x' or '1'='1"));
    EXPECT_EQ(1, Scalar("select count(*) from CalendarItems"));
}

// The exception's recurrence ID names zone "X". It is found for an occurrence given in
// Europe/Berlin at the same local time.
TEST_F(DateRangeQueryTest, ExceptionLookUpAndStartReplacement) {
    Add("s", "2020-01-07 09:00", "", "FREQ=WEEKLY");
    Add("s", "2020-12-03 11:30:15", "", "", "TZID=X:20201201T090000");
    CalendarItemRecord master;
    ASSERT_EQ(R_OK, store->FindCalendarItem("s", "", "cal", "acc", &master));
    RIcsDateTime* occurrence = new RIcsDateTime;
    occurrence->SetFromIcs("Europe/Berlin", "20201201T090000");
    CalendarItemRecord exception;
    ASSERT_EQ(R_OK, store->FindRecurrenceException(master, occurrence, "acc", &exception, nullptr));
    // GetItemStartDateTime replaces the occurrence's time with the exception's start
    // (20201203T113015) but keeps the occurrence's zone.
    ASSERT_EQ(R_OK, store->GetItemStartDateTime(occurrence, exception));
    EXPECT_STREQ("20201203T113015", occurrence->GetCompactText());
    EXPECT_STREQ("Europe/Berlin", occurrence->tzid);
    // The occurrence now holds 3 December, for which no exception exists, so the look-up fails
    // with STG_E_PATHNOTFOUND.
    EXPECT_EQ(STG_E_PATHNOTFOUND, store->FindRecurrenceException(master, occurrence, "acc", &exception, nullptr));
    occurrence->Release();
    // The master counts as in range on the 3rd through its exception, and not on the 1st, whose
    // occurrence moved away.
    EXPECT_TRUE(store->IsRecurringItemInDateRange(master, "acc", Day(2020, 12, 3), EndOf(2020, 12, 3), nullptr));
    EXPECT_FALSE(store->IsRecurringItemInDateRange(master, "acc", Day(2020, 12, 1), EndOf(2020, 12, 1), nullptr));
}

// A UTC end names an instant: the last occurrence is the one at that instant in the series' own zone.
TEST_F(DateRangeQueryTest, UtcEndOfAZonedSeriesKeepsExactlyItsLastOccurrence) {
    // 09:00 in Berlin is 08:00 UTC: the occurrence of the 10th is the last one.
    AddZoned("east", "2020-12-01 09:00", "Europe/Berlin", "FREQ=DAILY;UNTIL=20201210T080000Z");
    // 22:00 in New York on the 10th is 03:00 UTC on the 11th; its midnight is past the end.
    AddZoned("west", "2020-12-09 20:00", "America/New_York", "FREQ=HOURLY;INTERVAL=2;UNTIL=20201211T030000Z");
    // The Windows name of a zone holds the same rules.
    AddZoned("east-key", "2020-06-01 09:00", "W. Europe Standard Time", "FREQ=DAILY;UNTIL=20200610T070000Z");
    // On 10 December, "east" has its 09:00 Berlin occurrence (08:00 UTC, the UNTIL) and "west" has
    // its 22:00 New York one (03:00 UTC on the 11th).
    EXPECT_EQ((Found{"east", "west"}), Query(Day(2020, 12, 10), EndOf(2020, 12, 10)));
    EXPECT_EQ((Found{}), Query(Day(2020, 12, 11), EndOf(2020, 12, 11)));
    // In June Berlin is two hours ahead of UTC, so the UNTIL of 07:00 UTC is 09:00 on the 10th,
    // the last occurrence.
    EXPECT_EQ((Found{"east-key"}), Query(Day(2020, 6, 10), EndOf(2020, 6, 10)));
    EXPECT_EQ((Found{}), Query(Day(2020, 6, 11), EndOf(2020, 6, 11)));
}

}  // namespace
}  // namespace orvane::test
