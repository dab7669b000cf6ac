// Series and times in the shapes other clients write them, placed as the month view places
// them: ends and excluded dates given as instants, exceptions that repeat their series' rule,
// occurrences moved across the grid's edge, zone names of every form and times that do not exist.
#include <gtest/gtest.h>

#include "store/StoredZoneOffsets.h"
#include "tests/ui/support/MonthFixture.h"

using namespace orvane::test;
using Names = std::vector<std::string>;

namespace {

using SeriesForms = MonthFixture;

}  // namespace

TEST_F(SeriesForms, AUtcEndTakesInTheLastOccurrenceOfAZonedSeries) {
    seed.Import("acc", "cal",
                std::string(kBerlinZone) +
                    Event("u", "Early",
                          "DTSTART;TZID=Europe/Berlin:20190318T040000\r\nDTEND;TZID=Europe/Berlin:20190318T050000\r\n",
                          "RRULE:FREQ=DAILY;UNTIL=20190320T030000Z\r\n"),
                "u.ics");
    // The series starts at 04:00 Berlin, which is 03:00 UTC while the zone is at +01:00, so the
    // UNTIL instant equals the third start exactly. The end is compared as an instant and taken
    // inclusively, so that start is kept; comparing 04:00 wall time against 03:00 would drop it.
    Start(100, "Europe/Berlin");
    Show(2019, 3);
    EXPECT_EQ(Days("Early"), (Names{"03-18", "03-19", "03-20"}));
}

TEST_F(SeriesForms, AnExcludedStartIsNotShown) {
    seed.Import("acc", "cal",
                Event("p", "Cancelled series",
                      "DTSTART;TZID=Europe/Paris:20230117T090000\r\nDTEND;TZID=Europe/Paris:20230117T100000\r\n",
                      "RRULE:FREQ=WEEKLY;COUNT=3\r\nEXDATE;TZID=Europe/Paris:20230117T090000\r\n"),
                "p.ics");
    Start(100, "Europe/Paris");
    Show(2023, 1);
    // The excluded start still counts toward COUNT=3, so three weekly starts minus the first leave
    // two.
    EXPECT_EQ(Days("Cancelled series"), (Names{"01-24", "01-31"}));
}

TEST_F(SeriesForms, AnExceptionThatRepeatsItsSeriesRuleIsOneOccurrence) {
    seed.Import("acc", "cal",
                Event("r", "Review", "DTSTART:20150302T100000\r\nDTEND:20150302T110000\r\n", "RRULE:FREQ=WEEKLY\r\n") +
                    Event("r", "Review moved", "DTSTART:20150310T140000\r\nDTEND:20150310T150000\r\n",
                          "RECURRENCE-ID:20150309T100000\r\nRRULE:FREQ=WEEKLY\r\n"),
                "r.ics");
    Start();
    Show(2015, 3);
    // The exception names the second Monday by RECURRENCE-ID and carries its own RRULE. It still
    // replaces only that start: the series skips that week, and the moved copy appears once rather
    // than every week. The series runs on past March into the grid's trailing cells.
    EXPECT_EQ(Days("Review"), (Names{"03-02", "03-16", "03-23", "03-30", "04-06"}));
    EXPECT_EQ(Days("Review moved"), (Names{"03-10"}));
}

TEST_F(SeriesForms, AnExcludedDateWrittenInUtcRemovesTheOccurrenceAtItsInstant) {
    seed.Import("acc", "cal",
                std::string(kBerlinZone) +
                    Event("x", "Late call",
                          "DTSTART;TZID=Europe/Berlin:20190304T003000\r\nDTEND;TZID=Europe/Berlin:20190304T013000\r\n",
                          "RRULE:FREQ=WEEKLY;COUNT=4\r\nEXDATE:20190310T233000Z\r\n"),
                "x.ics");
    Start(100, "Europe/Berlin");
    Show(2019, 3);
    // The weekly starts at 00:30 Berlin, at +01:00 throughout, fall at 23:30 UTC on the evening
    // before. The EXDATE is the second start's instant even though its UTC date is a day earlier,
    // so it has to be matched as an instant, not by calendar date.
    EXPECT_EQ(Days("Late call"), (Names{"03-04", "03-18", "03-25"}));
}

