// The component structure the parser builds and the result codes it gives for bad structure.
#include <gtest/gtest.h>

#include <string>

#include "ical/model/RIcsEvent.h"
#include "ical/model/RIcsTimeZone.h"
#include "ical/model/RIcsTimeZoneComponent.h"
#include "ical/model/RIcsToDo.h"
#include "ical/value/RIcsDateTime.h"
#include "tests/ical/support/IcsSampleCalendar.h"
#include "tests/ical/support/IcsTestSupport.h"

using ics_test::Parsed;
using ics_test::Str;

namespace {

// Removes every CR so that the sample zones match kCalendar's LF-only lines. The line-end tests
// can then swap each LF for the ending they want without leaving stray CRs behind.
std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The sample's zones (Berlin, New York, St John's), events, a to-do and a journal; LF line ends.
const std::string kCalendar =
    "BEGIN:VCALENDAR\n"
    "VERSION:2.0\n"
    "PRODID:-//Sample//EN\n"
    "X-WR-TIMEZONE:Europe/Berlin\n" +
    WithoutCr(ics_test::SampleTimeZones()) +
    "BEGIN:VEVENT\n"
    "UID:one\n"
    "SUMMARY:First\n"
    "DTSTART;TZID=Europe/Berlin:20201231T101530\n"
    "DTEND;TZID=Europe/Berlin:20201231T111530\n"
    "BEGIN:VALARM\n"
    "ACTION:DISPLAY\n"
    "DESCRIPTION:alarm text\n"
    "END:VALARM\n"
    "DESCRIPTION:event text\n"
    "END:VEVENT\n"
    "BEGIN:VTODO\n"
    "UID:todo\n"
    "END:VTODO\n"
    "BEGIN:VJOURNAL\n"
    "UID:journal\n"
    "BEGIN:VEVENT\n"
    "UID:inside-journal\n"
    "END:VEVENT\n"
    "END:VJOURNAL\n"
    "BEGIN:VEVENT\n"
    "UID:two\n"
    "DTSTART:20210101T090000Z\n"
    "END:VEVENT\n"
    "END:VCALENDAR\n";

// Runs the shared checks on kCalendar. Each test calls it for one way of writing the same text. An
// ASSERT failure returns only from this helper, so the calling loop goes on to the next line
// ending.
void ExpectSampleStructure(const Parsed& parsed) {
    ASSERT_EQ(parsed.result, R_OK);
    EXPECT_STREQ(parsed->GetName(), "VCALENDAR");
    EXPECT_STREQ(parsed->GetProdId(), "-//Sample//EN");
    ASSERT_EQ(parsed->GetTimeZoneCount(), 3);
    RIcsTimeZone* zone = parsed->GetTimeZoneAt(0);
    EXPECT_STREQ(zone->GetTzid(), "Europe/Berlin");
    ASSERT_NE(zone->GetDaylight(), nullptr);
    EXPECT_STREQ(zone->GetDaylight()->GetTzName(), "CEST");
    EXPECT_EQ(zone->GetDaylight()->GetOffsetTo().hours, 2);
    EXPECT_NE(zone->GetDaylight()->GetRecurrence(), nullptr);
    // St John's is zone 2. It has a STANDARD block and no DAYLIGHT block, so only GetStandard is
    // used for the offset and start checks below.
    RIcsTimeZoneComponent* newfoundland = parsed->GetTimeZoneAt(2)->GetStandard();
    EXPECT_EQ(parsed->GetTimeZoneAt(2)->GetDaylight(), nullptr);
    // The parsed offset keeps its sign on the hours only. For -03:30 the test expects hours -3 and
    // minutes +30.
    EXPECT_EQ(newfoundland->GetOffsetTo().hours, -3);
    EXPECT_EQ(newfoundland->GetOffsetTo().minutes, 30);
    // GetDbText gives the start in the "YYYY-MM-DD HH:MM" form. The zone's DTSTART is in the
    // sample zones, which this file does not show.
    EXPECT_STREQ(newfoundland->GetDtStart()->GetDbText(), "2007-11-04 00:01");

    // The journal and everything inside it is skipped; VALARM content does not leak.
    ASSERT_EQ(parsed->GetEventCount(), 2);
    RIcsEvent* first = parsed->GetEventAt(0);
    EXPECT_STREQ(first->GetUid(), "one");
    EXPECT_STREQ(first->GetDescription(), "event text");
    // Event one names Europe/Berlin both in its DTSTART and DTEND TZID and in the calendar's
    // X-WR-TIMEZONE. This line alone does not show which of these sets the default.
    EXPECT_STREQ(first->GetDefaultTimeZone(), "Europe/Berlin");
    EXPECT_STREQ(parsed->GetEventAt(1)->GetUid(), "two");
    EXPECT_EQ(first->RefCount(), 1);  // the list holds the only reference
    ASSERT_EQ(parsed->GetToDoCount(), 1);
    EXPECT_STREQ(parsed->GetToDoAt(0)->GetUid(), "todo");

    // There are only two ids, though three zones are defined. Europe/Berlin comes from event one's
    // dates, and Z comes from event two's UTC start. New York and St John's are absent.
    ASSERT_EQ(parsed->GetTimeZoneIds().Count(), 2u);
    EXPECT_EQ(parsed->GetTimeZoneIds().At(0), "Europe/Berlin");
    EXPECT_EQ(parsed->GetTimeZoneIds().At(1), "Z");
}

}  // namespace

