// Drawing the grid: the full draw with its reload, the redraw without one, the background with
// day labels, the header, all-day bars and timed lines.
#include <algorithm>
#include <unordered_map>

#include "foundation/debug/DebugTrace.h"
#include "ical/timezone/ZoneConversions.h"
#include "ical/value/RIcsDateTime.h"
#include "platform/messages/ErrorReports.h"
#include "platform/ui/QtStrings.h"
#include "sync/ROrvaneAccount.h"
#include "sync/ROrvaneAccountManager.h"
#include "sync/ROrvaneCalendar.h"
#include "ui/month/ROrvaneMonthView.h"
#include "ui/view/RContentPlaceHolderWnd.h"

using platform::ui::DrawLineTo;
using platform::ui::DrawTextIn;
using platform::ui::FillSolidRect;
using platform::ui::MeasureText;
using platform::ui::PointFont;
using platform::ui::ScopedClip;
using platform::ui::ToQString;

namespace {

const QString kArial = QStringLiteral("Arial");

bool SameDate(const RDateTime& a, const RDateTime& b) { return a.year == b.year && a.month == b.month && a.day == b.day; }

CStringW CalendarColourText(ROrvaneCalendarItem* item) {
    ROrvaneCalendar* calendar = item->GetCalendar();
    return calendar != nullptr ? CStringW::FromUtf8(calendar->GetRGBValue().AsView()) : CStringW();
}

}  // namespace

// Builds the three grid fonts on first use and keeps them in fonts_, so every later measure and
// paint reuses the same measured fonts.
ROrvaneMonthView::GridFonts& ROrvaneMonthView::Fonts() {
    if (!fonts_) {
        fonts_ = std::make_unique<GridFonts>(
            GridFonts{platform::ui::RMeasuredFont(PointFont(kArial, 100)), platform::ui::RMeasuredFont(PointFont(kArial, 90)),
                      platform::ui::RMeasuredFont(PointFont(kArial, 150))});
    }
    return *fonts_;
}

// The image is kept across paints and is reallocated only when the client size changes. A width or
// height of zero or less is raised to one pixel. A fresh image is filled with the background
// colour, while a kept one holds the previous paint until DrawBackground covers it. The host is
// pointed at the surface on each call, including right after a reallocation.
void ROrvaneMonthView::PrepareSurface() {
    const int width = std::max(1, client_.right - client_.left);
    const int height = std::max(1, client_.bottom - client_.top);
    if (surface_.width() != width || surface_.height() != height) {
        surface_ = QImage(width, height, QImage::Format_RGB32);
        surface_.fill(platform::ui::ToQColor(kBackgroundColour));
    }
    if (host_) host_->SetSurface(&surface_);
}

// Counts finished paints and asks the host widget to repaint from the surface. Callers reach it
// only after their QPainter on the surface has been destroyed.
void ROrvaneMonthView::FinishPainting() {
    ++paintCount_;
    if (host_) host_->update();
}

