// The event dialog against Radicale: a summary edit, the three scopes from a later occurrence
// (an exception, a split, the whole series moved relative to the occurrence), the first
// occurrence counting as the whole series, a 412 reported and the server's copy fetched again,
// deletions of one occurrence (also a changed one) and of a whole event, a failed delete
// reported, and a failed save that keeps the dialog open for another try.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/CommandIds.h"
#include "sync/ROrvaneAccount.h"
#include "sync/ROrvaneAccountManager.h"
#include "sync/ROrvaneCalendar.h"
#include "sync/ROrvaneCalendarItem.h"
#include "tests/ui/support/AppFixture.h"
#include "tests/ui/support/EventDialogDriver.h"
#include "ui/event/RApplyChangesDialog.h"

using namespace orvane::test;
using namespace platform::ui;

namespace {

// Runs the event dialog against a live CalDAV server and checks the stored resources it writes.
// SetUp creates a "Work" collection holding a weekly series of five occurrences from 2 March 2026
// 09:30–09:45 and a single event on 4 March, then starts the app and finds that collection in the
// new account. Item loads the stored record and, when given a day, narrows it to that March
// occurrence. Edit and DeleteInDialog queue a handler for the event dialog and then, if needed, an
// answer for the scope question before opening the dialog, since responders are used in the order
// dialogs appear. Each test then fetches the resource and looks for exact iCalendar lines.
class EventDialogServer : public ServerAppFixture {
protected:
    void SetUp() override {
        ServerAppFixture::SetUp();
        // Stops here when the fixture skipped the test (no server) or already failed, so nothing
        // below touches a missing server or app.
        if (IsSkipped() || HasFatalFailure()) return;
        path = NewCalendar("Work");
        // 201 means the resource was newly created. The fixture depends on a fresh collection.
        ASSERT_EQ(201, Put(path + "series.ics",
                           CalendarText("series", "Stand-up", "20260302T093000", "20260302T094500",
                                        "RRULE:FREQ=WEEKLY;COUNT=5\r\n")));
        ASSERT_EQ(201, Put(path + "single.ics", CalendarText("single", "Dentist", "20260304T140000", "20260304T150000")));
        StartApp();
        account = AddServerAccount();
        ASSERT_TRUE(account);
        // The user's other collections on the suite's server are listed too: this test's is found by path.
        for (const RRef<ROrvaneCalendar>& listed : account->Calendars()) {
            if (std::string(listed->GetServerPath().GetString()) == path) calendar = listed;
        }
        ASSERT_TRUE(calendar);
    }
    // An occurrenceDay of 0 keeps the stored series or event as it is. Otherwise it selects that
    // March 2026 day at 09:30–09:45. For example, 16 selects the third occurrence (2, 9, 16).
    RRef<ROrvaneCalendarItem> Item(const char* uid, int occurrenceDay = 0) {
        CalendarItemRecord record;
        // An empty recurrence id selects the series row or single event rather than an exception
        // row.
        EXPECT_EQ(R_OK, app->DataManager()->FindCalendarItem(uid, "", calendar->GetGuid(), account->GetGuid(), &record));
        auto item = RRef<ROrvaneCalendarItem>::Adopt(new ROrvaneCalendarItem);
        EXPECT_EQ(R_OK, item->InitFromRecord(app->DataManager(), account.get(), record));
        if (occurrenceDay != 0) {
            RDateTime start{2026, 3, static_cast<std::uint16_t>(occurrenceDay), 9, 30, 0, 0};
            RDateTime end{2026, 3, static_cast<std::uint16_t>(occurrenceDay), 9, 45, 0, 0};
            item->SetOccurrenceStart(&start);
            item->SetOccurrenceEnd(&end);
        }
        return item;
    }
    // The stored exception row of the series for one changed occurrence, as the month view opens it.
    RRef<ROrvaneCalendarItem> Exception(const char* recurrenceId) {
        CalendarItemRecord record;
        EXPECT_EQ(R_OK, app->DataManager()->FindCalendarItem("series", recurrenceId, calendar->GetGuid(),
                                                              account->GetGuid(), &record));
        auto item = RRef<ROrvaneCalendarItem>::Adopt(new ROrvaneCalendarItem);
        EXPECT_EQ(R_OK, item->InitFromRecord(app->DataManager(), account.get(), record));
        return item;
    }
    // Opens the dialog on the item; `change` edits the controls before OK; `scope` answers the
    // scope question when it is not 0.
    void Edit(ROrvaneCalendarItem* item, const std::function<void(QDialog&)>& change, int scope = 0) {
        // Copies `change` into the handler, so the handler keeps its own copy for whenever the
        // dialog opens.
        responders->Add([change](QDialog& dialog) {
            change(dialog);
            ClickOk(dialog);
        });
        // The scope question opens only after OK, so its answer is queued after the dialog
        // handler.
        if (scope != 0) responders->AddResult(scope);
        app->EditDialog().EditItem(item);
    }
    void DeleteInDialog(ROrvaneCalendarItem* item, int scope = 0) {
        // Clicking Delete ends the dialog. For a repeating item, the queued scope answer is then
        // used.
        responders->Add([](QDialog& dialog) { EventControl<QPushButton>(dialog, REditEventDialog::kDelete)->click(); });
        if (scope != 0) responders->AddResult(scope);
        app->EditDialog().EditItem(item);
    }
    // Counts the stored rows for this calendar: series rows, exception rows and single events each
    // count once. For example, it is 2 for the series and single event, and 3 once an exception
    // exists.
    int ResourceCount() { return app->DataManager()->GetCalendarItemCount(calendar->GetGuid(), account->GetGuid()); }