// SCOPED_TRACE prints the ending under test, so a failure inside ExpectSampleStructure shows which
// of CRLF, LF or CR broke.
TEST(IcsParserStructure, SameResultForEveryLineEnd) {
    for (const char* lineEnd : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(lineEnd)));
        ExpectSampleStructure(Parsed(ics_test::WithLineEnds(kCalendar, lineEnd)));
    }
}

// The three bytes go before BEGIN. The parse must drop them, or the first line would not start
// with BEGIN and would give R_E_BAD_FORMAT as in the next test.
TEST(IcsParserStructure, ByteOrderMarkIsSkipped) {
    ExpectSampleStructure(Parsed(std::string("\xEF\xBB\xBF") + kCalendar));
}

// Empty text, a blank line and a property before BEGIN all give R_E_BAD_FORMAT. A bare "BEGIN"
// with no colon and no line end instead gives R_E_END_OF_TEXT, because the text stops inside the
// line.
TEST(IcsParserStructure, TextNotStartingWithBeginIsBadFormat) {
    EXPECT_EQ(Parsed("").result, R_E_BAD_FORMAT);
    EXPECT_EQ(Parsed("  \r\n").result, R_E_BAD_FORMAT);
    EXPECT_EQ(Parsed("VERSION:2.0\nBEGIN:VCALENDAR\n").result, R_E_BAD_FORMAT);
    // Names compare without case: a lower-case file is a calendar like any other.
    EXPECT_EQ(Parsed("begin:vcalendar\nend:vcalendar\n").result, R_OK);
    EXPECT_EQ(Parsed("BEGIN").result, R_E_END_OF_TEXT);
}

// Any component may stand at the top. A bare VEVENT gives a calendar holding that one event. The
// cases differ when END is missing: an open VALARM still gives R_OK, an open VJOURNAL gives
// R_E_END_OF_TEXT, and an open VEVENT (below) gives R_E_BAD_FORMAT.
TEST(IcsParserStructure, TopLevelComponentsOtherThanACalendar) {
    Parsed event("BEGIN:VEVENT\nUID:x\nEND:VEVENT\n");
    ASSERT_EQ(event.result, R_OK);
    ASSERT_EQ(event->GetEventCount(), 1);
    EXPECT_STREQ(event->GetEventAt(0)->GetUid(), "x");

    EXPECT_EQ(Parsed("BEGIN:VALARM\nACTION:AUDIO\n").result, R_OK);
    EXPECT_EQ(Parsed("BEGIN:VJOURNAL\nUID:x\nEND:VJOURNAL\n").result, R_OK);
    EXPECT_EQ(Parsed("BEGIN:VJOURNAL\nUID:x\n").result, R_E_END_OF_TEXT);
}

// The inner VEVENT goes into the outer event's own list, not the calendar's, so the calendar
// counts 1. The DAYLIGHT block inside the event is passed over, and the SUMMARY after it still
// lands on the outer event.
TEST(IcsParserStructure, NestedComponentsBelongToTheirParent) {
    Parsed parsed(
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:outer\nBEGIN:VEVENT\nUID:inner\nEND:VEVENT\n"
        "BEGIN:DAYLIGHT\nTZNAME:X\nEND:DAYLIGHT\nSUMMARY:after\nEND:VEVENT\nEND:VCALENDAR\n");
    ASSERT_EQ(parsed.result, R_OK);
    ASSERT_EQ(parsed->GetEventCount(), 1);
    RIcsEvent* outer = parsed->GetEventAt(0);
    EXPECT_STREQ(outer->GetUid(), "outer");
    EXPECT_STREQ(outer->GetSummary(), "after");
    ASSERT_EQ(outer->GetEventCount(), 1);
    EXPECT_STREQ(outer->GetEventAt(0)->GetUid(), "inner");
}

