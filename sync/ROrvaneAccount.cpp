/*
 * Holds one account's stored record, its CalDAV account and its calendar list, all behind mutex_,
 * and writes record changes back through the data manager. Create, CreateSubscriptionsAccount or
 * InitFromStore must run first to bind the managers. The getters copy state out under the lock, so
 * callers work on snapshots. LoadCalendars fills the list from the store and skips GUIDs already
 * listed. The default calendar, the combo-box list and the order helpers read that list or the
 * store's rows. Detach empties the object's references and detaches each calendar it held.
 */
#include "sync/ROrvaneAccount.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dav/caldav/OpenOnServer.h"
#include "foundation/files/ModuleFileVersion.h"
#include "foundation/text/GuidString.h"
#include "sync/HrefNames.h"
#include "sync/ROrvaneAccountManager.h"

namespace {

// Each account takes the next value at construction, so the ids start at 1 and differ between
// accounts until the counter wraps.
std::atomic<std::uint64_t> g_nextAccountNotifyId{1};

// Maps a null C string to empty text, so the setters and look-ups treat null and an empty string
// alike.
const char* Text(const char* value) { return value != nullptr ? value : ""; }

}  // namespace

CStringW BuildUserAgent() {
    VS_FIXEDFILEINFO info{};
    char text[32];
    if (GetModuleFileVersion(&info) == 0) {
        // Each 32-bit half of the file version holds two 16-bit parts, high word first. A
        // dwFileVersionMS of 0x00020005 gives "Orvane/2.5." followed by the two parts of
        // dwFileVersionLS.
        std::snprintf(text, sizeof text, "Orvane/%d.%d.%d.%d", static_cast<int>(info.dwFileVersionMS >> 16),
                      static_cast<int>(info.dwFileVersionMS & 0xFFFF), static_cast<int>(info.dwFileVersionLS >> 16),
                      static_cast<int>(info.dwFileVersionLS & 0xFFFF));
    } else {
        // Used when the module's version resource cannot be read.
        std::snprintf(text, sizeof text, "Orvane/1.0");
    }
    return CStringW::FromUtf8(text);
}

ROrvaneAccount::ROrvaneAccount() : notifyId_(g_nextAccountNotifyId.fetch_add(1)) { record_.Clear(); }

ROrvaneAccount::~ROrvaneAccount() = default;

RResult ROrvaneAccount::InitFromStore(ROrvaneAccountManager* manager, ROrvaneDataManager* dataManager, int index) {
    // Any exception thrown while binding or loading is returned as R_E_EXCEPTION.
    try {
        {
            // The managers are bound before LoadFromStore, because it reads the data manager back
            // through GetDataManager.
            platform::MutexLock lock(mutex_);
            manager_ = RRef<ROrvaneAccountManager>::Share(manager);
            dataManager_ = RRef<ROrvaneDataManager>::Share(dataManager);
        }
        return LoadFromStore(index);
    } catch (...) {
        return R_E_EXCEPTION;
    }
}

RResult ROrvaneAccount::Create(ROrvaneAccountManager* manager, ROrvaneDataManager* dataManager,
                               const char* description, const char* username, const char* password) {
    try {
        if (dataManager == nullptr) return R_E_INVALID_ARGUMENT;
        CStringA guid;
        // When no GUID can be made, nothing is written to the store.
        if (const RResult made = NewGuidStringA(guid); made != 0) return made;
        AccountRecord record;
        record.Clear();
        record.guid = guid;
        record.description = Text(description);
        record.username = Text(username);
        record.password = Text(password);
        static_cast<void>(dataManager->AddAccount(&record));  // a failed add shows in the look-up below
        AccountRecord stored;
        // The look-up only proves that the row exists. The record kept in memory is the one built
        // here, not the stored one.
        if (const RResult found = dataManager->FindAccount(guid, &stored); found != 0) return found;
        auto calDAV = MakeRef<RCalDAVAccount>();
        // Discovery runs before the lock is taken. Its failure does not fail Create; it is only
        // kept in discoveryResult_.
        const RResult discovered = calDAV->DiscoverBySrv(record.username, record.password);
        calDAV->SetUserAgent(BuildUserAgent().ToUtf8());
        platform::MutexLock lock(mutex_);
        discoveryResult_ = discovered;
        manager_ = RRef<ROrvaneAccountManager>::Share(manager);
        dataManager_ = RRef<ROrvaneDataManager>::Share(dataManager);
        record_ = record;
        calDAVAccount_ = std::move(calDAV);
        return 0;
    } catch (...) {
        return R_E_EXCEPTION;
    }
}