    std::string path;
    RRef<ROrvaneAccount> account;
    RRef<ROrvaneCalendar> calendar;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST_F(EventDialogServer, ASummaryEditReachesTheServer) {
    RRef<ROrvaneCalendarItem> item = Item("single");
    // The comma, semicolon and backslash must be written as the escaped text forms \, \; and \\.
    Edit(item.get(), [](QDialog& dialog) { SetSummary(dialog, "Dentist, moved; really\\"); });
    const std::string stored = Fetch(path + "single.ics");
    EXPECT_TRUE(Has(stored, "SUMMARY:Dentist\\, moved\\; really\\\\")) << stored;
    EXPECT_TRUE(Has(stored, "DTSTART:20260304T140000")) << stored;
    EXPECT_EQ(responders->Unanswered(), 0);
}

TEST_F(EventDialogServer, NewEventCreatesTheEventInTheDefaultCalendar) {
    responders->Add([](QDialog& dialog) {
        SetSummary(dialog, "Created here");
        auto* allDay = EventControl<QCheckBox>(dialog, REditEventDialog::kAllDay);
        if (allDay->isChecked()) allDay->click();  // a timed event
        EventControl<QTimeEdit>(dialog, REditEventDialog::kStartTime)->setTime(QTime(13, 0));
        ClickOk(dialog);
    });
    ASSERT_TRUE(Run(platform::ui::ID_NEW_EVENT));
    // After saving, the dialog's item is the new event. Its calendar path plus its file name give
    // the server resource.
    ROrvaneCalendarItem* made = app->EditDialog().Item();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->GetCalendar(), nullptr);
    const std::string where = std::string(made->GetCalendar()->GetServerPath().GetString()) +
                              std::string(made->GetServerFileName().GetString());
    const std::string stored = Fetch(where);
    EXPECT_TRUE(Has(stored, "SUMMARY:Created here")) << where << "\n" << stored;
    // The 13:00 start set in the dialog must appear in the stored start.
    EXPECT_TRUE(Has(stored, "T130000")) << stored;
    EXPECT_EQ(responders->Unanswered(), 0);
}

TEST_F(EventDialogServer, OnlyThisOccurrenceMakesAnException) {
    RRef<ROrvaneCalendarItem> item = Item("series", 16);
    // Only this occurrence: the exception is written into the same resource, keyed by the
    // occurrence's original start.
    Edit(item.get(), [](QDialog& dialog) { SetSummary(dialog, "Stand-up (long)"); }, RApplyChangesDialog::kThisInstance);
    const std::string stored = Fetch(path + "series.ics");
    EXPECT_TRUE(Has(stored, "RECURRENCE-ID:20260316T093000")) << stored;
    EXPECT_TRUE(Has(stored, "SUMMARY:Stand-up (long)")) << stored;
    // The trailing CRLF shows that the series row kept the exact old summary.
    EXPECT_TRUE(Has(stored, "SUMMARY:Stand-up\r\n")) << stored;
    EXPECT_TRUE(Has(stored, "DTSTART:20260302T093000")) << stored;
}

TEST_F(EventDialogServer, ThisAndFutureSplitsTheSeries) {
    RRef<ROrvaneCalendarItem> item = Item("series", 16);
    // This and future: the original series gets an end and a new resource carries the rest.
    Edit(item.get(), [](QDialog& dialog) { SetSummary(dialog, "Sync"); }, RApplyChangesDialog::kAllFuture);
    const std::string earlier = Fetch(path + "series.ics");
    EXPECT_TRUE(Has(earlier, "UNTIL=")) << earlier;
    EXPECT_TRUE(Has(earlier, "SUMMARY:Stand-up")) << earlier;
    // After the split, the dialog holds the continuation, which is a different object from the
    // edited item.
    ROrvaneCalendarItem* continuation = app->EditDialog().Item();
    ASSERT_NE(continuation, item.get());
    const std::string later = Fetch(path + std::string(continuation->GetServerFileName().GetString()));
    EXPECT_TRUE(Has(later, "SUMMARY:Sync")) << later;
    // The continuation starts at the occurrence the user opened, 16 March.
    EXPECT_TRUE(Has(later, "DTSTART:20260316T093000")) << later;
}

TEST_F(EventDialogServer, AllFromALaterOccurrenceMovesTheSeriesByTheChangeOnly) {
    RRef<ROrvaneCalendarItem> item = Item("series", 16);
    // Pickers left alone: the series keeps its start.
    Edit(item.get(), [](QDialog& dialog) { SetSummary(dialog, "Daily stand-up"); }, RApplyChangesDialog::kAllInstances);
    std::string stored = Fetch(path + "series.ics");
    EXPECT_TRUE(Has(stored, "SUMMARY:Daily stand-up")) << stored;
    EXPECT_TRUE(Has(stored, "DTSTART:20260302T093000")) << stored;
    // The summary-only edit leaves the rule's count untouched.
    EXPECT_TRUE(Has(stored, "COUNT=5")) << stored;

    // An hour later on the third occurrence moves every occurrence by an hour, from the first on.
    item = Item("series", 16);
    Edit(
        item.get(),
        [](QDialog& dialog) {
            EventControl<QTimeEdit>(dialog, REditEventDialog::kStartTime)->setTime(QTime(10, 30));
        },
        RApplyChangesDialog::kAllInstances);
    stored = Fetch(path + "series.ics");
    // Moving 09:30 to 10:30 on the third occurrence shifts the series start by the same hour. The
    // end goes from 09:45 to 10:45, so the 15-minute length is kept.
    EXPECT_TRUE(Has(stored, "DTSTART:20260302T103000")) << stored;
    EXPECT_TRUE(Has(stored, "DTEND:20260302T104500")) << stored;
    // No new resource was made, so only the series and the single event are stored.
    EXPECT_EQ(ResourceCount(), 2);
}

TEST_F(EventDialogServer, TheFirstOccurrenceWithThisAndFutureChangesTheWholeSeries) {
    // Day 2 is the series' first occurrence.
    RRef<ROrvaneCalendarItem> item = Item("series", 2);
    Edit(item.get(), [](QDialog& dialog) { SetSummary(dialog, "Renamed"); }, RApplyChangesDialog::kAllFuture);
    EXPECT_EQ(app->EditDialog().Item(), item.get());  // no split
    const std::string stored = Fetch(path + "series.ics");
    EXPECT_TRUE(Has(stored, "SUMMARY:Renamed")) << stored;
    EXPECT_FALSE(Has(stored, "UNTIL=")) << stored;
    // Still two rows: no continuation was stored.
    EXPECT_EQ(ResourceCount(), 2);
}

TEST_F(EventDialogServer, ANewRepeatRuleWithAnEndIsWrittenAsTheDialogBuildsIt) {
    RRef<ROrvaneCalendarItem> item = Item("single");
    Edit(item.get(), [](QDialog& dialog) {
        // A weekly rule on the single event, ended on 31 March. The expected UNTIL is the end of
        // that day, 23:59:59.
        ChooseRepeat(dialog, REditEventDialog::kRepeatWeekly);
        EventControl<QCheckBox>(dialog, REditEventDialog::kUntilBox)->click();
        EventControl<QDateEdit>(dialog, REditEventDialog::kUntilDate)->setDate(QDate(2026, 3, 31));
    });
    EXPECT_TRUE(Has(Fetch(path + "single.ics"), "RRULE:FREQ=WEEKLY;UNTIL=20260331T235959"));
    // "None" then ends the repetition (the event repeats now, so the scope is asked).
    item = Item("single");
    // The event now repeats, so this save asks for a scope and the queued answer is used.
    Edit(
        item.get(), [](QDialog& dialog) { ChooseRepeat(dialog, REditEventDialog::kRepeatNone); },
        RApplyChangesDialog::kAllInstances);
    EXPECT_FALSE(Has(Fetch(path + "single.ics"), "RRULE"));
}

TEST_F(EventDialogServer, CustomKeepsTheStoredRuleAndTheUntilBoxReplacesOnlyItsEnd) {
    RRef<ROrvaneCalendarItem> item = Item("series", 2);
    Edit(
        item.get(),
        [](QDialog& dialog) {
            ChooseRepeat(dialog, REditEventDialog::kRepeatCustom);
            SetSummary(dialog, "Custom kept");
        },
        RApplyChangesDialog::kAllInstances);
    std::string stored = Fetch(path + "series.ics");
    // Custom does not rebuild the rule. The stored rule, including COUNT=5, is written back.
    EXPECT_TRUE(Has(stored, "RRULE:FREQ=WEEKLY;COUNT=5")) << stored;

    // Unticking the series end without a repeat choice keeps the rule, without an end.
    item = Item("series", 2);
    Edit(
        item.get(), [](QDialog& dialog) { EventControl<QCheckBox>(dialog, REditEventDialog::kUntilBox)->click(); },
        RApplyChangesDialog::kAllInstances);
    stored = Fetch(path + "series.ics");
    // The CRLF right after FREQ=WEEKLY shows that COUNT was removed and nothing else was added.
    EXPECT_TRUE(Has(stored, "RRULE:FREQ=WEEKLY\r\n")) << stored;
    // The summary from the previous edit is still stored.
    EXPECT_TRUE(Has(stored, "SUMMARY:Custom kept")) << stored;
}

TEST_F(EventDialogServer, ChoosingTheSameRepeatEntryAgainKeepsTheRuleAsReceived) {
    // This rule has an interval, a BYDAY and a count that the plain monthly entry does not build
    // on its own.
    ASSERT_EQ(201, Put(path + "review.ics", CalendarText("review", "Review", "20260327T160000", "20260327T170000",
                                                         "RRULE:FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR;COUNT=6\r\n")));
    // The refresh brings the new resource into the store so Item can find it.
    ASSERT_TRUE(RefreshAndWait(*account));
    Edit(
        Item("review").get(),
        [](QDialog& dialog) {
            ChooseRepeat(dialog, REditEventDialog::kRepeatMonthly);
            SetSummary(dialog, "Review (kept)");
        },
        RApplyChangesDialog::kAllInstances);
    std::string stored = Fetch(path + "review.ics");
    EXPECT_TRUE(Has(stored, "SUMMARY:Review (kept)")) << stored;
    // The rule keeps all its parts but is written with COUNT before BYDAY, not in the order it was
    // received.
    EXPECT_TRUE(Has(stored, "RRULE:FREQ=MONTHLY;INTERVAL=2;COUNT=6;BYDAY=-1FR\r\n")) << stored;

    // A new end date replaces only the end.
    Edit(
        Item("review").get(),
        [](QDialog& dialog) {
            ChooseRepeat(dialog, REditEventDialog::kRepeatMonthly);
            EventControl<QDateEdit>(dialog, REditEventDialog::kUntilDate)->setDate(QDate(2026, 12, 31));
        },
        RApplyChangesDialog::kAllInstances);
    stored = Fetch(path + "review.ics");
    // UNTIL takes COUNT's place. INTERVAL and BYDAY stay as they were.
    EXPECT_TRUE(Has(stored, "RRULE:FREQ=MONTHLY;INTERVAL=2;UNTIL=20261231T235959;BYDAY=-1FR\r\n")) << stored;
}

TEST_F(EventDialogServer, AnEndInAnotherZoneIsShownAndKeptInItsOwnZone) {
    // Four hours from Berlin to Kolkata.
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
        "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Asia/Kolkata\r\n"
        "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\n"
        "END:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:flight\r\nDTSTAMP:20260101T000000Z\r\n"
        "DTSTART;TZID=Europe/Berlin:20260305T100000\r\nDTEND;TZID=Asia/Kolkata:20260305T183000\r\n"
        "SUMMARY:Flight\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // Put requires the new resource to be created, status 201.
    ASSERT_EQ(201, Put(path + "flight.ics", text));
    ASSERT_TRUE(RefreshAndWait(*account));
    QTime shownEnd;
    QString shownZone;
    Edit(Item("flight").get(), [&](QDialog& dialog) {
        auto* endTime = EventControl<QTimeEdit>(dialog, REditEventDialog::kEndTime);
        shownEnd = endTime->time();
        shownZone = EventControl<QComboBox>(dialog, REditEventDialog::kEndZone)->currentText();
        endTime->setTime(QTime(18, 45));  // a quarter of an hour later
    });
    // The end is shown in its own zone's time (18:30), not converted into the start's zone.
    EXPECT_EQ(shownEnd, QTime(18, 30));
    EXPECT_EQ(shownZone.toStdString(), "Asia/Kolkata");
    const std::string stored = Fetch(path + "flight.ics");
    // The changed end is stored with its own TZID, and the start line stays as received.
    EXPECT_TRUE(Has(stored, "DTEND;TZID=Asia/Kolkata:20260305T184500")) << stored;
    EXPECT_TRUE(Has(stored, "DTSTART;TZID=Europe/Berlin:20260305T100000")) << stored;
}

TEST_F(EventDialogServer, APreconditionFailureIsReportedAndTheServersCopyComesBack) {
    RRef<ROrvaneCalendarItem> item = Item("single");
    // Another client changes the event after this program stored it.
    const int replaced = Put(path + "single.ics", CalendarText("single", "Theirs", "20260304T140000", "20260304T150000"));
    // The server may answer a replacement with 201 or 204.
    ASSERT_TRUE(replaced == 201 || replaced == 204) << replaced;
    RResult reported = 0;
    // The first handler saves "Mine". The second answers the error dialog that the rejected upload
    // opens.
    responders->Add([](QDialog& dialog) {
        SetSummary(dialog, "Mine");
        ClickOk(dialog);
    });
    responders->Add([&reported, this](QDialog& dialog) {
        // Reads the code while the error dialog is showing.
        reported = app->ErrorDialog().Code();
        dialog.done(IDOK);
    });
    app->EditDialog().EditItem(item.get());
    EXPECT_EQ(reported, 412);
    // The other client's version on the server was not overwritten.
    EXPECT_TRUE(Has(Fetch(path + "single.ics"), "SUMMARY:Theirs"));
    CalendarItemRecord record;
    ASSERT_EQ(R_OK, app->DataManager()->FindCalendarItem("single", "", calendar->GetGuid(), account->GetGuid(), &record));
    // The store now holds the server's copy, fetched again after the failure.
    EXPECT_EQ(std::string(record.summary.GetString()), "Theirs");
}

TEST_F(EventDialogServer, DeletesRemoveOneOccurrenceOrTheWholeEventEvenOneAlreadyGone) {
    DeleteInDialog(Item("series", 16).get(), RApplyChangesDialog::kThisInstance);
    // Deleting one occurrence adds an EXDATE to the series rather than removing the resource.
    EXPECT_TRUE(Has(Fetch(path + "series.ics"), "EXDATE"));

    DeleteInDialog(Item("single").get());
    // An empty fetch result means the resource is gone.
    EXPECT_EQ(Fetch(path + "single.ics"), "");
    // A Code of 0 shows that no error was reported.
    EXPECT_EQ(app->ErrorDialog().Code(), 0);

    // Gone from the server behind the program's back: what the user asked for is done, no
    // error is shown, and the event leaves the store too.
    RRef<ROrvaneCalendarItem> series = Item("series");
    const int deleted = Delete(path + "series.ics");
    ASSERT_TRUE(deleted == 200 || deleted == 204) << deleted;
    // Deleting a resource that is already gone still succeeds from the user's view.
    DeleteInDialog(series.get(), RApplyChangesDialog::kAllInstances);
    EXPECT_EQ(app->ErrorDialog().Code(), 0);
    CalendarItemRecord record;
    EXPECT_NE(R_OK, app->DataManager()->FindCalendarItem("series", "", calendar->GetGuid(), account->GetGuid(), &record));
}

TEST_F(EventDialogServer, DeletingAChangedOccurrenceAsksAndRemovesOnlyItOrTheWholeSeries) {
    Edit(Item("series", 16).get(), [](QDialog& dialog) { SetSummary(dialog, "Stand-up (late)"); },
         RApplyChangesDialog::kThisInstance);
    ASSERT_TRUE(Has(Fetch(path + "series.ics"), "RECURRENCE-ID:20260316T093000"));
    // Three rows: the series, its new exception and the single event.
    ASSERT_EQ(ResourceCount(), 3);

    // Only this: the exception goes and its occurrence is excluded from the series.
    DeleteInDialog(Exception("20260316T093000").get(), RApplyChangesDialog::kThisInstance);
    EXPECT_EQ(responders->Unanswered(), 0) << "the scope question was asked";
    std::string stored = Fetch(path + "series.ics");
    // The EXDATE uses the occurrence's original start, which is also the removed RECURRENCE-ID.
    EXPECT_TRUE(Has(stored, "EXDATE:20260316T093000")) << stored;
    EXPECT_FALSE(Has(stored, "RECURRENCE-ID")) << stored;
    EXPECT_TRUE(Has(stored, "RRULE:FREQ=WEEKLY;COUNT=5")) << stored;
    EXPECT_EQ(ResourceCount(), 2);
    CalendarItemRecord master;
    ASSERT_EQ(R_OK, app->DataManager()->FindCalendarItem("series", "", calendar->GetGuid(), account->GetGuid(), &master));
    // The stored series row's exception dates are updated along with the server copy.
    EXPECT_TRUE(Has(master.exDates.GetString(), "20260316T093000")) << master.exDates.GetString();

    // All: the series goes.
    Edit(Item("series", 23).get(), [](QDialog& dialog) { SetSummary(dialog, "Stand-up (short)"); },
         RApplyChangesDialog::kThisInstance);
    ASSERT_TRUE(Has(Fetch(path + "series.ics"), "RECURRENCE-ID:20260323T093000"));
    DeleteInDialog(Exception("20260323T093000").get(), RApplyChangesDialog::kAllInstances);
    EXPECT_EQ(responders->Unanswered(), 0);
    // Deleting "all" from an exception removes the entire series resource.
    EXPECT_EQ(Fetch(path + "series.ics"), "");
    // Only the single event is left in the store.
    EXPECT_EQ(ResourceCount(), 1);
    EXPECT_EQ(app->ErrorDialog().Code(), 0);
}

TEST_F(EventDialogServer, AllFutureAtANewTimeKeepsCancelledAndMovedOccurrences) {
    // Tuesdays 10:00 in Berlin; the 31st (summer time, written in UTC) is cancelled, the 24th and
    // 7 April are moved. The series is split at the 17th (winter time) and moved to 11:00.
    const std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
        "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:tuesdays\r\nDTSTAMP:20260101T000000Z\r\n"
        "DTSTART;TZID=Europe/Berlin:20260303T100000\r\nDTEND;TZID=Europe/Berlin:20260303T110000\r\n"
        "RRULE:FREQ=WEEKLY;COUNT=8\r\nEXDATE:20260331T080000Z\r\nSUMMARY:Planning\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:tuesdays\r\nDTSTAMP:20260101T000000Z\r\n"
        "RECURRENCE-ID;TZID=Europe/Berlin:20260324T100000\r\n"
        "DTSTART;TZID=Europe/Berlin:20260324T150000\r\nDTEND;TZID=Europe/Berlin:20260324T160000\r\n"
        "SUMMARY:Planning (afternoon)\r\nX-OTHER-CLIENT:kept\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:tuesdays\r\nDTSTAMP:20260101T000000Z\r\n"
        "RECURRENCE-ID:20260407T080000Z\r\n"
        "DTSTART;TZID=Europe/Berlin:20260408T100000\r\nDTEND;TZID=Europe/Berlin:20260408T110000\r\n"
        "SUMMARY:Planning (Wednesday)\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_EQ(201, Put(path + "tuesdays.ics", text));
    ASSERT_TRUE(RefreshAndWait(*account));
    RRef<ROrvaneCalendarItem> item = Item("tuesdays");
    // The split occurrence is 17 March, 10:00–11:00 Berlin winter time.
    RDateTime start{2026, 3, 17, 10, 0, 0, 0};
    RDateTime end{2026, 3, 17, 11, 0, 0, 0};
    item->SetOccurrenceStart(&start);
    item->SetOccurrenceEnd(&end);

    Edit(
        item.get(),
        [](QDialog& dialog) { EventControl<QTimeEdit>(dialog, REditEventDialog::kStartTime)->setTime(QTime(11, 0)); },
        RApplyChangesDialog::kAllFuture);
    ROrvaneCalendarItem* continuation = app->EditDialog().Item();
    ASSERT_NE(continuation, item.get());
    const std::string later = Fetch(path + std::string(continuation->GetServerFileName().GetString()));
    EXPECT_TRUE(Has(later, "DTSTART;TZID=Europe/Berlin:20260317T110000")) << later;
    // The cancelled 31st was 08:00Z, which is 10:00 Berlin summer time. Shifted by the hour it
    // becomes 09:00Z, and the old value must be gone.
    EXPECT_TRUE(Has(later, "20260331T090000Z")) << later;
    EXPECT_FALSE(Has(later, "20260331T080000Z")) << later;
    // The moved occurrence's id shifts by the same hour and stays in its own zone, 10:00 to 11:00
    // Berlin.
    EXPECT_TRUE(Has(later, "RECURRENCE-ID;TZID=Europe/Berlin:20260324T110000")) << later;
    // The id written in UTC shifts the same way, from 08:00Z to 09:00Z.
    EXPECT_TRUE(Has(later, "RECURRENCE-ID:20260407T090000Z")) << later;
    // An unknown property of another client's exception is carried over to the continuation.
    EXPECT_TRUE(Has(later, "X-OTHER-CLIENT:kept")) << later;
    CalendarItemRecord moved;
    // The store holds the moved exception under the continuation's uid with the shifted recurrence
    // id.
    EXPECT_EQ(R_OK, app->DataManager()->FindCalendarItem(continuation->GetGuid(), "TZID=Europe/Berlin:20260324T110000",
                                                         calendar->GetGuid(), account->GetGuid(), &moved));
}

TEST_F(EventDialogServer, AFailedSaveKeepsTheDialogOpenAndARetryStartsFromTheStoredItem) {
    // The second collection is listed in the account only after the refresh.
    const std::string otherPath = NewCalendar("Retry target");
    ASSERT_TRUE(RefreshAndWait(*account));
    // The collection goes away behind the program's back: every upload into it fails.
    const int removed = Delete(path);
    ASSERT_TRUE(removed == 200 || removed == 204) << removed;
    std::vector<RResult> reported;
    // Queues a handler for the next error dialog that records the reported code and closes it.
    auto reportFailure = [&reported, this] {
        responders->Add([&reported, this](QDialog& error) {
            reported.push_back(app->ErrorDialog().Code());
            error.done(IDOK);
        });
    };

    // A split that fails leaves the series as stored, and the retry asks for the scope again.
    RRef<ROrvaneCalendarItem> item = Item("series", 16);
    bool openAfterFailure = false;
    QString summaryAfterFailure;
    CStringA ruleAfterFailure;
    // The first OK asks for the scope, fails and reports, yet leaves the dialog open with result
    // 0. The second OK repeats the scope question and the failure. Cancel then ends the dialog.
    // The responders below are queued in that same order.
    responders->Add([&](QDialog& dialog) {
        SetSummary(dialog, "Sync");
        ClickOk(dialog);
        openAfterFailure = dialog.isVisible() && dialog.result() == 0;
        summaryAfterFailure = EventControl<QLineEdit>(dialog, REditEventDialog::kSummary)->text();
        // After the failed split, the item's rule still has COUNT=5 and no UNTIL.
        ruleAfterFailure = app->EditDialog().Item()->GetRRule();
        ClickOk(dialog);
        dialog.done(IDCANCEL);
    });
    responders->AddResult(RApplyChangesDialog::kAllFuture);
    reportFailure();
    responders->AddResult(RApplyChangesDialog::kAllFuture);
    reportFailure();
    app->EditDialog().EditItem(item.get());
    // Every queued handler and answer was used, so the scope question was asked both times.
    EXPECT_EQ(responders->Pending(), 0);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_NE(reported[0], 0);
    // A failure from the missing collection, not a precondition conflict.
    EXPECT_NE(reported[0], 412);
    EXPECT_TRUE(openAfterFailure);
    EXPECT_EQ(summaryAfterFailure, "Sync");
    EXPECT_EQ(std::string(ruleAfterFailure.GetString()), "FREQ=WEEKLY;COUNT=5");
    // The dialog still holds the series itself, not a continuation.
    EXPECT_EQ(std::string(app->EditDialog().Item()->GetGuid().GetString()), "series");
    EXPECT_EQ(ResourceCount(), 2) << "nothing stored that the server does not hold";
    CalendarItemRecord master;
    ASSERT_EQ(R_OK, app->DataManager()->FindCalendarItem("series", "", calendar->GetGuid(), account->GetGuid(), &master));
    EXPECT_EQ(std::string(master.rrule.GetString()), "FREQ=WEEKLY;COUNT=5");
    EXPECT_EQ(std::string(master.summary.GetString()), "Stand-up");

    // A new event that fails is saved from the same entries into another calendar.
    auto made = MakeRef<ROrvaneCalendarItem>();
    ASSERT_EQ(R_OK, made->CreateNew(app->DataManager(), account.get(), calendar.get()));
    reported.clear();
    responders->Add([&](QDialog& dialog) {
        SetSummary(dialog, "Written while the calendar was gone");
        ClickOk(dialog);
        auto* calendars = EventControl<QComboBox>(dialog, REditEventDialog::kCalendar);
        const int other = calendars->findText("Retry target");
        ASSERT_GE(other, 0);
        calendars->setCurrentIndex(other);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's
        // choice would be.
        emit calendars->activated(other);
        ClickOk(dialog);
    });
    // Only the first OK fails. The second saves into "Retry target".
    reportFailure();
    app->EditDialog().EditItem(made.get());
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(responders->Pending(), 0);
    // The event is found under its file name in the other collection.
    const std::string created = Fetch(otherPath + std::string(made->GetServerFileName().GetString()));
    EXPECT_TRUE(Has(created, "SUMMARY:Written while the calendar was gone")) << created;
    // The new event is not counted in the original calendar.
    EXPECT_EQ(ResourceCount(), 2);
}
