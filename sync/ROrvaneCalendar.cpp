/*
 * Keeps one stored calendar row in memory and ties it to its account, its data manager and, once
 * found, its server collection. InitFromStore or Create set the account and store first. After
 * that, LoadFromStore, Reload and SaveNew move the record between memory and store, and the field
 * setters write the whole row back whenever a value really changes. The server collection is
 * attached lazily: it is looked up by the record's path in the account's last listing and kept
 * once found. All shared state sits under mutex_, getters hand out copies or new references, and
 * Detach releases its references outside that lock.
 */
#include "sync/ROrvaneCalendar.h"

#include <cstdio>

#include "foundation/datetime/RDateTime.h"
#include "foundation/text/GuidString.h"
#include "sync/HrefNames.h"
#include "sync/ROrvaneAccount.h"
#include "sync/SyncClock.h"

namespace {

// Process-wide counter: fetch_add gives each new calendar the next number, starting from 1, so no
// two calendars of a run share an id.
std::atomic<std::uint64_t> g_nextNotifyId{1};
// Per-thread flag: every thread starts with false, and only SetRefreshWorkerThread changes it, for
// the calling thread alone.
thread_local bool t_refreshWorker = false;

// Maps a null C string to an empty one, so setters and set lookups never see a null pointer.
const char* Text(const char* value) { return value != nullptr ? value : ""; }

// Substring test: "subscribed" also matches inside a longer list of resource types.
bool Contains(const CStringA& text, const char* part) { return text.Find(part) >= 0; }

}  // namespace

bool IsRefreshWorkerThread() { return t_refreshWorker; }
void SetRefreshWorkerThread(bool worker) { t_refreshWorker = worker; }

// The notify id is fixed at construction and never changes; the record starts cleared.
ROrvaneCalendar::ROrvaneCalendar() : notifyId_(g_nextNotifyId.fetch_add(1)) { record_.Clear(); }

ROrvaneCalendar::~ROrvaneCalendar() = default;

RResult ROrvaneCalendar::InitFromStore(ROrvaneDataManager* dataManager, ROrvaneAccount* account, int index) {
    try {
        {
            // LoadFromStore reads these back through its getters and returns R_E_INVALID_ARGUMENT
            // without them, so they are set first. The scope ends before LoadFromStore, which
            // takes mutex_ itself.
            platform::MutexLock lock(mutex_);
            account_ = RRef<ROrvaneAccount>::Share(account);
            dataManager_ = RRef<ROrvaneDataManager>::Share(dataManager);
        }
        return LoadFromStore(index);
    } catch (...) {
        // Any exception, from sharing the references or from the load, becomes R_E_EXCEPTION.
        return R_E_EXCEPTION;
    }
}

RResult ROrvaneCalendar::Create(ROrvaneDataManager* dataManager, ROrvaneAccount* account, const char* displayName) {
    try {
        CStringA guid;
        // The guid is made before anything changes; if making it fails, its code is returned and
        // the calendar stays as it was.
        if (const RResult made = NewGuidStringA(guid); made != 0) return made;
        // A null account leaves the parent guid empty.
        const CStringA accountGuid = account != nullptr ? account->GetGuid() : CStringA();
        platform::MutexLock lock(mutex_);
        account_ = RRef<ROrvaneAccount>::Share(account);
        dataManager_ = RRef<ROrvaneDataManager>::Share(dataManager);
        // Clearing first gives every field not set below its cleared value. Nothing is written to
        // the store here; SaveNew does that.
        record_.Clear();
        record_.guid = guid;
        record_.displayName = Text(displayName);
        record_.parentAccountGuid = accountGuid;
        return 0;
    } catch (...) {
        return R_E_EXCEPTION;
    }
}

RResult ROrvaneCalendar::LoadFromStore(int index) {
    RRef<ROrvaneAccount> account = GetAccount();
    RRef<ROrvaneDataManager> store = GetDataManager();
    if (!account || !store) return R_E_INVALID_ARGUMENT;
    const CStringA accountGuid = account->GetGuid();
    // The index must be below the account's calendar count: with 3 calendars, 0 to 2 load, while 3
    // or -1 give R_E_INVALID_INDEX.
    if (index < 0 || index >= store->GetCalendarCount(accountGuid)) return R_E_INVALID_INDEX;
    CalendarRecord loaded;
    // Reading into a local leaves record_ untouched when the store fails.
    const RResult result = store->GetCalendar(accountGuid, index, &loaded);
    if (result != 0) return result;
    {
        platform::MutexLock lock(mutex_);
        record_ = loaded;
    }
    // The attach result is ignored, so a calendar with no path or no listed collection still loads
    // with 0.
    AttachServerCalendar(index);
    return result;
}

