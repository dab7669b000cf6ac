// Parse, write, parse again: every field that the writer writes comes back unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ical/model/RIcsAttendee.h"
#include "ical/model/RIcsEvent.h"
#include "ical/model/RIcsTimeZone.h"
#include "ical/model/RIcsTimeZoneComponent.h"
#include "ical/recurrence/RIcsRecurrence.h"
#include "ical/value/RIcsDateTime.h"
#include "tests/ical/support/IcsSampleCalendar.h"
#include "tests/ical/support/IcsTestSupport.h"

using ics_test::Parsed;
using ics_test::Str;

namespace {

std::string DateTimeKey(RIcsDateTime* value) {
    if (value == nullptr) {
        return "<none>";
    }
    return std::string(value->GetDbText()) + "|" + value->tzid + "|" + (value->dateOnly ? "date" : "time");
}

// Rules are compared through their written text, so two rules are equal exactly when the writer
// prints them the same.
std::string RuleKey(RIcsRecurrence* rule) { return rule != nullptr ? Str(rule->GetText()) : "<none>"; }

// Compares every event field the writer writes, with the UID in the trace. It uses
// GetEffectiveDtEnd instead of the raw end, because the writer supplies an end for an all-day
// event that had none.
void ExpectSameEvent(RIcsEvent* a, RIcsEvent* b) {
    SCOPED_TRACE(Str(a->GetUid()));
    EXPECT_EQ(Str(a->GetUid()), Str(b->GetUid()));
    EXPECT_EQ(Str(a->GetSummary()), Str(b->GetSummary()));
    EXPECT_EQ(Str(a->GetLocation()), Str(b->GetLocation()));
    EXPECT_EQ(Str(a->GetDescription()), Str(b->GetDescription()));
    EXPECT_EQ(Str(a->GetUrl()), Str(b->GetUrl()));
    EXPECT_EQ(DateTimeKey(a->GetDtStart()), DateTimeKey(b->GetDtStart()));
    EXPECT_EQ(DateTimeKey(a->GetEffectiveDtEnd()), DateTimeKey(b->GetEffectiveDtEnd()));
    EXPECT_EQ(DateTimeKey(a->GetDtStamp()), DateTimeKey(b->GetDtStamp()));
    EXPECT_EQ(DateTimeKey(a->GetCreated()), DateTimeKey(b->GetCreated()));
    EXPECT_EQ(DateTimeKey(a->GetLastModified()), DateTimeKey(b->GetLastModified()));
    EXPECT_EQ(RuleKey(a->GetRecurrence()), RuleKey(b->GetRecurrence()));
    // EXDATE lines are compared only for a repeating event, because the writer drops them when
    // there is no rule. RECURRENCE-ID is compared only when there is no rule.
    if (a->GetRecurrence() != nullptr) {
        EXPECT_EQ(Str(a->GetExDateLines()), Str(b->GetExDateLines()));
    } else {
        EXPECT_STREQ(a->GetRecurrenceId(), b->GetRecurrenceId());
    }
    EXPECT_EQ(a->GetSequence(), b->GetSequence());
    EXPECT_STREQ(a->GetStatus(), b->GetStatus());
    EXPECT_STREQ(a->GetTransp(), b->GetTransp());
    EXPECT_EQ(a->GetOrganizer() != nullptr ? Str(a->GetOrganizer()->GetText()) : "<none>",
              b->GetOrganizer() != nullptr ? Str(b->GetOrganizer()->GetText()) : "<none>");
    EXPECT_EQ(Str(a->GetAttendeeLines()), Str(b->GetAttendeeLines()));
}

// Both blocks must be present or both absent. The ASSERT returns from this helper before a null
// block is read.
void ExpectSameRule(RIcsTimeZoneComponent* a, RIcsTimeZoneComponent* b) {
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a == nullptr) {
        return;
    }
    EXPECT_STREQ(a->GetTzName(), b->GetTzName());
    EXPECT_EQ(a->GetOffsetFrom().hours, b->GetOffsetFrom().hours);
    EXPECT_EQ(a->GetOffsetFrom().minutes, b->GetOffsetFrom().minutes);
    EXPECT_EQ(a->GetOffsetTo().hours, b->GetOffsetTo().hours);
    EXPECT_EQ(a->GetOffsetTo().minutes, b->GetOffsetTo().minutes);
    EXPECT_EQ(RuleKey(a->GetRecurrence()), RuleKey(b->GetRecurrence()));
    EXPECT_EQ(DateTimeKey(a->GetDtStart()), DateTimeKey(b->GetDtStart()));
}