// Reads from the store only when the grid's first date or the host's rectangle has changed;
// otherwise it returns without painting unless refreshCompleted asks for a fresh read. A full pass
// clears the loaded rows and cells, lays out the 42 cells, paints the background and header,
// queries each enabled account, places the rows and paints the items.
RResult ROrvaneMonthView::Draw(const RDateTime& date, bool refreshCompleted) {
    DebugTrace("ROrvaneMonthView::Draw BEGIN - refreshCompleted=%d", refreshCompleted ? 1 : 0);
    RDateTime first, last;
    GetVisibleRange(date, &first, &last);
    bool reload = false;
    // Only the first date is compared: GetVisibleRange puts the last date 41 days after it, so the
    // two change together.
    if (!SameDate(first, firstDate_)) {
        firstDate_ = first;
        lastDate_ = last;
        reload = true;
    }
    // displayed_ is set before the early return below. A call that paints nothing still changes
    // the month that the next ReDraw uses for the header and for dimming other months' days.
    displayed_ = RDateTime{date.year, date.month, date.day, 0, 0, 0, 0};
    const RECT client = host_ ? platform::ui::FromQRect(host_->rect()) : RECT{};
    if (!(client == client_)) {
        client_ = client;
        reload = true;
    }
    if (!reload && !refreshCompleted) {
        DebugTrace("ROrvaneMonthView::Draw END - rc=%d", 0);
        return R_OK;
    }
    if (!loaded_.empty()) {
        ClearCells();
        loaded_.clear();
    }
    loadedFollowsShownCalendars_ = false;
    Layout(client_, firstDate_);
    PrepareSurface();
    RResult rc = R_OK;
    {
        QPainter dc(&surface_);
        if (DrawBackground(dc) == R_OK) DrawHeader(dc);
        if (accountManager_ && dataManager_) {
            // The query reaches one day past the grid, so timed items of its last day are found.
            RDateTime to = lastDate_;
            // Example: for a grid ending on 6 May, the query runs to 7 May.
            to.NextDay();
            const int count = accountManager_->GetAccountCount();
            for (int i = 0; i < count; ++i) {
                RRef<ROrvaneAccount> account = accountManager_->GetAccountAt(i);
                // Disabled accounts are neither queried nor counted in queryCount_.
                if (account && account->GetEnabled()) {
                    ++queryCount_;
                    bool chose = false;
                    // Exceptions moved out of the grid are loaded too, so that their occurrences are left
                    // out. Placing steps every series over the grid, so the store need not step them first.
                    const RResult read = dataManager_->GetSharedItemsInDateRange(
                        account->GetGuid(), firstDate_, to, &loaded_, ItemTexts::ForDrawing,
                        ExceptionRows::ShownOrReplacing, &chose, RepeatingRows::Reaching);
                    // One account whose read reports chose is enough to set the flag for the whole
                    // load.
                    loadedFollowsShownCalendars_ = loadedFollowsShownCalendars_ || chose;
                    // The rows read before the damage are drawn; the user learns of it from the report
                    // (shown once). Other failures leave the month as far as it was read.
                    if (read == R_E_DATABASE_CORRUPT) {
                        // Only corruption files a report. Any other failing result is dropped, the
                        // loop goes on to the next account, and the rows that earlier reads added
                        // to loaded_ are kept.
                        platform::messages::SubmitErrorReport(
                            {std::string(), CStringW(), read, CStringW(), dataManager_->DataDir()});
                    }
                }
            }
        }
        // Placement runs only after every account has been read, because DistributeItems works
        // over the whole of loaded_ at once.
        DistributeItems();
        rc = DrawCalendarItems(dc);
    }
    // The painter's scope has closed here, so the image is complete before the host is told to
    // repaint.
    FinishPainting();
    DebugTrace("ROrvaneMonthView::Draw END - rc=%d", rc);
    return rc;
}

// Repaints from the rows already in memory without querying the store. When PlacementStillHolds
// reports that no account or calendar changed, only the cell rectangles are recomputed and the
// placed occurrences stay. Otherwise Layout clears the cells and DistributeItems places loaded_
// again. The returned result comes from the background and header only; the result of drawing the
// items is not used.
RResult ROrvaneMonthView::ReDraw() {
    DebugTrace("ROrvaneMonthView::ReDraw");
    if (firstDate_.year == 0) return R_OK;  // nothing drawn yet: the first Draw lays the grid out
    const RECT client = host_ ? platform::ui::FromQRect(host_->rect()) : RECT{};
    if (!(client == client_)) client_ = client;
    const bool keepPlacement = PlacementStillHolds();
    if (keepPlacement) {
        PlaceCellRects(client_, firstDate_);
    } else {
        Layout(client_, firstDate_);
    }
    PrepareSurface();
    RResult rc = R_OK;
    {
        QPainter dc(&surface_);
        rc = DrawBackground(dc);
        if (rc == R_OK) rc = DrawHeader(dc);
        if (!keepPlacement) DistributeItems();
        DrawCalendarItems(dc);
    }
    FinishPainting();
    DebugTrace("ROrvaneMonthView::ReDraw - rc=%d", rc);
    return rc;
}