TEST(IcsParserStructure, TextEndingInsideAComponentIsAFormatError) {
    // A text cut short gives no item that may have lost its later lines.
    EXPECT_EQ(Parsed("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nSUMMARY:open\n").result, R_E_BAD_FORMAT);
    // Only the calendar may lack its END: the events it holds all ended.
    EXPECT_EQ(Parsed("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nEND:VEVENT\n").result, R_OK);
    // A top-level event without END fails just like a nested one. Only a calendar may be left
    // open.
    EXPECT_EQ(Parsed("BEGIN:VEVENT\nUID:a\n").result, R_E_BAD_FORMAT);
    // An open alarm inside an open event still fails as R_E_BAD_FORMAT, even though the alarm's
    // own content is skipped.
    EXPECT_EQ(Parsed("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nBEGIN:VALARM\nACTION:AUDIO\n").result, R_E_BAD_FORMAT);
    // The same text with its END lines parses.
    Parsed whole("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nSUMMARY:open\nEND:VEVENT\nEND:VCALENDAR");
    ASSERT_EQ(whole.result, R_OK);
    ASSERT_EQ(whole->GetEventCount(), 1);
    EXPECT_STREQ(whole->GetEventAt(0)->GetSummary(), "open");
    // An END of another name is ignored.
    Parsed other("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nEND:VTODO\nSUMMARY:kept\nEND:VEVENT\nEND:VCALENDAR\n");
    // The stray END:VTODO is dropped, so SUMMARY:kept after it still belongs to the event.
    ASSERT_EQ(other->GetEventCount(), 1);
    EXPECT_STREQ(other->GetEventAt(0)->GetSummary(), "kept");
}

// The previous test ignored END:VTODO inside an event. Here END:VTOOD matches no component name,
// yet it closes the open to-do. So the calendar ends with one to-do and both events rather than
// nesting the events in the to-do.
TEST(IcsParserStructure, AMisspeltEndClosesTheOpenComponentAndKeepsWhatFollows) {
    Parsed parsed(
        "BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:t\nSUMMARY:task\nEND:VTOOD\nBEGIN:VEVENT\nUID:a\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:b\nSUMMARY:second\nEND:VEVENT\nEND:VCALENDAR\n");
    ASSERT_EQ(parsed.result, R_OK);
    ASSERT_EQ(parsed->GetToDoCount(), 1);
    ASSERT_EQ(parsed->GetEventCount(), 2);
    EXPECT_STREQ(parsed->GetEventAt(1)->GetSummary(), "second");
    // The same in a component the parse passes over.
    Parsed alarm(
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nBEGIN:VALARM\nACTION:DISPLAY\nEND:VALRAM\nSUMMARY:kept\n"
        "END:VEVENT\nEND:VCALENDAR\n");
    // Inside the skipped alarm, the misspelt END:VALRAM ends the alarm. SUMMARY:kept is read as
    // the event's again.
    ASSERT_EQ(alarm.result, R_OK);
    ASSERT_EQ(alarm->GetEventCount(), 1);
    EXPECT_STREQ(alarm->GetEventAt(0)->GetSummary(), "kept");
}

// Lines with no colon ("X" and a sentence) are dropped both in the event and in the skipped alarm.
// The parse still returns R_OK and keeps the properties around them.
TEST(IcsParserStructure, ALineWithoutAColonIsSkippedAndTheRestKept) {
    Parsed parsed(
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nX\nSUMMARY:kept\nno colon on this line\nBEGIN:VALARM\nX\n"
        "END:VALARM\nDESCRIPTION:after the alarm\nEND:VEVENT\nBEGIN:VEVENT\nUID:b\nEND:VEVENT\nEND:VCALENDAR\n");
    ASSERT_EQ(parsed.result, R_OK);
    ASSERT_EQ(parsed->GetEventCount(), 2);
    EXPECT_STREQ(parsed->GetEventAt(0)->GetSummary(), "kept");
    EXPECT_STREQ(parsed->GetEventAt(0)->GetDescription(), "after the alarm");
    EXPECT_STREQ(parsed->GetEventAt(1)->GetUid(), "b");
}

TEST(IcsParserStructure, ACalendarWithoutItsEndKeepsTheComponentsItHolds) {
    const std::string events = "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nEND:VEVENT\nBEGIN:VEVENT\nUID:b\nEND:VEVENT\n";
    // There are three ways to miss the END: none at all, a misspelt name, and a line cut after its
    // colon with no line end. Each keeps both events and gives R_OK.
    for (const std::string& end : {std::string(), std::string("END:VCALENDER\n"), std::string("END:VCAL")}) {
        Parsed parsed(events + end);
        ASSERT_EQ(parsed.result, R_OK) << end;
        ASSERT_EQ(parsed->GetEventCount(), 2) << end;
        EXPECT_STREQ(parsed->GetEventAt(1)->GetUid(), "b") << end;
    }
}

