/*
 * A Qt widget that pairs a left-hand tree of accounts and their event calendars, each with a check
 * box, with a month view hosted to its right. Child widgets are built lazily on the first show. At
 * that point the view registers with the app, fills the tree, starts a refresh of every account
 * and draws the current month. Later, app messages rebuild the tree, reset the account icons or
 * reload the month, and user actions arrive as host commands, check changes and key presses. Tree
 * items store store indices, not guids; each handler turns them back into records by index and
 * then into live account or calendar objects by guid.
 */
#include "ui/view/COrvaneView.h"

#include <QContextMenuEvent>
#include <QShortcut>
#include <vector>

#include "foundation/debug/DebugTrace.h"
#include "ical/timezone/ZoneConversions.h"
#include "platform/ui/ContextMenus.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/QtStrings.h"
#include "sync/ROrvaneAccount.h"
#include "sync/ROrvaneAccountManager.h"
#include "sync/ROrvaneCalendar.h"
#include "ui/app/COrvaneApp.h"
#include "ui/view/TreeIcons.h"

using platform::messages::AppMessage;
using platform::ui::ToQString;

// The message target passes only the message to OnAppMessage and ignores both numeric arguments;
// the tree, month host and month view are not built here but on the first show.
COrvaneView::COrvaneView(COrvaneApp* app, QWidget* parent) : QWidget(parent), app_(app) {
    target_ = std::make_unique<platform::ui::WindowTarget>(
        this, [this](AppMessage message, std::uint64_t, std::int64_t) { OnAppMessage(message); });
    // A null parent means the view is a top-level window.
    if (parent == nullptr) {
        // A view of its own window takes Ctrl+R itself; inside the main window the window's
        // accelerators route it here.
        auto* refresh = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
        connect(refresh, &QShortcut::activated, this, [this] { OnCommand(kRefreshCommand); });
    }
}

// Unregistering first means the app no longer hands this view out through GetView while it is
// being torn down.
COrvaneView::~COrvaneView() {
    if (app_ != nullptr) app_->UnregisterView(this);
    target_.reset();
    monthView_ = nullptr;
}

// Runs on every show; the initialised_ guard in OnInitialUpdate makes only the first one build
// anything.
void COrvaneView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    OnInitialUpdate();
}

// The order matters: the icons must be in the image list before PopulateCalendarTree uses
// accountIcon_, and the refreshes start only after the tree exists, so the closing UpdateTreeIcons
// can mark accounts already refreshing.
void COrvaneView::OnInitialUpdate() {
    if (initialised_) return;
    initialised_ = true;
    // Registration is what makes this view reachable through the app's GetView, which Refresh and
    // RemoveSubscription use to pick a message target.
    if (app_ != nullptr) app_->RegisterView(this);
    ROrvaneDataManager* dataManager = app_ != nullptr ? app_->DataManager() : nullptr;
    ROrvaneAccountManager* accountManager = app_ != nullptr ? app_->AccountManager() : nullptr;

    CStringW zoneKey, olsonId;
    // Only the Olson id is used below; it sets the month view's time zone.
    GetCurrentTimeZone(&zoneKey, &olsonId);

    monthHost_ = new RContentPlaceHolderWnd(this);
    // The width is clamped, so a view narrower than the pane gives the host zero width instead of
    // a negative one, e.g. 150 - 200 gives 0.
    monthHost_->setGeometry(kLeftPaneWidth, 0, std::max(0, width() - kLeftPaneWidth), height());
    monthHost_->commandForward = [this](int id) { OnHostCommand(id); };
    monthHost_->contextMenuForward = [this](int x, int y) { ShowContextMenu(x, y); };
    monthHost_->doubleClickForward = [this](Qt::KeyboardModifiers flags, int x, int y) { EditItemAt(flags, x, y); };
    monthHost_->show();
    monthView_ = RRef<ROrvaneMonthView>::Adopt(new ROrvaneMonthView);
    (void)monthView_->Init(monthHost_, olsonId, dataManager, accountManager);
    // Captures the app pointer rather than this and checks that an edit handler is set before each
    // call.
    monthView_->SetEditEntry([app = app_](ROrvaneCalendarItem* item) {
        if (app != nullptr && app->editEventEntry) app->editEventEntry(item);
    });

    imageList_.Bullets().Reset();
    leftPane_ = new RStaticPlaceHolder(this);
    leftPane_->setGeometry(0, 0, kLeftPaneWidth, height());
    tree_ = new CColumnTreeCtrl(leftPane_);
    tree_->setGeometry(0, 0, kLeftPaneWidth, height());
    // Adds one icon for every id from kIconAccount to kIconBlank inclusive, keeping the image-list
    // indices of the three icons that later code switches between.
    for (int id = kIconAccount; id <= kIconBlank; ++id) {
        const int index = imageList_.Add(MakeTreeIcon(id));
        if (id == kIconAccount) accountIcon_ = index;
        if (id == kIconError) errorIcon_ = index;
        if (id == kIconRefreshing) refreshingIcon_ = index;
    }
    tree_->Tree()->setIconSize(QSize(16, 16));
    tree_->Tree()->setRootIsDecorated(true);
    tree_->InsertCalendarColumn();
    // User check changes go to OnUserCheck, which enables the account or calendar behind the item.
    connect(tree_->Tree()->Model(), &CheckReportingModel::userCheckStateChanged, this,
            [this](QStandardItem* item, bool checked) { OnUserCheck(item, checked); });
    connect(tree_->Tree(), &CCustomTreeChildCtrl::keyPressed, this, [this](int key) { OnTreeKey(key); });
    leftPane_->show();
    tree_->show();

    PopulateCalendarTree();
    if (accountManager != nullptr) {
        for (int i = 0; i < accountManager->GetAccountCount(); ++i) {
            // Refreshes report to this view's target, so their progress messages reach
            // OnAppMessage here.
            if (RRef<ROrvaneAccount> account = accountManager->GetAccountAt(i)) (void)account->StartRefresh(Target());
        }
    }
    UpdateTreeIcons();
    // If no current time is available, nothing is drawn until a later redraw.
    const RDateTime* today = GetCurrentLocalDateTime();
    if (today != nullptr) (void)monthView_->Draw(*today, false);
}

