// The grid's dates and rectangles, month names and calendar colours.
#include <cctype>

#include "foundation/text/CalendarColor.h"
#include "platform/timezone/CivilTime.h"
#include "ui/month/ROrvaneMonthView.h"

namespace {

bool SameDate(const RDateTime& a, const RDateTime& b) { return a.year == b.year && a.month == b.month && a.day == b.day; }

// The six colour digits after "#" are hexadecimal.
bool HasHexColour(const CStringW& text) {
    // Needs at least nine characters and checks only that positions 1 to 6 are ASCII hexadecimal
    // digits. Position 0 and anything after position 6 are not examined.
    if (text.GetLength() < 9) return false;
    for (int i = 1; i <= 6; ++i) {
        const char16_t c = text[i];
        if (c > 0x7F || !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

int HexPair(const CStringW& text, int at) {
    // Digits map by their code. A letter is folded to lower case by setting bit 0x20, so "A" and
    // "a" both give 10 and "7F" gives 127.
    auto digit = [](char16_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    return digit(text[at]) * 16 + digit(text[at + 1]);
}

}  // namespace

// Finds the 42 days shown for date's month. It steps back from the first of the month to the first
// cell of that row, then forward 41 days to the last cell. A month outside 1 to 12 is treated as
// January, and both results carry zero times.
int ROrvaneMonthView::GetVisibleRange(const RDateTime& date, RDateTime* first, RDateTime* last) {
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int month = date.month >= 1 && date.month <= 12 ? date.month : 1;
    const int y = month < 3 ? date.year - 1 : date.year;
    // w is the number of days the first of the month sits after the start of its grid row, from 0
    // to 6. The outer modulo keeps it in range when the sum is negative. Example: a w of 3 opens
    // the grid three days before the first.
    const int w = ((y + y / 4 - y / 100 + y / 400 + t[month - 1] + 1) % 7 + 7) % 7;
    RDateTime day;
    day.year = date.year;
    day.month = static_cast<std::uint16_t>(month);
    day.day = 1;
    for (int i = 0; i < w; ++i) day.PreviousDay();
    RDateTime end = day;
    for (int i = 0; i < 41; ++i) end.NextDay();
    if (first != nullptr) *first = RDateTime{day.year, day.month, day.day, 0, 0, 0, 0};
    if (last != nullptr) *last = RDateTime{end.year, end.month, end.day, 0, 0, 0, 0};
    return 1;
}

void ROrvaneMonthView::Layout(const RECT& client, const RDateTime& firstDate) {
    ClearCells();
    PlaceCellRects(client, firstDate);
}

// Splits the client area below the header into 6 rows and 7 columns, handing the leftover pixels
// one each to the first rows and columns. Each cell gets its date, cleared lanes, zero nextY and
// an empty items list. Example: 605 pixels of height give five rows of 101 and one of 100. Placed
// occurrences are left untouched, which lets ReDraw keep them.
void ROrvaneMonthView::PlaceCellRects(const RECT& client, const RDateTime& firstDate) {
    const int height = client.bottom - client.top - kHeaderHeight;
    const int width = client.right - client.left;
    const int rowBase = height > 0 ? height / 6 : 0, rowExtra = height > 0 ? height % 6 : 0;
    const int colBase = width > 0 ? width / 7 : 0, colExtra = width > 0 ? width % 7 : 0;
    RDateTime date{firstDate.year, firstDate.month, firstDate.day, 0, 0, 0, 0};
    int top = kHeaderHeight;
    for (int row = 0; row < 6; ++row) {
        const int rowHeight = rowBase + (row < rowExtra ? 1 : 0);
        int left = client.left;
        for (int column = 0; column < 7; ++column) {
            const int columnWidth = colBase + (column < colExtra ? 1 : 0);
            RDayCell& cell = cells_[row * 7 + column];
            cell.date = date;
            cell.rect = RECT{left, top, left + columnWidth, top + rowHeight};
            cell.nextY = 0;
            std::fill(std::begin(cell.lanes), std::end(cell.lanes), 0);
            cell.items.clear();
            left += columnWidth;
            date.NextDay();
        }
        top += rowHeight;
    }
}

// Gives the cell index of date's day, or -1 when nothing is laid out, the date is unset, or the
// day falls outside the 42 cells. Valid month and day values use an exact day count; others fall
// back to day numbers rounded to the nearest whole day. The cell's own date is checked too, so a
// cell laid out for a different date gives -1.
int ROrvaneMonthView::CellIndexOf(const RDateTime& date) const {
    if (firstDate_.year == 0 || date.year == 0) return -1;
    const RDateTime day{date.year, date.month, date.day, 0, 0, 0, 0};
    // Every occurrence placed asks: whole days in integers where the date is one.
    if (day.month >= 1 && day.month <= 12 && day.day >= 1 && day.day <= 31) {
        const std::int64_t offset = platform::civil::DaysFromCivil(day.year, day.month, day.day) -
                                    platform::civil::DaysFromCivil(firstDate_.year, firstDate_.month, firstDate_.day);
        if (offset < 0 || offset > 41) return -1;
        return SameDate(cells_[offset].date, day) ? static_cast<int>(offset) : -1;
    }
    const long double offset = day.ToDayNumber() - firstDate_.ToDayNumber();
    if (offset < 0 || offset > 41) return -1;
    const int index = static_cast<int>(offset + 0.5L);
    return SameDate(cells_[index].date, day) ? index : -1;
}

CStringW GetMonthName(int month) {
    static const char16_t* const names[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                            u"July",    u"August",   u"September", u"October", u"November", u"December"};
    return month >= 1 && month <= 12 ? CStringW(names[month - 1]) : CStringW();
}

COLORREF ParseColour(const CStringW& colourText) {
    if (!HasHexColour(colourText)) return 0xFFFFFF;
    // Each channel moves three quarters of the way toward 255. Example: 0x40 (64) becomes 64 + 573
    // / 4 = 207. Text that is not a colour gives white.
    auto lighten = [](int c) { return c + (765 - 3 * c) / 4; };
    const int red = lighten(HexPair(colourText, 1));
    const int green = lighten(HexPair(colourText, 3));
    const int blue = lighten(HexPair(colourText, 5));
    // Red goes in the lowest byte and blue in the third, as COLORREF orders them.
    return static_cast<COLORREF>(red | (green << 8) | (blue << 16));
}

COLORREF ParsePenColour(const CStringW& colourText) {
    // The pen colour is the calendar colour as ParseCalendarColor reads it, without lightening.
    // Text that is not a colour gives 0, which is black.
    return HasHexColour(colourText) ? ParseCalendarColor(colourText) : 0;
}