TEST_F(SeriesForms, EveryZoneFormTheConverterReadsPlacesTheItemAtItsInstant) {
    const std::string customZone =
        "BEGIN:VTIMEZONE\r\nTZID:Office time\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // 23:00 five hours west of UTC (eight for Santa Isabel) is the next morning in UTC.
    const std::vector<std::pair<std::string, std::string>> zones = {
        {"\"(UTC-05:00) Eastern Time (US & Canada)\"", "4a"},
        {"america/new_york", "4a"},
        {"/mozilla.org/20050126_1/America/New_York", "4a"},
        {"Office time", "4a"},
        {"America/Santa_Isabel", "7a"},
    };
    std::string events = customZone;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const std::string& zone = zones[i].first;
        // Every zone form gets its own event at the same 23:00 wall time, so a misread zone shows
        // up as a different day or hour.
        events += Event("z" + std::to_string(i), "Zone " + std::to_string(i),
                        "DTSTART;TZID=" + zone + ":20260115T230000\r\nDTEND;TZID=" + zone + ":20260115T233000\r\n");
    }
    // A series in the zone its own VTIMEZONE defines, ending at its last start's instant.
    events += Event("s", "Office series",
                    "DTSTART;TZID=Office time:20260112T230000\r\nDTEND;TZID=Office time:20260112T233000\r\n",
                    "RRULE:FREQ=DAILY;UNTIL=20260116T040000Z\r\n");
    seed.Import("acc", "cal", events, "zones.ics");
    // As the program does at start: the zones stored with the items resolve the TZIDs they define.
    InstallStoredZoneOffsetsFinder(seed.Store());
    struct Uninstall {
        ~Uninstall() { RemoveStoredZoneOffsetsFinder(); }
    } uninstall;
    Start();
    Show(2026, 1);
    // Starts at 23:00 -05:00 are 04:00 UTC on the next day, so the series shows from the 13th.
    // UNTIL equals the fourth start's instant, which is kept, giving four days.
    EXPECT_EQ(Days("Office series"), (Names{"01-13", "01-14", "01-15", "01-16"}));
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const std::string summary = "Zone " + std::to_string(i);
        EXPECT_EQ(Days(summary), (Names{"01-16"})) << zones[i].first;
        ROrvaneCalendarItem* item = Find(summary);
        // ASSERT ends the test here when the item is missing, before FormatItemTime can be handed
        // a null pointer.
        ASSERT_NE(item, nullptr) << zones[i].first;
        EXPECT_EQ(view->FormatItemTime(item).ToUtf8(), CStringA(zones[i].second.c_str())) << zones[i].first;
    }
}

TEST_F(SeriesForms, ATimeInsideTheSpringForwardGapShowsAsTheInstantItNamesInEveryDisplayZone) {
    seed.Import("acc", "cal",
                std::string(kBerlinZone) +
                    Event("g", "In the gap",
                          "DTSTART;TZID=Europe/Berlin:20270328T023000\r\nDTEND;TZID=Europe/Berlin:20270328T033000\r\n"),
                "g.ics");
    // 02:30 does not exist in Berlin that night, because the clocks jump from 02:00 to 03:00. The
    // expected labels read it with the offset in force before the gap: +01:00 gives 01:30 UTC,
    // which Berlin shows as 03:30 at +02:00.
    for (const auto& [zone, label] : {std::pair{"Europe/Berlin", "3:30a"}, std::pair{"UTC", "1:30a"}}) {
        // Each pass builds a new view in its own display zone over the same store.
        Start(100, zone);
        Show(2027, 3);
        EXPECT_EQ(Days("In the gap"), (Names{"03-28"})) << zone;
        ASSERT_NE(Find("In the gap"), nullptr) << zone;
        EXPECT_EQ(view->FormatItemTime(Find("In the gap")).ToUtf8(), CStringA(label)) << zone;
    }
}

TEST_F(SeriesForms, OccurrencesMovedAcrossTheGridsEdgeShowWhereTheyWereMovedTo) {
    seed.Import("acc", "cal",
                Event("m", "Weekly", "DTSTART:20150302T100000\r\nDTEND:20150302T110000\r\n", "RRULE:FREQ=WEEKLY\r\n") +
                    Event("m", "Moved out", "DTSTART:20150520T100000\r\nDTEND:20150520T110000\r\n",
                          "RECURRENCE-ID:20150330T100000\r\n") +
                    Event("m", "Moved in", "DTSTART:20150325T150000\r\nDTEND:20150325T160000\r\n",
                          "RECURRENCE-ID:20150504T100000\r\n") +
                    // A series whose only occurrence in the grid is one moved in from after it.
                    Event("n", "Monthly", "DTSTART:20150101T090000\r\nDTEND:20150101T100000\r\n",
                          "RRULE:FREQ=MONTHLY;BYMONTHDAY=1;BYMONTH=1,6\r\n") +
                    Event("n", "Monthly moved in", "DTSTART:20150318T090000\r\nDTEND:20150318T100000\r\n",
                          "RECURRENCE-ID:20150601T090000\r\n"),
                "m.ics");
    Start();
    Show(2015, 3);
    // The 03-30 start is missing because its override moved it to a day outside the grid.
    EXPECT_EQ(Days("Weekly"), (Names{"03-02", "03-09", "03-16", "03-23", "04-06"}));
    EXPECT_TRUE(Days("Moved out").empty());
    // This override's original start lies after the grid. The view therefore has to find overrides
    // by their new times, not only through the starts it expands.
    EXPECT_EQ(Days("Moved in"), (Names{"03-25"}));
    EXPECT_EQ(Days("Monthly moved in"), (Names{"03-18"}));
    // The series' own starts fall only on the first days of two months outside the grid, so none
    // of them shows, while its moved occurrence does.
    EXPECT_TRUE(Days("Monthly").empty());
}