RResult ROrvaneAccount::CreateSubscriptionsAccount(ROrvaneAccountManager* manager, ROrvaneDataManager* dataManager,
                                                   const char* description) {
    try {
        if (dataManager == nullptr) return R_E_INVALID_ARGUMENT;
        AccountRecord record;
        record.Clear();
        // IsSubscriptionsAccount compares against this fixed GUID. The interval of 1440 minutes is
        // one day.
        record.guid = kSubscriptionsAccountGuid;
        record.description = Text(description);
        record.refreshInterval = 1440;
        static_cast<void>(dataManager->AddAccount(&record));  // a failed add shows in the look-up below
        AccountRecord stored;
        if (const RResult found = dataManager->FindAccount(record.guid, &stored); found != 0) return found;
        platform::MutexLock lock(mutex_);
        manager_ = RRef<ROrvaneAccountManager>::Share(manager);
        dataManager_ = RRef<ROrvaneDataManager>::Share(dataManager);
        record_ = record;
        return 0;
    } catch (...) {
        return R_E_EXCEPTION;
    }
}

RResult ROrvaneAccount::LoadFromStore(int index) {
    RRef<ROrvaneDataManager> store = GetDataManager();
    if (!store) return R_E_INVALID_ARGUMENT;
    // The bound comes from the store's own account count, so an index read before accounts were
    // removed is rejected rather than read.
    if (index < 0 || index >= store->GetAccountCount()) return R_E_INVALID_INDEX;
    AccountRecord record;
    if (const RResult read = store->GetAccount(index, &record); read != 0) return read;
    {
        platform::MutexLock lock(mutex_);
        record_ = record;
    }
    // A subscriptions account gets no CalDAV account; only its stored calendars are loaded.
    if (IsSubscriptionsAccount()) return LoadCalendars();
    auto calDAV = RRef<RCalDAVAccount>::Adopt(new (std::nothrow) RCalDAVAccount());
    // When the allocation fails, the account is left without a server and without calendars, and
    // the call still returns success.
    if (!calDAV) return 0;
    RResult result = calDAV->DiscoverBySrv(record.username, record.password);
    // discovered keeps the SRV result, even when a stored address then replaces result with that
    // of the direct connection.
    const RResult discovered = result;
    // A stored address of more than seven characters is connected to directly, and that result
    // replaces the discovery's.
    if (record.address.GetLength() > 7) result = calDAV->ConnectByUrl(record.username, record.password, record.address);
    calDAV->SetUserAgent(BuildUserAgent().ToUtf8());
    {
        platform::MutexLock lock(mutex_);
        calDAVAccount_ = calDAV;
        discoveryResult_ = discovered;
    }
    // The stored calendars are the account's whether or not its server can be set up now: the
    // user still sees, hides and shows them, and the next refresh attaches them to the server.
    const RResult loaded = LoadCalendars();
    // The first failure is kept: a connection error hides a calendar-loading error. The OAuth
    // grant is applied only when both succeeded.
    if (result == 0) result = loaded;
    if (result == 0 && !record.OAuthAuthenticationGrant.IsEmpty()) {
        result = calDAV->SetAuthCode(record.OAuthAuthenticationGrant);
    }
    return result;
}

AccountRecord ROrvaneAccount::GetRecord() {
    platform::MutexLock lock(mutex_);
    return record_;
}

RRef<ROrvaneDataManager> ROrvaneAccount::GetDataManager() {
    platform::MutexLock lock(mutex_);
    return dataManager_;
}

RResult ROrvaneAccount::GetDiscoveryResult() {
    platform::MutexLock lock(mutex_);
    return discoveryResult_;
}

RRef<RCalDAVAccount> ROrvaneAccount::GetCalDAVAccount() {
    platform::MutexLock lock(mutex_);
    return calDAVAccount_;
}