// The image index and an int are kept under custom roles: the account's store index for top-level
// rows, and the calendar's store index within its account for child rows. A null parent adds a
// top-level row.
QStandardItem* COrvaneView::AddTreeItem(QStandardItem* parent, const QString& text, int image, int data, bool checked) {
    auto* item = new QStandardItem(imageList_.Icon(image), text);
    item->setData(image, kImageIndexRole);
    item->setData(data, kItemDataRole);
    item->setEditable(false);
    item->setCheckable(true);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    if (parent != nullptr) {
        parent->appendRow(item);
    } else {
        tree_->Tree()->Model()->appendRow(item);
    }
    return item;
}

void COrvaneView::PopulateCalendarTree() {
    if (tree_ == nullptr) return;
    CheckReportingModel* model = tree_->Tree()->Model();
    // All rows are cleared first, so the tree is left empty when no data manager exists.
    model->removeRows(0, model->rowCount());
    ROrvaneDataManager* store = app_ != nullptr ? app_->DataManager() : nullptr;
    if (store == nullptr) return;
    // A throwing store is logged and swallowed, so the tree can be left partly built.
    try {
        const int accounts = store->GetAccountCount();
        for (int i = 0; i < accounts; ++i) {
            AccountRecord account;
            // A failed account gets no row, but later rows still store their own index i, so row
            // data stays aligned with store indices rather than row positions.
            if (store->GetAccount(i, &account) != R_OK) continue;
            QStandardItem* accountItem = AddTreeItem(nullptr, ToQString(account.description), accountIcon_, i,
                                                     account.enabled != 0);
            const int n = store->GetCalendarCount(account.guid);
            // A negative count yields empty vectors and no loop iterations.
            std::vector<CalendarRecord> calendars(static_cast<size_t>(std::max(n, 0)));
            std::vector<bool> readable(calendars.size(), false), placed(calendars.size(), false);
            std::vector<int> byOrder(calendars.size(), -1);
            for (int c = 0; c < n; ++c) {
                CalendarRecord& calendar = calendars[static_cast<size_t>(c)];
                // Calendars that fail to load or are not event calendars stay unreadable and get
                // no item.
                if (store->GetCalendar(account.guid, c, &calendar) != R_OK || !store->IsEventCalendar(calendar)) continue;
                readable[static_cast<size_t>(c)] = true;
                const int order = calendar.calendarOrder;
                // A later calendar with the same order overwrites an earlier one. For example, if
                // calendars 0 and 2 both have order 1, byOrder[1] becomes 2 and calendar 0 is
                // placed in the second pass.
                if (order >= 0 && order < n) byOrder[static_cast<size_t>(order)] = c;
            }
            auto addCalendar = [&](int c) {
                const CalendarRecord& calendar = calendars[static_cast<size_t>(c)];
                const CStringW colour = CStringW::FromUtf8(calendar.rgbValue.AsView());
                int image = imageList_.FindBulletImageIndex(colour);
                // Reuses the bullet image of an existing colour and creates one only for a new
                // colour.
                if (image < 0) image = imageList_.GetBulletImageIndex(colour);
                AddTreeItem(accountItem, ToQString(calendar.displayName), image, c, calendar.enabled != 0);
                placed[static_cast<size_t>(c)] = true;
            };
            // First pass: calendars whose order claimed a slot, in order from 0 to n-1.
            for (int order = 0; order < n; ++order) {
                const int c = byOrder[static_cast<size_t>(order)];
                if (c >= 0) addCalendar(c);
            }
            // Calendars without a usable order (none, out of range, or taken by another) follow
            // in store order, so every readable event calendar has its item.
            for (int c = 0; c < n; ++c) {
                if (readable[static_cast<size_t>(c)] && !placed[static_cast<size_t>(c)]) addCalendar(c);
            }
            tree_->Tree()->expand(accountItem->index());
        }
    } catch (...) {
        DebugTrace("COrvaneView::PopulateCalendarTree - the store could not be read\n");
    }
}