// The line is cut before any colon ("SUMM", "END", "DTSTART;") inside an open event. Unlike the
// cut "END:VCAL" above, this fails the whole parse with R_E_END_OF_TEXT.
TEST(IcsParserStructure, TruncatedInsideALineFailsTheWholeParse) {
    EXPECT_EQ(Parsed("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMM").result, R_E_END_OF_TEXT);
    EXPECT_EQ(Parsed("BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND").result, R_E_END_OF_TEXT);
    EXPECT_EQ(Parsed("BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART;").result, R_E_END_OF_TEXT);
}

// BEGIN, END, property and parameter names appear in mixed case, and all are matched without
// regard to case.
TEST(IcsParserStructure, NamesOfComponentsPropertiesAndParametersIgnoreCase) {
    Parsed parsed(
        "BEGIN:VCALENDAR\nBegin:vevent\nuid:x\ndtstart;tzid=Europe/Berlin:20200101T100000\nsummary:s\n"
        "begin:valarm\nSummary:alarm\nend:VALARM\nLocation;Language=de:Ort\nend:Vevent\nBEGIN:VEVENT\nUID:y\n"
        "END:VEVENT\nEND:VCALENDAR\n");
    ASSERT_EQ(parsed.result, R_OK);
    ASSERT_EQ(parsed->GetEventCount(), 2);
    RIcsEvent* event = parsed->GetEventAt(0);
    EXPECT_STREQ(event->GetUid(), "x");
    ASSERT_NE(event->GetDtStart(), nullptr);
    // Only names ignore case. The TZID value keeps its case as written.
    EXPECT_STREQ(event->GetDtStart()->tzid, "Europe/Berlin");
    EXPECT_STREQ(event->GetSummary(), "s");  // the alarm's summary stays in the skipped alarm
    // The LANGUAGE parameter does not change the value: GetLocation gives only the text after the
    // colon.
    EXPECT_STREQ(event->GetLocation(), "Ort");
    EXPECT_STREQ(parsed->GetEventAt(1)->GetUid(), "y");
}

// The limit is 63 characters. "X-" plus 61 N's makes a 63-character name and parses. "X-" plus 62
// N's makes 64 and gives R_E_BUFFER_TOO_SMALL.
TEST(IcsParserStructure, OverLongNamesAreRefused) {
    const std::string name63(63, 'N');
    const std::string name64(64, 'N');
    EXPECT_EQ(Parsed("BEGIN:VCALENDAR\nX-" + name63.substr(2) + ":v\nEND:VCALENDAR\n").result, R_OK);
    EXPECT_EQ(Parsed("BEGIN:VCALENDAR\nX-" + name64.substr(2) + ":v\nEND:VCALENDAR\n").result, R_E_BUFFER_TOO_SMALL);
    // The failure climbs out of the event into the calendar.
    EXPECT_EQ(Parsed("BEGIN:VCALENDAR\nBEGIN:VEVENT\n" + name64 + ":v\nEND:VEVENT\nEND:VCALENDAR\n").result,
              R_E_BUFFER_TOO_SMALL);
    // Component names in BEGIN and END lines have the same 63/64 limit as property names.
    EXPECT_EQ(Parsed("BEGIN:VCALENDAR\nBEGIN:" + name63 + "\nEND:" + name63 + "\nEND:VCALENDAR\n").result, R_OK);
    EXPECT_EQ(Parsed("BEGIN:VCALENDAR\nBEGIN:" + name64 + "\nEND:" + name64 + "\nEND:VCALENDAR\n").result,
              R_E_BUFFER_TOO_SMALL);
    // A 64-character name fails even in the first BEGIN, where no component is open yet.
    EXPECT_EQ(Parsed("BEGIN:" + name64 + "\n").result, R_E_BUFFER_TOO_SMALL);
}