// The caller holds mutex_. The store receives a copy, so record_ stays as set whatever
// UpdateAccount does. An error is returned only when no data manager is bound.
RResult ROrvaneAccount::WriteRecordLocked() {
    if (!dataManager_) return R_E_INVALID_ARGUMENT;
    // A deleted account's row is not written again.
    if (IsDeleted()) return 0;
    AccountRecord copy = record_;
    static_cast<void>(dataManager_->UpdateAccount(&copy));  // not reported; the next change writes the whole row again
    return 0;
}

RResult ROrvaneAccount::SetTextField(CStringA AccountRecord::*field, const char* value) {
    platform::MutexLock lock(mutex_);
    // An unchanged value writes nothing, and a null value is stored as empty text.
    if (record_.*field == Text(value)) return 0;
    record_.*field = Text(value);
    return WriteRecordLocked();
}

RResult ROrvaneAccount::SetIntField(std::int32_t AccountRecord::*field, int value) {
    platform::MutexLock lock(mutex_);
    if (record_.*field == value) return 0;
    record_.*field = value;
    return WriteRecordLocked();
}

CStringA ROrvaneAccount::GetGuid() { return GetRecord().guid; }
bool ROrvaneAccount::IsSubscriptionsAccount() { return GetRecord().guid == kSubscriptionsAccountGuid; }
CStringA ROrvaneAccount::GetDescription() { return GetRecord().description; }
RResult ROrvaneAccount::SetDescription(const char* value) { return SetTextField(&AccountRecord::description, value); }
CStringA ROrvaneAccount::GetUserName() { return GetRecord().username; }
RResult ROrvaneAccount::SetUserName(const char* value) { return SetTextField(&AccountRecord::username, value); }
CStringA ROrvaneAccount::GetPassword() { return GetRecord().password; }
RResult ROrvaneAccount::SetPassword(const char* value) { return SetTextField(&AccountRecord::password, value); }
int ROrvaneAccount::GetRefreshInterval() { return GetRecord().refreshInterval; }
RResult ROrvaneAccount::SetRefreshInterval(int minutes) { return SetIntField(&AccountRecord::refreshInterval, minutes); }
CStringA ROrvaneAccount::GetAddress() { return GetRecord().address; }
RResult ROrvaneAccount::SetAddress(const char* value) { return SetTextField(&AccountRecord::address, value); }
int ROrvaneAccount::GetShowInSeparateWindow() { return GetRecord().showInSeparateWindow; }
RResult ROrvaneAccount::SetShowInSeparateWindow(int value) {
    return SetIntField(&AccountRecord::showInSeparateWindow, value);
}
int ROrvaneAccount::GetEnabled() { return GetRecord().enabled; }
RResult ROrvaneAccount::SetEnabled(int value) { return SetIntField(&AccountRecord::enabled, value); }
CStringA ROrvaneAccount::GetOAuthAuthenticationGrant() { return GetRecord().OAuthAuthenticationGrant; }
RResult ROrvaneAccount::SetOAuthAuthenticationGrant(const char* value) {
    return SetTextField(&AccountRecord::OAuthAuthenticationGrant, value);
}

RResult ROrvaneAccount::LoadCalendars() {
    RRef<ROrvaneDataManager> store = GetDataManager();
    if (!store) return R_E_INVALID_ARGUMENT;
    const CStringA guid = GetGuid();
    const int count = store->GetCalendarCount(guid);
    for (int i = 0; i < count; ++i) {
        auto calendar = MakeRef<ROrvaneCalendar>();
        // A calendar that fails to load is detached and skipped. The loop still returns 0.
        if (calendar->InitFromStore(store.get(), this, i) != 0) {
            calendar->Detach();
            continue;
        }
        // The lock is taken for each calendar after its store read, and the GUID check runs under
        // it. A second load of the same rows therefore adds no duplicates.
        platform::MutexLock lock(mutex_);
        const CStringA calendarGuid = calendar->GetGuid();
        const bool listed = std::any_of(calendars_.begin(), calendars_.end(),
                                        [&](const RRef<ROrvaneCalendar>& c) { return c->GetGuid() == calendarGuid; });
        if (listed) {
            calendar->Detach();
        } else {
            calendars_.push_back(std::move(calendar));
        }
    }
    return 0;
}