// Only top-level account rows are touched. A refreshing account gets the refreshing icon, an
// account with a nonzero last result gets the error icon, and any other account keeps the icon it
// already has.
void COrvaneView::UpdateTreeIcons() {
    if (tree_ == nullptr || app_ == nullptr || app_->DataManager() == nullptr || app_->AccountManager() == nullptr) return;
    CheckReportingModel* model = tree_->Tree()->Model();
    try {
        const int accounts = app_->DataManager()->GetAccountCount();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStandardItem* item = model->item(row);
            const int d = item->data(kItemDataRole).toInt();
            AccountRecord record;
            // The stored index is checked against the current account count, because the store may
            // have changed since the tree was built.
            if (d < 0 || d >= accounts || app_->DataManager()->GetAccount(d, &record) != R_OK) continue;
            RRef<ROrvaneAccount> account = app_->AccountManager()->FindAccountByGuid(record.guid);
            if (!account) continue;
            int image = -1;
            if (account->IsRefreshing()) {
                image = refreshingIcon_;
            } else if (account->GetLastResult() != 0) {
                image = errorIcon_;
            }
            if (image >= 0) {
                item->setIcon(imageList_.Icon(image));
                item->setData(image, kImageIndexRole);
            }
        }
    } catch (...) {
        DebugTrace("COrvaneView::UpdateTreeIcons - the store could not be read\n");
    }
    // Repaints the tree even when the store threw partway through.
    tree_->Tree()->viewport()->update();
}

void COrvaneView::ReloadMonth() {
    if (!monthView_) return;
    // Data changed under the month the user is looking at: only start-up, Today and the
    // navigation choose another one.
    const RDateTime shown = monthView_->DisplayedDate();
    (void)monthView_->Draw(shown, true);
    monthHost_->update();
}

// A data change rebuilds the tree, icons and month rows. A calendar change skips the month. Sync
// progress leaves the tree rows alone but updates icons and month rows.
void COrvaneView::OnAppMessage(AppMessage message) {
    switch (message) {
        case platform::messages::WM_APP_DATA_CHANGED:
            PopulateCalendarTree();
            UpdateTreeIcons();
            ReloadMonth();
            break;
        case platform::messages::WM_APP_CALENDARS_CHANGED:
            PopulateCalendarTree();
            UpdateTreeIcons();
            break;
        case platform::messages::WM_APP_SYNC_PROGRESS:
            UpdateTreeIcons();
            ReloadMonth();
            break;
        default:
            break;
    }
}

// Does nothing before the first show, when the panes do not exist yet. The pane keeps its current
// width and the host keeps its position; only the heights and the host's width follow the view.
void COrvaneView::LayoutPanes() {
    if (!initialised_) return;
    const int paneWidth = leftPane_->width();
    leftPane_->resize(paneWidth, height());
    tree_->resize(paneWidth, height());
    monthHost_->setGeometry(monthHost_->x(), monthHost_->y(), std::max(0, width() - paneWidth), height());
    if (monthView_) {
        // Buttons are placed before the draw, which keeps the current month without reloading
        // rows.
        monthView_->PlaceButtons();
        (void)monthView_->Draw(monthView_->DisplayedDate(), false);
    }
}