RResult ROrvaneMonthView::DrawBackground(QPainter& dc) {
    platform::ui::RMeasuredFont& font = Fonts().day;
    FillSolidRect(dc, client_, kBackgroundColour);
    const RDateTime* today = GetCurrentLocalDateTime();
    // Each of the 42 cells gets a top rule inset 4 pixels at both ends. Every cell except those in
    // the first column also gets a left rule inset 4 pixels at top and bottom.
    for (int index = 0; index < 42; ++index) {
        RDayCell& cell = cells_[index];
        const RECT& r = cell.rect;
        DrawLineTo(dc, r.left + 4, r.top, r.right - 4, r.top, kGridColour);
        if (index % 7 != 0) DrawLineTo(dc, r.left, r.top + 4, r.left, r.bottom - 4, kGridColour);
        CStringW label;
        COLORREF colour;
        // Today's cell shows the month name with the day, such as "May 14", in the today colour.
        // Other cells show only the day number, dimmed when the date lies outside the displayed
        // month.
        if (today != nullptr && SameDate(cell.date, *today)) {
            label = GetMonthName(cell.date.month);
            label.AppendFormat(" %d", cell.date.day);
            colour = kTodayColour;
        } else {
            label.Format("%d", cell.date.day);
            colour = cell.date.month == displayed_.month ? kTextColour : kOtherMonthColour;
        }
        const QString text = ToQString(label);
        const QSize size = font.Measure(text);
        // The label is right-aligned 4 pixels inside the cell's right edge and starts 4 pixels
        // below its top.
        const RECT box{r.right - 4 - size.width(), r.top + 4, r.right - 4, r.top + 4 + size.height()};
        DrawTextIn(dc, text, box, platform::ui::kTextNoClip, font, colour);
        // nextY is an offset from the cell's top where the next item row starts, 4 pixels below
        // the label. Example: a label 14 pixels high puts the first item at 18.
        cell.nextY = size.height() + 4;
    }
    return R_OK;
}

// The title is centred horizontally in the client area and vertically within kHeaderHeight. The
// navigation buttons are then released from any pressed look and repainted, and absent buttons are
// skipped.
RResult ROrvaneMonthView::DrawHeader(QPainter& dc) {
    CStringW text = GetMonthName(displayed_.month);
    text.AppendFormat(" %d", displayed_.year);
    const QFont font = PointFont(kArial, 280, true);
    const QString shown = ToQString(text);
    const QSize size = MeasureText(font, shown);
    // Example: with client left 0 and right 700 the centre is 350, so a 200 pixel wide title spans
    // 250 to 450.
    const int centre = client_.left + (client_.right - client_.left) / 2;
    const int top = client_.top + (kHeaderHeight - size.height()) / 2;
    const RECT box{centre - size.width() / 2, top, centre + size.width() / 2, top + size.height()};
    DrawTextIn(dc, shown, box, platform::ui::kTextNoClip, font, kTextColour);
    for (QPushButton* button : {previousButton_.data(), todayButton_.data(), nextButton_.data()}) {
        if (button != nullptr) {
            button->setDown(false);
            button->update();
        }
    }
    return R_OK;
}

