/*
 * Sets up the month view on its host and handles navigation, cell bookkeeping, hit testing and the
 * edit entry points. Init shares the data and account managers, applies the display zone, hands
 * the host the retained picture and builds three buttons whose clicks reach the host's OnCommand
 * with their ids. Navigation builds a mid-month date and passes it to Draw. Hit testing walks the
 * 6 by 7 grid of cell rectangles to find a point's cell, then that cell's first drawn item whose
 * hit rectangle holds the point.
 */
#include "ui/month/ROrvaneMonthView.h"

#include "ical/timezone/ZoneConversions.h"
#include "ical/value/RIcsDateTime.h"
#include "platform/ui/ContextMenus.h"
#include "platform/ui/QtStrings.h"
#include "sync/ROrvaneAccount.h"
#include "sync/ROrvaneAccountManager.h"
#include "sync/ROrvaneCalendar.h"
#include "ui/view/RContentPlaceHolderWnd.h"

ROrvaneMonthView::ROrvaneMonthView() : todayCaption_(u"Today") {}

// Cells are emptied first, then the host stops showing the picture before it is destroyed; the
// guarded button pointers are null, and deleting them does nothing, if Qt already destroyed the
// buttons with the host.
ROrvaneMonthView::~ROrvaneMonthView() {
    ClearCells();
    if (host_) host_->SetSurface(nullptr);
    delete nextButton_.data();
    delete previousButton_.data();
    delete todayButton_.data();
}

RResult ROrvaneMonthView::Init(RContentPlaceHolderWnd* host, const CStringW& zoneOlsonId,
                               ROrvaneDataManager* dataManager, ROrvaneAccountManager* accountManager) {
    host_ = host;
    dataManager_ = RRef<ROrvaneDataManager>::Share(dataManager);
    accountManager_ = RRef<ROrvaneAccountManager>::Share(accountManager);
    // The zone is applied even without a host, and its result is what Init returns in either case.
    const RResult result = SetTimeZone(zoneOlsonId);
    if (host_ == nullptr) return result;
    host_->SetSurface(&surface_);
    auto make = [this](const QString& caption, int id) {
        auto* button = new QPushButton(caption, host_);
        button->setFocusPolicy(Qt::TabFocus);
        // The capture copies the guarded pointer, so the click does nothing once the host is gone.
        QObject::connect(button, &QPushButton::clicked, host_, [host = host_, id] {
            if (host) host->OnCommand(id);
        });
        button->show();
        return button;
    };
    previousButton_ = make("<<", kPreviousButton);
    todayButton_ = make(platform::ui::ToQString(todayCaption_), kTodayButton);
    nextButton_ = make(">>", kNextButton);
    PlaceButtons();
    return result;
}

void ROrvaneMonthView::PlaceButtons() {
    if (host_ == nullptr) return;
    const QRect client = host_->rect();
    // Example: previous spans R-166 to R-112 (54 wide), today R-113 to R-58 and next R-59 to R-4
    // (55 wide each), so neighbours overlap by one pixel, all 24 high and 16 below the top.
    const int R = client.x() + client.width(), T = client.y();
    // Measured from the host's right edge: left and right offsets of each button.
    auto place = [R, T](QPushButton* button, int left, int right) {
        if (button != nullptr) button->setGeometry(QRect(R - left, T + 16, left - right, 24));
    };
    place(previousButton_.data(), 166, 112);
    place(todayButton_.data(), 113, 58);
    place(nextButton_.data(), 59, 4);
}

QPushButton* ROrvaneMonthView::Button(int id) const {
    switch (id) {
        case kNextButton: return nextButton_.data();
        case kPreviousButton: return previousButton_.data();
        case kTodayButton: return todayButton_.data();
        default: return nullptr;
    }
}

RResult ROrvaneMonthView::SetTimeZone(const CStringW& zoneOlsonId) {
    // An unchanged identifier resets nothing, so kept answers and expansions stay usable.
    if (zoneOlsonId == zoneOlsonId_) return R_OK;
    zoneOlsonId_ = zoneOlsonId;
    // Zone answers and the kept placement depend on the display zone, so they are dropped before
    // the new zone is mapped.
    sameZone_.clear();
    lastSameZone_ = nullptr;
    placementKept_ = false;
    ++expansionGrid_;  // kept expansions were made in the old zone
    // The new identifier is kept even when this mapping fails.
    return MapTzidToWindowsZone(zoneOlsonId_, zoneKey_);
}

RResult ROrvaneMonthView::NextMonth() {
    // Day 15 exists in every month, so the stepped date stays valid; month 12 steps to month 1 of
    // the next year.
    RDateTime date{displayed_.year, displayed_.month, 15, 0, 0, 0, 0};
    if (++date.month > 12) {
        date.month = 1;
        ++date.year;
    }
    return Draw(date, false);
}