// The 82-character X- name sits inside VALARM or VJOURNAL. It gives no error, although 64
// characters are refused elsewhere. The skipped DESCRIPTION also does not replace the event's own.
TEST(IcsParserStructure, SkippedComponentsAreSkippedWholeWhateverTheirTokens) {
    const std::string longName = "X-" + std::string(80, 'N');
    for (const char* skipped : {"VALARM", "VJOURNAL"}) {
        const std::string name = skipped;
        Parsed parsed("BEGIN:VCALENDAR\nBEGIN:VEVENT\nDESCRIPTION:event\nBEGIN:" + name + "\n" + longName +
                      ":1\nDESCRIPTION:skipped\nEND:" + name + "\nSUMMARY:s\nEND:VEVENT\nEND:VCALENDAR\n");
        ASSERT_EQ(parsed.result, R_OK) << name;
        ASSERT_EQ(parsed->GetEventCount(), 1) << name;
        EXPECT_STREQ(parsed->GetEventAt(0)->GetDescription(), "event") << name;
        EXPECT_STREQ(parsed->GetEventAt(0)->GetSummary(), "s") << name;
    }
}

// The failing event is left out, so the count is 0. Yet parsed-> still gives a calendar, so a
// failed parse can be inspected without a null check.
TEST(IcsParserStructure, AFailingChildIsNotKeptAndFailsItsParents) {
    Parsed parsed("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\n" + std::string(64, 'N') + ":v\nEND:VEVENT\nEND:VCALENDAR\n");
    EXPECT_EQ(parsed.result, R_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(parsed->GetEventCount(), 0);
}

// 100000 BEGIN lines with no END must give R_E_BAD_FORMAT. The test passes only if the parse
// returns a result at all, rather than the process dying from deep nesting.
TEST(IcsParserStructure, DeepNestingEndsWithAResultInsteadOfExhaustingTheStack) {
    std::string deep = "BEGIN:VCALENDAR\n";
    for (int i = 0; i < 100000; ++i) {
        deep += "BEGIN:VEVENT\n";
    }
    EXPECT_EQ(Parsed(deep).result, R_E_BAD_FORMAT);
    // The second text alternates an unknown component with VCALENDAR. This exercises nesting
    // through components the parse passes over.
    std::string deepSkip = "BEGIN:VCALENDAR\n";
    for (int i = 0; i < 100000; ++i) {
        deepSkip += i % 2 == 0 ? "BEGIN:X\n" : "BEGIN:VCALENDAR\n";
    }
    EXPECT_EQ(Parsed(deepSkip).result, R_E_BAD_FORMAT);
}


// A fold is inserted at every offset of the text, as CRLF-space or LF-tab, and each result must
// parse to the same events and the same written text. That is two folds times (size + 1) full
// parses.
TEST(IcsParserStructure, AFoldAnywhereReadsAsTheTextWithoutIt) {
    // The sample, then a second calendar with names in any case, quoted parameters holding
    // delimiters and an X- property: the fold lands inside every name, parameter and value.
    const std::string text = ics_test::WithLineEnds(kCalendar, "\r\n") +
                             "begin:vcalendar\r\nBEGIN:VEVENT\r\nUID:two\r\n"
                             "DTSTART;TZID=\"(UTC+01:00) A:b\";X-P=1:20200101T100000\r\n"
                             "ATTENDEE;CN=\"Jo; Smith\";Role=CHAIR:mailto:jo@x\r\n"
                             "x-custom;a=\"q\":v\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const Parsed plain(text);
    ASSERT_EQ(plain.result, R_OK);
    ASSERT_GT(plain->GetEventCount(), 1);
    // The writer's text of the unfolded parse is the reference. Any field the writer emits that a
    // fold changed shows up as a text mismatch.
    const std::string written = Str(plain->GetText());
    for (const std::string fold : {"\r\n ", "\n\t"}) {
        // The bound `at <= text.size()` includes a fold after the last character.
        for (std::size_t at = 0; at <= text.size(); ++at) {
            if (fold[0] == '\n' && at > 0 && text[at - 1] == '\r') {
                continue;  // the fold would take the CR before it as its own
            }
            const Parsed folded(text.substr(0, at) + fold + text.substr(at));
            ASSERT_EQ(folded.result, R_OK) << "fold at " << at;
            ASSERT_EQ(folded->GetEventCount(), plain->GetEventCount()) << "fold at " << at;
            ASSERT_EQ(Str(folded->GetText()), written) << "fold at " << at;
            const RIcsEvent* last = folded->GetEventAt(folded->GetEventCount() - 1);
            // The last event is the second calendar's. Its x-custom line must come back as one X
            // property named X-CUSTOM, in upper case, with value "v". The quoted parameter is not
            // taken into the value.
            ASSERT_EQ(last->GetXProperties().size(), 1u) << "fold at " << at;
            ASSERT_EQ(last->GetXProperties()[0].name, "X-CUSTOM") << "fold at " << at;
            ASSERT_EQ(last->GetXProperties()[0].value, "v") << "fold at " << at;
        }
    }
}