// All-day bars are drawn first and each cell's timed lines after them. Both advance the cell's
// nextY, so timed rows start below the bars' lanes.
RResult ROrvaneMonthView::DrawCalendarItems(QPainter& dc) {
    DebugTrace("ROrvaneMonthView::DrawCalendarItems BEGIN");
    // The list is copied: drawing never changes it, but the handles keep each item alive.
    const std::vector<RRef<ROrvaneCalendarItem>> allDay = allDay_;
    // The first cell of each item made so far (the all-day ones), found in one pass over the cells
    // rather than one per item.
    std::unordered_map<const ROrvaneCalendarItem*, int> firstCell;
    // emplace keeps the first index it sees, so scanning the cells in order records each item's
    // earliest cell. Only occurrences whose item already exists are in the map: all-day ones get
    // their item when filed, and timed ones only when ItemOf makes it below.
    for (int index = 0; index < 42; ++index) {
        for (const RPlacedOccurrence& placed : cells_[index].placed) {
            if (placed.item) firstCell.emplace(placed.item.get(), index);
        }
    }
    // allDay_ is kept longest span first, because FileOccurrence inserts by CompareItemSpan. Long
    // bars therefore pick their lanes before short ones. Example: index 16 gives row 2, column 2.
    for (const RRef<ROrvaneCalendarItem>& item : allDay) {
        const auto found = firstCell.find(item.get());
        if (found != firstCell.end()) DrawAllDayItem(dc, item.get(), found->second / 7, found->second % 7);
    }
    DebugTrace("ROrvaneMonthView::DrawCalendarItems AllDayEvents Done ... TimedEvents Next");
    // Each cell's items list is rebuilt in placed order and holds all-day occurrences as well as
    // the timed ones drawn here.
    for (RDayCell& cell : cells_) {
        const int height = cell.rect.bottom - cell.rect.top;
        cell.items.clear();
        for (RPlacedOccurrence& placed : cell.placed) {
            ROrvaneCalendarItem* item = ItemOf(placed);
            if (item == nullptr) continue;
            cell.items.push_back(placed.item);
            if (!item->IsAllDay()) DrawTimedItem(dc, cell, item);
            // Once the rows reach the cell's bottom, the remaining occurrences are neither drawn
            // nor added to items.
            if (cell.nextY >= height) break;
        }
    }
    DebugTrace("ROrvaneMonthView::DrawCalendarItems END");
    return R_OK;
}

// Picks the lowest of 16 lanes that is free in every cell the bar needs from its first cell
// onward, then draws one segment per cell from the start date to the last day. It returns without
// drawing when no lane is free or the item has no start or end. Example: a five-day bar starting
// at index 40 needs only 2 free cells, since the grid ends at index 41.
RResult ROrvaneMonthView::DrawAllDayItem(QPainter& dc, ROrvaneCalendarItem* item, int row, int column) {
    const int span = static_cast<int>(item->GetDurationDays());
    const int startIndex = row * 7 + column;
    // Only the cells left in the grid need a free lane: a bar running past the grid is drawn
    // where it is visible.
    const int needed = std::min(span, 42 - startIndex);
    int lane = -1;
    for (int candidate = 0; candidate < 16 && lane < 0; ++candidate) {
        // A span of zero days or less needs no free cell and takes lane 0.
        if (needed <= 0) {
            lane = 0;
            break;
        }
        int free = 0;
        for (int index = startIndex; index < 42; ++index) {
            // A taken lane in any cell before enough free cells are counted rules this lane out,
            // and the search moves to the next lane.
            if (cells_[index].lanes[candidate] != 0) break;
            if (++free >= needed) {
                lane = candidate;
                break;
            }
        }
    }
    if (lane < 0) return R_OK;

    RIcsDateTime* start = item->GetOccurrenceStart();
    RIcsDateTime* end = item->GetOccurrenceEnd();
    if (start == nullptr || end == nullptr) return R_OK;
    const RDateTime startDate = start->dateTime;
    RDateTime lastDay = end->dateTime;
    // The end is exclusive: an item from 3 March to 6 March gets bar segments on the 3rd, 4th and
    // 5th.
    lastDay.PreviousDay();
    for (int index = startIndex; index < 42; ++index) {
        RDayCell& cell = cells_[index];
        const bool isStart = SameDate(cell.date, startDate);
        const bool isEnd = SameDate(cell.date, lastDay);
        const int cellColumn = index % 7;
        // Cells outside the range from the start to the last day draw nothing. The loop stops at
        // the last day's cell, or at the grid's end for bars running past it.
        if (CompareDateTime(cell.date, startDate) < 0 || CompareDateTime(cell.date, lastDay) > 0) continue;
        DrawAllDaySegment(dc, cell, item, lane, isStart, isEnd, cellColumn == 0, cellColumn == 6);
        if (isEnd) break;
    }
    return R_OK;
}