std::vector<RRef<ROrvaneCalendar>> ROrvaneAccount::Calendars() {
    platform::MutexLock lock(mutex_);
    // Returns a copy of the list, so callers can iterate without holding the lock.
    return calendars_;
}

int ROrvaneAccount::GetCalendarCount() {
    platform::MutexLock lock(mutex_);
    return static_cast<int>(calendars_.size());
}

RRef<ROrvaneCalendar> ROrvaneAccount::GetCalendarAt(int index) {
    platform::MutexLock lock(mutex_);
    // An index out of range gives null rather than an error.
    if (index < 0 || index >= static_cast<int>(calendars_.size())) return nullptr;
    return calendars_[static_cast<std::size_t>(index)];
}

RRef<ROrvaneCalendar> ROrvaneAccount::FindCalendarByGuid(const char* guid) {
    // Searches a copy of the list, so mutex_ is not held while each calendar is asked for its
    // GUID.
    for (const RRef<ROrvaneCalendar>& calendar : Calendars()) {
        if (calendar->GetGuid() == Text(guid)) return calendar;
    }
    return nullptr;
}

RRef<ROrvaneCalendar> ROrvaneAccount::FindCalendarBySubscriptionURL(const char* url) {
    for (const RRef<ROrvaneCalendar>& calendar : Calendars()) {
        if (calendar->GetSubscriptionURL() == Text(url)) return calendar;
    }
    return nullptr;
}

namespace {

// The calendar of the smallest order above 0, else of order 0, else the first; the list's
// order decides among equal orders. Null for an empty list.
RRef<ROrvaneCalendar> FirstByOrder(const std::vector<RRef<ROrvaneCalendar>>& calendars) {
    // With orders {0, 3, 2, 2}, best becomes 2 and the first calendar of order 2 is returned.
    // Orders {-1, 0} give the order-0 one. When all orders are negative, best stays -1 and the
    // first calendar is returned.
    int best = -1;
    for (const auto& calendar : calendars) {
        const int order = calendar->GetCalendarOrder();
        if (order > 0 && (best < 0 || order < best)) best = order;
    }
    if (best < 0) {
        for (const auto& calendar : calendars) {
            if (calendar->GetCalendarOrder() == 0) best = 0;
        }
    }
    for (const auto& calendar : calendars) {
        if (best < 0 || calendar->GetCalendarOrder() == best) return calendar;
    }
    return nullptr;
}

// Whether the calendar is another user's, shared with this one: the server marks it so (the
// sharer's own copy is marked "shared-owner" instead), or another principal than the user's
// owns it. One without an owner reported, or whose user is not known, is the user's own.
bool IsSharedWithUser(const CalendarRecord& record, const CStringA& principal) {
    if (HasListedName(record.resourceType, "shared")) return true;
    return !record.owner.IsEmpty() && !principal.IsEmpty() && !SameServerPath(record.owner, principal);
}

}  // namespace

// The scheduling default and the principal are copied under the lock, which is released before any
// calendar is asked anything.
RRef<ROrvaneCalendar> ROrvaneAccount::GetDefaultCalendar() {
    CStringA serverDefault, principal;
    {
        platform::MutexLock lock(mutex_);
        serverDefault = scheduleDefaultPath_;
        principal = principalPath_;
    }
    std::vector<RRef<ROrvaneCalendar>> own, shared;
    for (const RRef<ROrvaneCalendar>& calendar : Calendars()) {
        if (!calendar->IsUsableCalendar() || calendar->IsReadOnly()) continue;
        const CalendarRecord record = calendar->GetRecord();
        // A writable, usable calendar at the server's default scheduling path wins at once, before
        // any ordering.
        if (!serverDefault.IsEmpty() && SameServerPath(record.pathURI, serverDefault)) return calendar;
        (IsSharedWithUser(record, principal) ? shared : own).push_back(calendar);
    }
    // A shared calendar's order is the client's guess (a share carries none): it never wins over the user's own.
    if (RRef<ROrvaneCalendar> chosen = FirstByOrder(own)) return chosen;
    // Shared calendars are considered only when the user has no usable, writable calendar of their
    // own. The result is null when neither list has one.
    return FirstByOrder(shared);
}

