/*
 * Builds one month view per test over a seeded store that holds one account and one calendar,
 * sized so the grid is seven 100-pixel columns under the header. A test calls Start, optionally
 * with a cell height and a display zone, then Show for a month, and reads the 42 cells back.
 * CellOf finds a date's cell, Summaries and Days list what landed where, Find returns the first
 * matching item and Pixel samples the drawn surface. Start must come before Show and before every
 * reader, since they all go through `view`.
 */
#pragma once
// A month view on a real store, drawn on a host of a chosen cell size, with helpers that read
// what landed in the cells.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/GdiShapes.h"
#include "platform/ui/QtStrings.h"
#include "tests/support/GuiApp.h"
#include "tests/ui/support/SeededStore.h"
#include "ui/month/ROrvaneMonthView.h"
#include "ui/view/RContentPlaceHolderWnd.h"

namespace orvane::test {

// Europe/Berlin's VTIMEZONE as clients write it.
inline constexpr const char* kBerlinZone =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// Only year, month and day are set. Show passes the 15th so the drawn month is the one asked for,
// whatever leading and trailing days the grid adds.
inline RDateTime Day(int year, int month, int day) {
    RDateTime date;
    date.year = year;
    date.month = static_cast<std::uint16_t>(month);
    date.day = static_cast<std::uint16_t>(day);
    return date;
}

class MonthFixture : public ::testing::Test {
protected:
    void SetUp() override {
        seed.AddAccount("acc", "Home");
        seed.AddCalendar("acc", "cal", "Personal", 0, "#FF0000FF");
    }
    void TearDown() override { view = nullptr; }

    // A grid of 7 columns of 100 pixels and 6 rows of `cellHeight`.
    void Start(int cellHeight = 100, const char* zone = "UTC") {
        host.resize(700, ROrvaneMonthView::kHeaderHeight + 6 * cellHeight);
        view = RRef<ROrvaneMonthView>::Adopt(new ROrvaneMonthView);
        view->Init(&host, CStringW::FromUtf8(zone), seed.Store(), seed.Accounts());
    }
    void Show(int year, int month) { ASSERT_EQ(R_OK, view->Draw(Day(year, month, 15), false)); }

    int CellOf(int year, int month, int day) const {
        // Returns -1 when the date is not among the 42 cells, and Summaries turns that into an
        // empty list.
        for (int i = 0; i < 42; ++i) {
            const RDateTime& d = view->Cell(i).date;
            if (d.year == year && d.month == month && d.day == day) return i;
        }
        return -1;
    }
    std::vector<std::string> Summaries(int cell) const {
        std::vector<std::string> out;
        if (cell < 0) return out;
        for (const auto& item : view->Cell(cell).items) out.push_back(item->GetSummary().ToUtf8().GetString());
        return out;
    }
    std::vector<std::string> Summaries(int year, int month, int day) const { return Summaries(CellOf(year, month, day)); }
    // Returns the first match in grid order, or nullptr. The pointer comes from the view's cell,
    // so the caller does not own it.
    ROrvaneCalendarItem* Find(const std::string& summary) const {
        for (int i = 0; i < 42; ++i) {
            for (const auto& item : view->Cell(i).items) {
                if (item->GetSummary().ToUtf8().GetString() == summary) return item.get();
            }
        }
        return nullptr;
    }
    // The cells (as "MM-DD") in which an item with `summary` appears, in grid order.
    std::vector<std::string> Days(const std::string& summary) const {
        std::vector<std::string> days;
        for (int i = 0; i < 42; ++i) {
            for (const auto& item : view->Cell(i).items) {
                if (item->GetSummary().ToUtf8().GetString() != summary) continue;
                char text[16];
                // An item listed in several cells, or twice in one cell, gives one entry per
                // listing. Month 3, day 9 gives "03-09", which fits well inside the 16-byte
                // buffer.
                std::snprintf(text, sizeof text, "%02d-%02d", view->Cell(i).date.month, view->Cell(i).date.day);
                days.push_back(text);
            }
        }
        return days;
    }
    COLORREF Pixel(int x, int y) const { return platform::ui::FromQColor(view->Surface().pixelColor(x, y)); }

    // Members initialize in declaration order, so GuiApp() runs before seed, host and view are
    // constructed. This member must stay first.
    bool ready = (GuiApp(), true);
    SeededStore seed;
    RContentPlaceHolderWnd host;
    RRef<ROrvaneMonthView> view;
};

}  // namespace orvane::test