// Draws one cell's piece of a bar in the given lane. The bar's first and last days get rounded
// caps; elsewhere the fill is carried to the cell edge, and 2 pixels into the cell on the left, so
// pieces in neighbouring cells join. The summary is written on the first day and again in the
// first column of each week row, so a bar that wraps stays labelled.
RResult ROrvaneMonthView::DrawAllDaySegment(QPainter& dc, RDayCell& cell, ROrvaneCalendarItem* item, int lane,
                                            bool isStart, bool isEnd, bool isFirstColumn, bool isLastColumn) {
    const CStringW colourText = CalendarColourText(item);
    const COLORREF pen = ParsePenColour(colourText);
    const COLORREF fill = ParseColour(colourText);
    platform::ui::RMeasuredFont& font = Fonts().item;
    const int L = cell.rect.left, R = cell.rect.right;
    // Lanes are 18 pixels apart and each bar is 16 pixels high, starting 20 pixels below the
    // cell's top. Example: lane 2 runs from top + 56 to top + 72.
    const int top = cell.rect.top + 20 + 18 * lane;
    const int bottom = top + 16;
    item->SetHitRect(RItemRect{L, top, R, bottom});

    if (isStart) {
        platform::ui::RoundRect(dc, RECT{L + 2, top, L + 6, bottom}, 3, 3, pen, fill);
    } else {
        FillSolidRect(dc, RECT{L - 2, top, L + 2, bottom}, fill);
    }
    if (isEnd) {
        platform::ui::RoundRect(dc, RECT{R - 6, top, R - 2, bottom}, 3, 3, pen, fill);
    } else {
        FillSolidRect(dc, RECT{R - 4, top, R, bottom}, fill);
    }
    // The middle band starts after a left cap and ends before a right cap when the segment has
    // them.
    const RECT middle{isStart ? L + 4 : L, top, isEnd ? R - 5 : (isLastColumn ? R - 3 : R), bottom};
    FillSolidRect(dc, middle, fill);
    if (isStart || isFirstColumn) {
        RIcsDateTime* start = item->GetOccurrenceStart();
        // The summary is dimmed when the occurrence starts in a month other than the one
        // displayed, even on cells inside the displayed month.
        const bool inMonth = start != nullptr && start->dateTime.month == displayed_.month;
        DrawTextIn(dc, ToQString(item->GetSummary()), middle, platform::ui::kTextEndEllipsis, font,
                   inMonth ? kTextColour : kOtherMonthColour);
    }
    DrawLineTo(dc, middle.left, top, middle.right + 1, top, pen);
    DrawLineTo(dc, middle.left, bottom, middle.right + 1, bottom, pen);
    // Moves nextY below this lane and marks the lane taken, so later bars in this cell pick
    // another lane. Example: lane 1 with nextY at 18 gives max(18, 38) + 18 = 56.
    cell.nextY = std::max(cell.nextY, 20 + 18 * lane) + 18;
    cell.lanes[lane] = 1;
    return R_OK;
}