// The calendar is created, configured and saved before it is listed, so a failure leaves no entry
// in calendars_.
RRef<ROrvaneCalendar> ROrvaneAccount::AddSubscribedCalendar(const char* url, const char* displayName) {
    RRef<ROrvaneDataManager> store = GetDataManager();
    auto calendar = RRef<ROrvaneCalendar>::Adopt(new (std::nothrow) ROrvaneCalendar());
    if (!calendar || !store) return nullptr;
    if (calendar->Create(store.get(), this, displayName) != 0) {
        calendar->Detach();
        return nullptr;
    }
    calendar->SetSubscriptionURL(url);
    calendar->SetReadOnly(1);
    // NextCalendarOrder reads the stored rows, so the new calendar is ordered after each stored
    // event calendar.
    calendar->SetCalendarOrder(NextCalendarOrder());
    calendar->SetResourceType("calendar, subscribed");
    if (calendar->SaveNew() != 0) {
        calendar->Detach();
        return nullptr;
    }
    platform::MutexLock lock(mutex_);
    calendars_.push_back(calendar);
    return calendar;
}

RResult ROrvaneAccount::DeleteCalendarRecord(const CalendarRecord& record) {
    RRef<ROrvaneDataManager> store = GetDataManager();
    if (!store) return R_E_INVALID_ARGUMENT;
    return store->DeleteCalendarByGuid(GetGuid(), record.guid);
}

// The entry is taken out under the lock, but it is unbound and detached after the lock is
// released. The stored row is deleted whether or not the calendar was listed.
RResult ROrvaneAccount::RemoveCalendar(const CalendarRecord& record) {
    RRef<ROrvaneCalendar> removed;
    {
        platform::MutexLock lock(mutex_);
        for (auto it = calendars_.begin(); it != calendars_.end(); ++it) {
            if ((*it)->GetGuid() == record.guid) {
                removed = *it;
                calendars_.erase(it);
                break;
            }
        }
    }
    if (removed) {
        removed->SetServerCalendar(nullptr);
        removed->Detach();
    }
    return DeleteCalendarRecord(record);
}

// Each event-calendar row sets next to max(next, its order) + 1. Orders 3 then 1 give 4, then 5,
// so the result is above every order read. With no rows the result is 0.
int ROrvaneAccount::NextCalendarOrder() {
    RRef<ROrvaneDataManager> store = GetDataManager();
    if (!store) return 0;
    const CStringA guid = GetGuid();
    int next = 0;
    const int count = store->GetCalendarCount(guid);
    for (int i = 0; i < count; ++i) {
        CalendarRecord record;
        if (!store->IsEventCalendarAt(guid, i) || store->GetCalendar(guid, i, &record) != 0) continue;
        next = std::max(next, record.calendarOrder) + 1;
    }
    return next;
}

bool ROrvaneAccount::MakeCalendarOrderUnique(int& order) {
    // Only an order of 0 or less is checked; a positive order is kept as it is.
    if (order > 0) return false;
    RRef<ROrvaneDataManager> store = GetDataManager();
    if (!store) return false;
    CStringA home, inbox, outbox;
    if (RRef<RCalDAVAccount> calDAV = GetCalDAVAccount()) {
        calDAV->GetCalendarHomeSet(&home);
        calDAV->GetScheduleInboxUrl(&inbox);
        calDAV->GetScheduleOutboxUrl(&outbox);
    }
    const CStringA guid = GetGuid();
    // candidate advances only on a match, in row order. For order 0 with rows ordered 1 then 0,
    // the second row matches and the new order is the largest seen plus one, here 2.
    int candidate = order;
    int largest = -1;
    bool changed = false;
    const int count = store->GetCalendarCount(guid);
    for (int i = 0; i < count; ++i) {
        CalendarRecord record;
        if (!store->IsEventCalendarAt(guid, i) || store->GetCalendar(guid, i, &record) != 0) continue;
        // The home and scheduling collections are not calendars of their own (unknown URLs match nothing).
        auto isSpecial = [&](const CStringA& url) { return !url.IsEmpty() && SameServerPath(record.pathURI, url); };
        if (isSpecial(home) || isSpecial(inbox) || isSpecial(outbox)) continue;
        largest = std::max(largest, record.calendarOrder);
        if (record.calendarOrder == candidate) {
            ++candidate;
            changed = true;
        }
    }
    // When no row collides, order is left unchanged and false is returned.
    if (changed) order = largest + 1;
    return changed;
}