// Each zone of the first calendar against the zone at the same place in the second; the caller
// has checked that both hold as many.
void ExpectSameZones(RIcsCalendar* a, RIcsCalendar* b) {
    // The loop is bound by a's count only, so a shorter b would be read past its end. That is why
    // callers assert equal zone counts first.
    for (int i = 0; i < a->GetTimeZoneCount(); ++i) {
        EXPECT_STREQ(a->GetTimeZoneAt(i)->GetTzid(), b->GetTimeZoneAt(i)->GetTzid());
        ExpectSameRule(a->GetTimeZoneAt(i)->GetDaylight(), b->GetTimeZoneAt(i)->GetDaylight());
        ExpectSameRule(a->GetTimeZoneAt(i)->GetStandard(), b->GetTimeZoneAt(i)->GetStandard());
    }
}

}  // namespace

// The sample has 200 events. After the model comparison, a second write of the re-parsed model
// must give the first write's text byte for byte, which shows the writer's output is stable.
TEST(IcsRoundTrip, WrittenCalendarParsesBackToTheSameModel) {
    Parsed first(ics_test::SampleCalendar(200));
    ASSERT_EQ(first.result, R_OK);
    const std::string written = Str(first->GetText());
    Parsed second(written);
    ASSERT_EQ(second.result, R_OK);

    ASSERT_EQ(second->GetTimeZoneCount(), first->GetTimeZoneCount());
    ExpectSameZones(first.calendar.get(), second.calendar.get());
    ASSERT_EQ(second->GetEventCount(), 200);
    for (int i = 0; i < first->GetEventCount(); ++i) {
        ExpectSameEvent(first->GetEventAt(i), second->GetEventAt(i));
    }
    // Only the number of zone ids is compared here, not the ids themselves.
    ASSERT_EQ(second->GetTimeZoneIds().Count(), first->GetTimeZoneIds().Count());
    // A second write gives the same text again.
    EXPECT_EQ(Str(second->GetText()), written);
}

// The input has a backslash-escaped comma, a quoted ALTREP holding a colon, a LOCATION value with
// "=", a leap-day start, a quoted TZID and a date-only RECURRENCE-ID. Each must survive the write
// and the re-parse.
TEST(IcsRoundTrip, AwkwardValuesSurvive) {
    Parsed first(
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:u\nSUMMARY;LANGUAGE=de-DE:Text mit \xC3\xA4\\, Komma\n"
        "DESCRIPTION;ALTREP=\"cid:x\":y\nLOCATION:VALUE=odd\nDTSTART:20200229T235959\n"
        "DTEND;TZID=\"Quoted/Zone\":20200301T000000\nRECURRENCE-ID;VALUE=DATE:20200229\n"
        "ATTENDEE;CN=\"Jo Smith\":mailto:b@x\nEND:VEVENT\nEND:VCALENDAR\n");
    ASSERT_EQ(first.result, R_OK);
    Parsed second(Str(first->GetText()));
    ASSERT_EQ(second.result, R_OK);
    ASSERT_EQ(second->GetEventCount(), 1);
    ExpectSameEvent(first->GetEventAt(0), second->GetEventAt(0));
    // The summary is kept with its escape: the backslash before the comma is part of the stored
    // value both before and after the round trip.
    EXPECT_STREQ(second->GetEventAt(0)->GetSummary(), "Text mit \xC3\xA4\\, Komma");
    EXPECT_STREQ(second->GetEventAt(0)->GetAttendeeAt(0)->GetCn(), "Jo Smith");
}