// Draws one timed line at the cell's nextY: a bullet in the calendar's pen colour, the start time
// right-aligned, and the summary between them cut with an ellipsis. It then moves nextY down by
// the summary's height.
RResult ROrvaneMonthView::DrawTimedItem(QPainter& dc, RDayCell& cell, ROrvaneCalendarItem* item) {
    const QString summary = ToQString(item->GetSummary());
    const QString time = ToQString(FormatItemTime(item));
    const CStringW colourText = CalendarColourText(item);
    const RECT& r = cell.rect;
    const int top = r.top + cell.nextY;
    // The line is at most 16 pixels high and stops 2 pixels above the cell's bottom. Everything
    // drawn below is clipped to this box.
    const RECT box{r.left + 1, top, r.right - 1, std::min(top + 16, r.bottom - 2)};
    item->SetHitRect(RItemRect{box.left, box.top, box.right, box.bottom});
    ScopedClip clip(dc, box);

    GridFonts& fonts = Fonts();
    // The bullet's box starts 4 pixels above the line, and the clip cuts whatever part of the
    // glyph falls outside the line.
    const QString bullet(QChar(0x2022));
    const QSize bulletSize = fonts.bullet.Measure(bullet);
    DrawTextIn(dc, bullet, RECT{r.left + 4, top - 4, r.left + 4 + bulletSize.width(), top - 4 + bulletSize.height()},
               platform::ui::kTextNoClip, fonts.bullet, ParsePenColour(colourText));

    const bool inMonth = cell.date.month == displayed_.month;
    const QSize timeSize = fonts.item.Measure(time);
    const int timeLeft = r.right - 4 - timeSize.width();
    DrawTextIn(dc, time, RECT{timeLeft, top, r.right - 4, top + timeSize.height()}, platform::ui::kTextNoClip, fonts.item,
               inMonth ? kTimeColour : kOtherMonthColour);

    const QSize summarySize = fonts.item.Measure(summary);
    const int left = r.left + bulletSize.width() + 6;
    // The summary box ends at the text's width or 4 pixels before the time, whichever comes first.
    const RECT summaryBox{left, top, std::min(left + summarySize.width(), timeLeft - 4), top + summarySize.height()};
    DrawTextIn(dc, summary, summaryBox, platform::ui::kTextEndEllipsis, fonts.item,
               inMonth ? kTextColour : kOtherMonthColour);
    cell.nextY += summarySize.height();
    return R_OK;
}

// Gives the start time in the display zone as a short 12-hour label. A date-only start or a
// missing start gives an empty string. A start from another zone is converted to zoneKey_, and the
// stored time is used if that conversion fails. Examples: 13:05 gives "1:05p", 00:00 gives "12a",
// 09:00 gives "9a".
CStringW ROrvaneMonthView::FormatItemTime(ROrvaneCalendarItem* item) {
    RIcsDateTime* start = item->GetOccurrenceStart();
    if (start == nullptr) return CStringW();
    RDateTime t = start->dateTime;
    const CStringA tzid(start->tzid);
    if (!InDisplayZone(ZoneNameOf(item->GetDTStartOlsonTZ(), tzid))) {
        RIcsDateTime* converted = nullptr;
        if (ConvertItemTimeToZone(start, &converted, zoneKey_) == R_OK && converted != nullptr) {
            t = converted->dateTime;
        }
        // The converted value is released whenever the call set it, even when the call failed.
        if (converted != nullptr) converted->Release();
    } else {
        t = ItemWallClock(*start);  // a time the zone skips reads as the instant it names
    }
    // The zone work above runs before this check, so date-only starts still go through conversion.
    if (start->dateOnly) return CStringW();
    const int h = t.hour, m = t.minute;
    // Hours 0 and 12 both read 12; "a" or "p" is then chosen from the 24-hour value.
    const int d = (h == 0 || h == 12) ? 12 : (h > 12 ? h - 12 : h);
    CStringW label;
    if (m != 0) {
        label.Format("%d:%02d", d, m);
    } else {
        label.Format("%d", d);
    }
    label += h >= 12 ? u"p" : u"a";
    return label;
}