NotifyTarget ROrvaneAccount::GetNotifyTarget() {
    platform::MutexLock lock(mutex_);
    return notifyTarget_;
}

std::vector<std::pair<CStringA, CStringA>> ROrvaneAccount::FillCalendarComboBox(bool includeReadOnly) {
    struct Entry {
        int order;
        CStringA name;
        CStringA guid;
    };
    std::vector<Entry> entries;
    // Unusable calendars are never offered, and read-only ones only when includeReadOnly is set.
    for (const RRef<ROrvaneCalendar>& calendar : Calendars()) {
        if (!calendar->IsUsableCalendar()) continue;
        if (!includeReadOnly && calendar->IsReadOnly()) continue;
        entries.push_back({calendar->GetCalendarOrder(), calendar->GetDisplayName(), calendar->GetGuid()});
    }
    // Ascending order, and every calendar without one (a negative order) after them: each is a
    // place an item may go. Equal orders keep the list's order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Orders {2, -1, 0} sort to 0, 2, -1. Two negative orders compare equal, so they keep
        // their list order.
        if ((a.order < 0) != (b.order < 0)) return b.order < 0;
        return a.order >= 0 && a.order < b.order;
    });
    std::vector<std::pair<CStringA, CStringA>> out;
    out.reserve(entries.size());
    for (const Entry& entry : entries) out.emplace_back(entry.name, entry.guid);
    return out;
}

// The lock is held for the whole scan. Paths are matched with SameServerPath, not by exact text.
RRef<RCalDAVCalendar> ROrvaneAccount::FindListedServerCalendar(const char* path) {
    platform::MutexLock lock(mutex_);
    for (const RRef<RCalDAVCalendar>& listed : listed_) {
        CStringA href;
        listed->GetHref(&href);
        if (SameServerPath(href, path)) return listed;
    }
    return nullptr;
}

RRef<RCalDAVCalendar> ROrvaneAccount::OpenServerCalendar(const char* path) {
    // A null or empty path opens nothing.
    if (path == nullptr || *path == '\0') return nullptr;
    // Held throughout, so that no refresh starts while the principal is used here.
    platform::MutexLock lock(mutex_);
    // No calendar is opened while a refresh runs or before a CalDAV account exists.
    if (refreshing_ || !calDAVAccount_) return nullptr;
    RWebDAVConnection* connection = nullptr;
    calDAVAccount_->GetConnection(&connection);
    // This uses the same address-length threshold as LoadFromStore, to set up a missing connection
    // on demand.
    if (connection == nullptr && record_.address.GetLength() > 7) {
        // Only sets the connection up; nothing is sent.
        (void)calDAVAccount_->ConnectByUrl(record_.username, record_.password, record_.address);
        calDAVAccount_->GetConnection(&connection);
    }
    if (connection == nullptr) return nullptr;
    auto calendar = RRef<RCalDAVCalendar>::Adopt(new (std::nothrow) RCalDAVCalendar());
    // When the open fails, the new calendar is released and null is returned.
    if (!calendar || OpenOnServerOf(*connection, path, *calendar) != 0) return nullptr;
    return calendar;
}

// References are moved out under the lock and released after it. Only the calendars are told to
// detach; the manager, the CalDAV account and the listed server calendars are dropped when these
// locals go out of scope.
void ROrvaneAccount::Detach() {
    std::vector<RRef<ROrvaneCalendar>> calendars;
    RRef<ROrvaneAccountManager> manager;
    RRef<RCalDAVAccount> calDAV;
    std::vector<RRef<RCalDAVCalendar>> listed;
    {
        platform::MutexLock lock(mutex_);
        calendars.swap(calendars_);
        manager = std::move(manager_);
        calDAV = std::move(calDAVAccount_);
        listed.swap(listed_);
    }
    for (const RRef<ROrvaneCalendar>& calendar : calendars) calendar->Detach();
}