RResult ROrvaneCalendar::AttachServerCalendar(int) {
    RRef<ROrvaneAccount> account = GetAccount();
    // A missing account or an empty path is not an error: the result is 0 and the calendar stays
    // unattached.
    if (!account) return 0;
    const CStringA path = GetRecord().pathURI;
    if (path.IsEmpty()) return 0;
    RRef<RCalDAVCalendar> found = account->FindListedServerCalendar(path);
    if (found) {
        platform::MutexLock lock(mutex_);
        // An attachment made meanwhile, through SetServerCalendar or another thread, wins; the
        // found collection only fills an empty slot.
        if (!server_) server_ = found;
    }
    return 0;
}

RResult ROrvaneCalendar::Reload() {
    RRef<ROrvaneDataManager> store = GetDataManager();
    if (!store) return R_E_INVALID_ARGUMENT;
    // Read and taken over under one hold of the lock: a setter that ran in between would
    // otherwise be undone in memory here, and then written back by the next row write.
    platform::MutexLock lock(mutex_);
    CalendarRecord loaded;
    const RResult result = store->FindCalendar(record_.parentAccountGuid, record_.guid, &loaded);
    // On failure record_ keeps its old value and the store's code is returned.
    if (result == 0) record_ = loaded;
    return result;
}

RResult ROrvaneCalendar::SaveNew() {
    RRef<ROrvaneDataManager> store = GetDataManager();
    if (!store) return R_E_INVALID_ARGUMENT;
    platform::MutexLock lock(mutex_);
    const CStringA accountGuid = record_.parentAccountGuid;
    // When AddCalendar returns non-zero, the same record is written with UpdateCalendar instead,
    // and that result is returned.
    if (store->AddCalendar(accountGuid, &record_) != 0) return store->UpdateCalendar(accountGuid, &record_);
    return 0;
}

CalendarRecord ROrvaneCalendar::GetRecord() {
    platform::MutexLock lock(mutex_);
    return record_;
}

RRef<ROrvaneAccount> ROrvaneCalendar::GetAccount() {
    platform::MutexLock lock(mutex_);
    return account_;
}

RRef<ROrvaneDataManager> ROrvaneCalendar::GetDataManager() {
    platform::MutexLock lock(mutex_);
    return dataManager_;
}

RRef<RCalDAVCalendar> ROrvaneCalendar::GetServerCalendar() {
    platform::MutexLock lock(mutex_);
    return server_;
}

void ROrvaneCalendar::SetServerCalendar(RRef<RCalDAVCalendar> server) {
    platform::MutexLock lock(mutex_);
    server_ = std::move(server);
}

RRef<RCalDAVCalendar> ROrvaneCalendar::AttachedServerCalendar() {
    // After one successful attach, later calls return the kept reference without another lookup.
    if (RRef<RCalDAVCalendar> server = GetServerCalendar()) return server;
    AttachServerCalendar(-1);
    return GetServerCalendar();
}

RRef<RCalDAVCalendar> ROrvaneCalendar::ServerCalendarForChange() {
    if (RRef<RCalDAVCalendar> server = AttachedServerCalendar()) return server;
    // A collection opened here is not kept in server_, so each call made while unattached opens it
    // again.
    RRef<ROrvaneAccount> account = GetAccount();
    const CStringA path = GetRecord().pathURI;
    // Not attached: what the collection is (its kinds, its tags) is left to the next listing.
    return account && !path.IsEmpty() ? account->OpenServerCalendar(path) : nullptr;
}

void ROrvaneCalendar::MarkServerChanged() {
    // The counter rises even when no collection is attached. When one is attached, its ctag is
    // emptied so the next sync cannot match it.
    localChanges_.fetch_add(1, std::memory_order_acq_rel);
    if (RRef<RCalDAVCalendar> server = GetServerCalendar()) server->SetCtag("");
}

void ROrvaneCalendar::Detach() {
    RRef<ROrvaneAccount> account;
    RRef<ROrvaneDataManager> store;
    RRef<RCalDAVCalendar> server;
    {
        platform::MutexLock lock(mutex_);
        account = std::move(account_);
        store = std::move(dataManager_);
        server = std::move(server_);
        pendingDeletes_.clear();
    }
    // Released outside the lock: the account's destructor may run here.
}

// A calendar with no account, for example after Detach, counts as stopped, so workers end.
bool ROrvaneCalendar::StopRequested() {
    RRef<ROrvaneAccount> account = GetAccount();
    return !account || account->ShouldStop();
}

std::vector<CStringA> ROrvaneCalendar::GetPendingDeletes() {
    platform::MutexLock lock(mutex_);
    // The copy comes out in guid order and can be walked while a sync removes entries from the
    // set.
    return std::vector<CStringA>(pendingDeletes_.begin(), pendingDeletes_.end());
}