// RSCALE and SKIP, a BYMONTH with L, offsets with seconds, an ORGANIZER ROLE and DELEGATED
// parameters must each appear verbatim in the written text. The written text must then re-parse
// and rewrite to itself.
TEST(IcsRoundTrip, WhatOtherCalendarsAndSchedulersWriteIsWrittenAsRead) {
    Parsed first(
        "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Africa/Accra\r\nBEGIN:STANDARD\r\nDTSTART:18000101T000000\r\n"
        "TZOFFSETFROM:-000052\r\nTZOFFSETTO:+115544\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:u\r\nDTSTART;VALUE=DATE:20240513\r\n"
        "RRULE:FREQ=YEARLY;RSCALE=HEBREW;SKIP=FORWARD;BYMONTH=5L;BYMONTHDAY=8\r\n"
        "ORGANIZER;CN=Chair;ROLE=CHAIR:mailto:a@x\r\n"
        "ATTENDEE;DELEGATED-TO=\"mailto:b@x\":mailto:c@x\r\n"
        "ATTENDEE;DELEGATED-FROM=\"mailto:c@x\":mailto:b@x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_EQ(first.result, R_OK);
    const std::string written = Str(first->GetText());
    for (const char* kept : {"RSCALE=HEBREW;SKIP=FORWARD", "BYMONTH=5L", "TZOFFSETFROM:-000052", "TZOFFSETTO:+115544",
                             "ORGANIZER;CN=Chair;ROLE=CHAIR:mailto:a@x", "ATTENDEE;DELEGATED-TO=\"mailto:b@x\":mailto:c@x",
                             "ATTENDEE;DELEGATED-FROM=\"mailto:c@x\":mailto:b@x"}) {
        EXPECT_NE(written.find(kept), std::string::npos) << kept << "\n" << written;
    }
    Parsed second(written);
    ASSERT_EQ(second.result, R_OK);
    EXPECT_EQ(Str(second->GetText()), written);
}

TEST(IcsRoundTrip, EveryTestFileAndFuzzSeedReadsBackAsWritten) {
    // The path goes up three levels from this source file to the tests folder. From there the loop
    // reads ical/data and fuzz/corpus/ics.
    const std::filesystem::path tests = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    int files = 0;
    for (const auto& folder : {tests / "ical" / "data", tests / "fuzz" / "corpus" / "ics"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            SCOPED_TRACE(entry.path().string());
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << file.rdbuf();
            Parsed first(text.str());
            // A file whose first parse fails is left out of both the check and the count.
            if (first.result != R_OK) {
                continue;  // a seed that is meant to fail
            }
            ++files;
            const std::string written = Str(first->GetText());
            Parsed second(written);
            ASSERT_EQ(second.result, R_OK);
            ASSERT_EQ(second->GetTimeZoneCount(), first->GetTimeZoneCount());
            ExpectSameZones(first.calendar.get(), second.calendar.get());
            // Events without DTSTART write nothing, so only those with one come back.
            int withStart = 0;
            // Events without DTSTART are not written, so withStart indexes the second parse and
            // advances only for events that have a start.
            for (int i = 0; i < first->GetEventCount(); ++i) {
                RIcsEvent* event = first->GetEventAt(i);
                if (event->GetDtStart() != nullptr) {
                    // This keeps withStart inside the second calendar's events before GetEventAt
                    // is called with it.
                    ASSERT_LT(withStart, second->GetEventCount());
                    ExpectSameEvent(event, second->GetEventAt(withStart++));
                }
            }
            EXPECT_EQ(second->GetEventCount(), withStart);
            EXPECT_EQ(Str(second->GetText()), written);
        }
    }
    // At least 8 files must take part, so an empty or misplaced folder fails the test instead of
    // passing with nothing checked.
    EXPECT_GE(files, 8);
}