void COrvaneView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutPanes();
}

void COrvaneView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Redraws only when the window becomes active, not when it loses activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && monthView_) (void)monthView_->ReDraw();
}

void COrvaneView::contextMenuEvent(QContextMenuEvent* event) {
    ShowContextMenu(event->globalPos().x(), event->globalPos().y());
}

// Both the host and contextMenuEvent pass screen coordinates here, and the menu is the month
// view's edit menu.
void COrvaneView::ShowContextMenu(int screenX, int screenY) {
    (void)platform::ui::ShowContextMenu(ROrvaneMonthView::kEditMenu, QPoint(screenX, screenY), this,
                                        [](unsigned) { return false; });
}

void COrvaneView::EditItemAt(Qt::KeyboardModifiers, int x, int y) {
    if (monthView_) (void)monthView_->EditItemAt(x, y);
}

// Unknown ids are ignored; so is any id before the month view exists.
void COrvaneView::OnHostCommand(int id) {
    if (!monthView_) return;
    switch (id) {
        case ROrvaneMonthView::kNextButton: (void)monthView_->NextMonth(); break;
        case ROrvaneMonthView::kPreviousButton: (void)monthView_->PreviousMonth(); break;
        case ROrvaneMonthView::kTodayButton: (void)monthView_->ShowToday(); break;
        default: break;
    }
}

// Returns true only for ids it handles, so a caller can try other handlers for the rest. The
// view's own next and previous command ids are mapped to the matching month buttons.
bool COrvaneView::OnCommand(int id) {
    switch (id) {
        case kNextCommand: OnHostCommand(ROrvaneMonthView::kNextButton); return true;
        case kPreviousCommand: OnHostCommand(ROrvaneMonthView::kPreviousButton); return true;
        case ROrvaneMonthView::kNextButton:
        case ROrvaneMonthView::kPreviousButton:
        case ROrvaneMonthView::kTodayButton: OnHostCommand(id); return true;
        case kRefreshCommand: Refresh(); return true;
        default: return false;
    }
}

// Refresh messages go to the first registered view if there is one, and to this view otherwise.
// Accounts already refreshing are skipped, so no account runs two refreshes at once.
void COrvaneView::Refresh() {
    if (!monthView_ || tree_ == nullptr || app_ == nullptr || !app_->DataManager() || !app_->AccountManager()) return;
    COrvaneView* first = app_->GetView(0);
    const platform::messages::TargetId target = first != nullptr ? first->Target() : Target();
    CheckReportingModel* model = tree_->Tree()->Model();
    try {
        const int accounts = app_->DataManager()->GetAccountCount();
        for (int row = 0; row < model->rowCount(); ++row) {
            // Each top-level row's data is the account's store index, resolved to a record and
            // then to the live account by guid.
            const int d = model->item(row)->data(kItemDataRole).toInt();
            AccountRecord record;
            if (d < 0 || d >= accounts || app_->DataManager()->GetAccount(d, &record) != R_OK) continue;
            RRef<ROrvaneAccount> account = app_->AccountManager()->FindAccountByGuid(record.guid);
            if (account && !account->IsRefreshing()) (void)account->StartRefresh(target);
        }
    } catch (...) {
        DebugTrace("COrvaneView::Refresh - the store could not be read\n");
    }
    UpdateTreeIcons();
}

// A child row is a calendar: its parent's data gives the account index and its own data gives the
// calendar index. A top-level row is an account.
void COrvaneView::OnUserCheck(QStandardItem* item, bool checked) {
    const int data = item->data(kItemDataRole).toInt();
    if (QStandardItem* parent = item->parent()) {
        SetCalendarShown(parent->data(kItemDataRole).toInt(), data, checked);
    } else {
        SetAccountShown(data, checked);
    }
}

// Acts only on Delete or Backspace with a calendar row selected; account rows and other keys are
// ignored.
void COrvaneView::OnTreeKey(int key) {
    if (key != Qt::Key_Delete && key != Qt::Key_Backspace) return;
    const QModelIndex current = tree_->Tree()->currentIndex();
    QStandardItem* item = current.isValid() ? tree_->Tree()->Model()->itemFromIndex(current) : nullptr;
    if (item == nullptr || item->parent() == nullptr) return;
    RemoveSubscription(item->parent()->data(kItemDataRole).toInt(), item->data(kItemDataRole).toInt());
}