void ROrvaneCalendar::RemovePendingDelete(const char* guid) {
    platform::MutexLock lock(mutex_);
    // Removing a guid that is not in the set does nothing.
    pendingDeletes_.erase(Text(guid));
}

void ROrvaneCalendar::WriteRecordLocked() {
    // The caller holds mutex_. Without a data manager, as after Detach, changes stay in memory
    // only. The store gets a copy, so whatever UpdateCalendar does to its argument never reaches
    // record_.
    if (dataManager_) {
        CalendarRecord copy = record_;
        // Not reported; the next change writes the whole row again.
        static_cast<void>(dataManager_->UpdateCalendar(record_.parentAccountGuid, &copy));
    }
}

void ROrvaneCalendar::SetTextField(CStringA CalendarRecord::*field, const char* value) {
    platform::MutexLock lock(mutex_);
    // The comparison is made after null is mapped to empty, so only a real change of the field
    // writes the row. The pointer-to-member lets one body serve every text field.
    if (record_.*field == Text(value)) return;
    record_.*field = Text(value);
    WriteRecordLocked();
}

void ROrvaneCalendar::SetIntField(std::int32_t CalendarRecord::*field, int value) {
    platform::MutexLock lock(mutex_);
    // Same rule as SetTextField: an equal value writes nothing.
    if (record_.*field == value) return;
    record_.*field = value;
    WriteRecordLocked();
}

CStringA ROrvaneCalendar::GetParentAccountGuid() { return GetRecord().parentAccountGuid; }
CStringA ROrvaneCalendar::GetGuid() { return GetRecord().guid; }

CStringA ROrvaneCalendar::GetServerPath() {
    CStringA href;
    // The path comes from the attached collection, not from the record's pathURI, so it is empty
    // while unattached.
    if (RRef<RCalDAVCalendar> server = GetServerCalendar()) server->GetHref(&href);
    return href;
}

CStringA ROrvaneCalendar::GetCTag() { return GetRecord().ctag; }
void ROrvaneCalendar::SetCTag(const char* value) { SetTextField(&CalendarRecord::ctag, value); }
CStringA ROrvaneCalendar::GetSyncToken() { return GetRecord().syncToken; }
void ROrvaneCalendar::SetSyncToken(const char* value) { SetTextField(&CalendarRecord::syncToken, value); }
CStringA ROrvaneCalendar::GetDisplayName() { return GetRecord().displayName; }
void ROrvaneCalendar::SetDisplayName(const char* value) { SetTextField(&CalendarRecord::displayName, value); }
CStringA ROrvaneCalendar::GetDescription() { return GetRecord().description; }
void ROrvaneCalendar::SetDescription(const char* value) { SetTextField(&CalendarRecord::description, value); }
int ROrvaneCalendar::GetCalendarOrder() { return GetRecord().calendarOrder; }
void ROrvaneCalendar::SetCalendarOrder(int value) { SetIntField(&CalendarRecord::calendarOrder, value); }
CStringA ROrvaneCalendar::GetRGBValue() { return GetRecord().rgbValue; }
void ROrvaneCalendar::SetRGBValue(const char* value) { SetTextField(&CalendarRecord::rgbValue, value); }
int ROrvaneCalendar::GetEnabled() { return GetRecord().enabled; }
void ROrvaneCalendar::SetEnabled(int value) { SetIntField(&CalendarRecord::enabled, value); }

bool ROrvaneCalendar::IsReadOnly() {
    const CalendarRecord record = GetRecord();
    // Any one of three reasons makes the calendar read-only: the stored flag, a resource type
    // containing "subscribed", or the privileges check on the record.
    return record.readOnly != 0 || Contains(record.resourceType, "subscribed") || PrivilegesForbidWriting(record);
}

void ROrvaneCalendar::SetReadOnly(int value) { SetIntField(&CalendarRecord::readOnly, value); }
CStringA ROrvaneCalendar::GetSubscriptionURL() { return GetRecord().subscriptionURL; }
void ROrvaneCalendar::SetSubscriptionURL(const char* value) { SetTextField(&CalendarRecord::subscriptionURL, value); }

int ROrvaneCalendar::GetDaysSinceLastRefresh() {
    const CStringA last = GetRecord().subscriptionLastRefreshed;
    // An empty stamp counts as never refreshed and yields 9999 without any parsing.
    if (last.IsEmpty()) return 9999;
    RDateTime then;
    then.Parse(last);
    SYSTEMTIME now{};
    SyncLocalTime(&now);
    RDateTime today;
    today.FromSystemTime(&now);
    // This is a difference of day numbers: refreshed on the 3rd and today the 10th gives 7.
    return static_cast<int>(today.ToDayNumber() - then.ToDayNumber());
}