RResult ROrvaneMonthView::PreviousMonth() {
    RDateTime date{displayed_.year, displayed_.month, 15, 0, 0, 0, 0};
    if (date.month <= 1) {
        date.month = 12;
        --date.year;
    } else {
        --date.month;
    }
    return Draw(date, false);
}

RResult ROrvaneMonthView::ShowToday() {
    const RDateTime* today = GetCurrentLocalDateTime();
    // Without a current time the displayed month is drawn again.
    return Draw(today != nullptr ? *today : displayed_, false);
}

// Dates and rectangles stay; placed occurrences go before the re-read rows they may point into.
void ROrvaneMonthView::ClearCells() {
    for (RDayCell& cell : cells_) {
        cell.items.clear();
        cell.placed.clear();
    }
    allDay_.clear();
    rereadRows_.clear();
    placementKept_ = false;
}

RResult ROrvaneMonthView::FindItemCell(ROrvaneCalendarItem* item, int* row, int* column) {
    // Cells are row-major: index 23 is row 3, column 2; the first cell in grid order holding the
    // item answers.
    for (int index = 0; index < 42; ++index) {
        for (const RPlacedOccurrence& placed : cells_[index].placed) {
            if (placed.item.get() == item) {
                if (row != nullptr) *row = index / 7;
                if (column != nullptr) *column = index % 7;
                return R_OK;
            }
        }
    }
    return STG_E_PATHNOTFOUND;
}

ROrvaneCalendarItem* ROrvaneMonthView::HitItemAt(int x, int y) {
    const RECT& first = cells_[0].rect;
    // Points above or left of the first cell miss.
    if (y < first.top || x < first.left) return nullptr;
    int row = -1;
    // A row is the first whose bottom reaches y; checking its top afterwards rejects points in a
    // gap between rows.
    for (int r = 0; r < 6; ++r) {
        if (cells_[r * 7].rect.bottom >= y) {
            row = r;
            break;
        }
    }
    if (row < 0 || y < cells_[row * 7].rect.top) return nullptr;
    int column = -1;
    for (int c = 0; c < 7; ++c) {
        if (cells_[row * 7 + c].rect.right >= x) {
            column = c;
            break;
        }
    }
    if (column < 0 || x < cells_[row * 7 + column].rect.left) return nullptr;
    // Only items the last drawing reached are tested, in cell order, so the first overlapping one
    // wins.
    for (const RRef<ROrvaneCalendarItem>& item : cells_[row * 7 + column].items) {
        const RItemRect& hit = item->GetHitRect();
        if (platform::ui::PtInRect(RECT{hit.left, hit.top, hit.right, hit.bottom}, x, y)) return item.get();
    }
    return nullptr;
}

RResult ROrvaneMonthView::EditItemAt(int x, int y) {
    ROrvaneCalendarItem* item = HitItemAt(x, y);
    // With no item or no edit entry nothing happens, still R_OK.
    if (item == nullptr || !editEntry_) return R_OK;
    // The grid's items carry what drawing needs; the dialog gets the whole stored row.
    RRef<ROrvaneCalendarItem> edited = RRef<ROrvaneCalendarItem>::Share(item);
    const CalendarItemRecord& shown = item->Record();
    CalendarItemRecord whole;
    RIcsDateTime* start = item->GetOccurrenceStart();
    // If the full row cannot be found or made, the grid's own item goes to the dialog; a rebuilt
    // one takes the drawn one's sort key and hit rectangle.
    if (dataManager_ && start != nullptr &&
        dataManager_->FindCalendarItem(shown.guid, shown.recurrenceID, shown.parentCalendarGuid,
                                       shown.parentAccountGuid, &whole) == R_OK) {
        RRef<ROrvaneAccount> account = RRef<ROrvaneAccount>::Share(item->GetAccount());
        if (RRef<ROrvaneCalendarItem> full = MakeItem(account.get(), whole, start->dateTime)) {
            full->SetOccurrenceSortKey(item->GetOccurrenceSortKey());
            full->SetHitRect(item->GetHitRect());
            edited = full;
        }
    }
    editEntry_(edited.get());
    return R_OK;
}

RResult ROrvaneMonthView::NewEvent(ROrvaneAccount* account, ROrvaneCalendar* calendar) {
    // A failed allocation still returns R_OK, and CreateNew's result is ignored before the item
    // goes to the edit entry.
    RRef<ROrvaneCalendarItem> item = RRef<ROrvaneCalendarItem>::Adopt(new (std::nothrow) ROrvaneCalendarItem);
    if (!item) return R_OK;
    (void)item->CreateNew(dataManager_.get(), account, calendar);
    if (editEntry_) editEntry_(item.get());
    return R_OK;
}

unsigned ROrvaneMonthView::ShowContextMenu(int screenX, int screenY) {
    return platform::ui::ShowContextMenu(kEditMenu, QPoint(screenX, screenY), host_.data(), nullptr);
}