// The account is enabled through the live account object found by guid. If it is not found, the
// enabled state is unchanged, but the month is still redrawn.
void COrvaneView::SetAccountShown(int accountIndex, bool shown) {
    if (app_ == nullptr || !app_->DataManager()) return;
    AccountRecord record;
    if (app_->DataManager()->GetAccount(accountIndex, &record) != R_OK) return;
    if (app_->AccountManager() != nullptr) {
        if (RRef<ROrvaneAccount> account = app_->AccountManager()->FindAccountByGuid(record.guid)) {
            (void)account->SetEnabled(shown ? 1 : 0);
        }
    }
    if (!monthView_) return;
    // The range query loads enabled accounts only: an account switched on needs its rows loaded.
    if (shown) {
        (void)monthView_->Draw(monthView_->DisplayedDate(), true);
    } else {
        (void)monthView_->ReDraw();
    }
}

// Any failed lookup returns before anything is enabled; the chain runs account record, live
// account, calendar record and then live calendar.
void COrvaneView::SetCalendarShown(int accountIndex, int calendarIndex, bool shown) {
    if (app_ == nullptr || !app_->DataManager() || !app_->AccountManager()) return;
    AccountRecord account;
    CalendarRecord calendar;
    if (app_->DataManager()->GetAccount(accountIndex, &account) != R_OK) return;
    RRef<ROrvaneAccount> owner = app_->AccountManager()->FindAccountByGuid(account.guid);
    if (!owner || app_->DataManager()->GetCalendar(account.guid, calendarIndex, &calendar) != R_OK) return;
    RRef<ROrvaneCalendar> object = owner->FindCalendarByGuid(calendar.guid);
    if (!object) return;
    object->SetEnabled(shown ? 1 : 0);
    if (!monthView_) return;
    // Of an item that two calendars hold the range query gives the row of a shown one: the rows
    // are loaded again only when such an item is among them.
    if (monthView_->LoadedRowsFollowShownCalendars()) {
        (void)monthView_->Draw(monthView_->DisplayedDate(), true);
    } else {
        (void)monthView_->ReDraw();
    }
}

// Works only on calendars of the subscriptions account and only after the user confirms.
void COrvaneView::RemoveSubscription(int accountIndex, int calendarIndex) {
    if (app_ == nullptr || !app_->DataManager()) return;
    ROrvaneDataManager* store = app_->DataManager();
    AccountRecord account;
    CalendarRecord calendar;
    if (store->GetAccount(accountIndex, &account) != R_OK || account.guid != kSubscriptionsGuid) return;
    if (store->GetCalendar(account.guid, calendarIndex, &calendar) != R_OK) return;
    RConfirmationDialog& confirm = app_->ConfirmationDialog();
    confirm.SetText(CStringW(u"Remove Subscription"),
                    platform::ui::ToCStringW(platform::ui::FillTemplate("Do you want to remove the subscription '%s'?",
                                                                        {ToQString(calendar.displayName)})));
    if (confirm.DoModal(this) != platform::ui::IDOK) return;
    COrvaneView* first = app_->GetView(0);
    const platform::messages::TargetId target = first != nullptr ? first->Target() : Target();
    ROrvaneAccountManager* accounts = app_->AccountManager();
    // A count of one means the calendar being removed is the account's last one.
    if (store->GetCalendarCount(account.guid) == 1) {
        // The last subscription goes with its account: row and object.
        if (accounts != nullptr) {
            (void)accounts->DeleteAccount(account.guid);
        } else {
            (void)store->DeleteAccount(account.guid);
        }
        // The main window keeps the New Event entry that lists the accounts.
        (void)platform::messages::PostAppMessage(app_->MainFrameTarget(), platform::messages::WM_APP_ACCOUNTS_CHANGED,
                                                 0, 0);
    } else {
        // When no account manager or live account is available, the row is deleted straight from
        // the store.
        RRef<ROrvaneAccount> owner = accounts != nullptr ? accounts->FindAccountByGuid(account.guid) : nullptr;
        if (owner) {
            (void)owner->RemoveCalendar(calendar);
        } else {
            (void)store->DeleteCalendar(account.guid, calendar);
        }
    }
    // The data-changed message goes to the first registered view, or to this one; its handler
    // rebuilds the tree and reloads the month.
    platform::messages::PostAppMessage(target, platform::messages::WM_APP_DATA_CHANGED,
                                       0, 0);
}