void ROrvaneCalendar::MarkRefreshedNow() {
    SYSTEMTIME now{};
    SyncLocalTime(&now);
    char text[64];
    // Seconds are written only when non-zero: 14:05:00 is stored as "YYYY-MM-DD 14:05" and
    // 14:05:07 as "YYYY-MM-DD 14:05:07".
    if (now.wSecond != 0) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                      now.wMinute, now.wSecond);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                      now.wMinute);
    }
    // This goes through SetTextField, so the row is written only when the new text differs from
    // the stored one.
    SetTextField(&CalendarRecord::subscriptionLastRefreshed, text);
}

CStringA ROrvaneCalendar::GetOwner() { return GetRecord().owner; }
void ROrvaneCalendar::SetOwner(const char* value) { SetTextField(&CalendarRecord::owner, value); }
CStringA ROrvaneCalendar::GetResourceType() { return GetRecord().resourceType; }

void ROrvaneCalendar::SetResourceTypeW(const CStringW& value) {
    // The wide value is converted to UTF-8 and then stored like any text field.
    SetResourceType(value.ToUtf8());
}

void ROrvaneCalendar::SetResourceType(const char* value) { SetTextField(&CalendarRecord::resourceType, value); }
CStringA ROrvaneCalendar::GetSupportedCalendarComponentSet() { return GetRecord().supportedCalendarComponentSet; }

namespace {

// What the server says of a collection, with each part falling back to the stored record.
struct CollectionKinds {
    CStringA types;
    CStringA components;
    CStringA source;
};

// A server answer replaces the stored value only when it is non-empty. For example, a server that
// reports no components leaves the record's component set in place.
CollectionKinds KindsOf(RCalDAVCalendar& server, const CalendarRecord& record) {
    CollectionKinds kinds;
    server.GetResourceTypes(&kinds.types);
    if (kinds.types.IsEmpty()) kinds.types = record.resourceType;
    server.GetSupportedComponents(&kinds.components);
    if (kinds.components.IsEmpty()) kinds.components = record.supportedCalendarComponentSet;
    server.GetSourceUrl(&kinds.source);
    if (kinds.source.IsEmpty()) kinds.source = record.subscriptionURL;
    return kinds;
}

}  // namespace

bool ROrvaneCalendar::IsUsableCalendar() {
    RRef<RCalDAVCalendar> server = AttachedServerCalendar();
    // Without a collection, even after a lookup by path, the calendar is not usable.
    if (!server) return false;
    RRef<ROrvaneDataManager> store = GetDataManager();
    if (!store) return false;
    const CollectionKinds kinds = KindsOf(*server, GetRecord());
    // The store's rule for event calendars, applied to what the server says of the collection.
    CalendarRecord described;
    // A cleared record carries only the two kinds below, so the store judges by those alone.
    described.Clear();
    described.resourceType = kinds.types;
    described.supportedCalendarComponentSet = kinds.components;
    return store->IsEventCalendar(described);
}

bool ROrvaneCalendar::IsSubscribed() {
    RRef<RCalDAVCalendar> server = AttachedServerCalendar();
    if (!server) return false;
    const CollectionKinds kinds = KindsOf(*server, GetRecord());
    // All three must hold: the types contain "subscribed", the components contain "VEVENT", and a
    // source URL is known from the server or the record.
    return Contains(kinds.types, "subscribed") && Contains(kinds.components, "VEVENT") && !kinds.source.IsEmpty();
}

void ROrvaneCalendar::MergeServerRecord(const CalendarRecord& fromServer, bool full) {
    platform::MutexLock lock(mutex_);
    CalendarRecord merged = fromServer;
    // Identity, user settings and folder come from record_, whatever the server record holds.
    merged.guid = record_.guid;
    merged.parentAccountGuid = record_.parentAccountGuid;
    merged.enabled = record_.enabled;
    merged.readOnly = record_.readOnly;
    merged.localDirPath = record_.localDirPath;
    merged.subscriptionLastRefreshed = record_.subscriptionLastRefreshed;
    if (full) {
        // A full merge leaves no stored ctag or sync token for the next sync to compare; otherwise
        // the local ones stay.
        merged.ctag.Empty();
        merged.syncToken.Empty();
    } else {
        merged.ctag = record_.ctag;
        merged.syncToken = record_.syncToken;
    }
    // A server order below 1 counts as unset: 0 keeps the local order, while 3 replaces it.
    if (merged.calendarOrder < 1) merged.calendarOrder = record_.calendarOrder;
    record_ = merged;
    // The merged row is written even when nothing differs from before.
    WriteRecordLocked();
}
