// Bringing a calendar's stored items up to date with its collection: the collection tag, the
// entity-tag listing compared with the stored rows (read once, by resource name), the changed
// resources fetched in calendar-multiget batches, and the leftovers deleted.
#include "sync/ROrvaneCalendar.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/debug/DebugTrace.h"
#include "ical/model/RIcsCalendar.h"
#include "ical/model/RIcsEvent.h"
#include "ical/model/RIcsToDo.h"
#include "ical/parser/RIcsZoneMemo.h"
#include "ical/value/IcsValueParsers.h"
#include "platform/http/HttpClient.h"
#include "platform/threads/ConditionVariable.h"
#include "platform/threads/Mutex.h"
#include "sync/CalendarOperation.h"
#include "sync/HrefNames.h"
#include "sync/ROrvaneAccount.h"

namespace {

// Hrefs per multiget request group; between groups the worker looks for a stop or a waiting user.
constexpr std::size_t kHrefsPerRound = 200;
constexpr int kProgressEvery = 200;
// After a progress post, the longest the worker waits for the window to have handled it.
constexpr int kProgressWaitMs = 250;
// The database pages a sync of many rounds keeps cached between rounds, at most.
constexpr long long kRoundsCachedBytes = 2LL * 1024 * 1024;

// The master rows stored from one resource: usually one, but a resource may hold several UIDs.
struct StoredResource {
    std::vector<CStringA> guids;
    CStringA etag;
    CStringA scheduleTag;
    bool tagsDiffer = false;  // rows stored from different versions: fetched again
    bool escapedKey = false;  // rows keyed by a UID with its escapes: fetched again to be keyed anew
    bool listed = false;      // the listing shows its resource
    bool queued = false;      // its resource is downloaded again
};

// The hrefs a sync downloads, in listing order, kept in one block of text (each followed by a
// NUL) with the offset of each: a large first sync keeps some thirty bytes per resource here,
// not a string object (and its own allocation) per href.
class QueuedHrefs {
public:
    void Add(const char* href) {
        starts_.push_back(static_cast<std::uint32_t>(text_.size()));
        text_ += href;
        text_ += '\0';
    }
    std::size_t Size() const { return starts_.size(); }
    const char* At(std::size_t i) const { return text_.c_str() + starts_[i]; }
    void Clear() {
        text_.clear();
        starts_.clear();
    }
    // Gives back the room that growing left unused, before the rounds.
    void Fit() {
        text_.shrink_to_fit();
        starts_.shrink_to_fit();
    }
    // Keeps the first of hrefs that name the same resource (their ResourceKey is the same).
    void DropRepeatedResources() {
        std::vector<std::pair<std::size_t, std::uint32_t>> byKey;  // (hash of the key, index)
        byKey.reserve(Size());
        for (std::size_t i = 0; i < Size(); ++i) {
            byKey.emplace_back(std::hash<std::string_view>()(ResourceKey(At(i)).AsView()), static_cast<std::uint32_t>(i));
        }
        std::sort(byKey.begin(), byKey.end());
        std::vector<bool> dropped(Size(), false);
        bool any = false;
        for (std::size_t run = 0; run < byKey.size();) {
            std::size_t end = run + 1;
            while (end < byKey.size() && byKey[end].first == byKey[run].first) ++end;
            // Equal hashes: the keys themselves decide; within a run the indices ascend.
            for (std::size_t a = run; a < end; ++a) {
                if (dropped[byKey[a].second]) continue;
                const CStringA key = ResourceKey(At(byKey[a].second));
                for (std::size_t b = a + 1; b < end; ++b) {
                    if (!dropped[byKey[b].second] && ResourceKey(At(byKey[b].second)) == key) {
                        dropped[byKey[b].second] = true;
                        any = true;
                    }
                }
            }
            run = end;
        }
        if (!any) return;
        QueuedHrefs kept;
        for (std::size_t i = 0; i < Size(); ++i) {
            if (!dropped[i]) kept.Add(At(i));
        }
        *this = std::move(kept);
    }

private:
    std::string text_;
    std::vector<std::uint32_t> starts_;
};

// The UIDs of a parsed calendar's events and to-dos, in the form that keys their rows.
std::vector<CStringA> UidsOf(RIcsCalendar& calendar) {
    std::vector<CStringA> uids;
    for (int i = 0; i < calendar.GetEventCount(); ++i) {
        if (const char* uid = calendar.GetEventAt(i)->GetUid()) uids.emplace_back(UnescapeIcsText(uid));
    }
    for (int i = 0; i < calendar.GetToDoCount(); ++i) {
        if (const char* uid = calendar.GetToDoAt(i)->GetUid()) uids.emplace_back(UnescapeIcsText(uid));
    }
    return uids;
}

// Whether the store keeps a row of any event or to-do of a parsed calendar.
bool StoresAnyItem(RIcsCalendar& calendar) {
    for (int i = 0; i < calendar.GetEventCount(); ++i) {
        if (ROrvaneDataManager::StoresComponent(calendar.GetEventAt(i))) return true;
    }
    for (int i = 0; i < calendar.GetToDoCount(); ++i) {
        if (ROrvaneDataManager::StoresComponent(calendar.GetToDoAt(i))) return true;
    }
    return false;
}

// One multiget round's answer: the records of the hrefs asked for, or the failure.
struct RoundDownload {
    std::vector<ResponseRecord> records;
    RResult error = 0;
};

// Asks for the round of hrefs that starts at `first`, under the collection's lock.
RoundDownload DownloadRound(RCalDAVCalendar& server, const QueuedHrefs& queued, std::size_t first) {
    RoundDownload round;
    auto held = server.Lock();
    const std::size_t last = std::min(queued.Size(), first + kHrefsPerRound);
    for (std::size_t i = first; i < last && round.error == 0; ++i) round.error = server.AddMultigetHref(queued.At(i));
    if (round.error == 0) round.error = server.FetchMultiget();
    RXmlMultigetResponse* response = nullptr;
    if (round.error == 0 && server.GetMultigetResponse(&response) == 0 && response != nullptr) {
        round.records = response->TakeRecords();
    }
    return round;
}

// The rounds' answers, asked for one after the other on a thread of its own while the worker
// stores the rounds before them, so that the server is kept busy meanwhile. At most
// kRoundsAhead answers wait to be stored, so what a sync holds stays bounded whatever the
// number of rounds. A stop of the account cuts the request in flight short as it does the
// worker's own; where no thread can be started, each round downloads when it is asked for.
// `server` and `queued` must outlive it.
// Threads: one worker asks for the rounds; its own thread only downloads.
class RoundPrefetcher {
public:
    RoundPrefetcher(RCalDAVCalendar& server, const QueuedHrefs& queued, const std::atomic<bool>* stopFlag)
        : server_(server), queued_(queued), stopFlag_(stopFlag) {
        if (queued_.Size() == 0) return;
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // Downloaded on the worker instead, round by round.
        }
    }
    ~RoundPrefetcher() { Finish(); }
    RoundPrefetcher(const RoundPrefetcher&) = delete;
    RoundPrefetcher& operator=(const RoundPrefetcher&) = delete;

    // The round that starts at `first`; rounds are asked for in order, from the first.
    RoundDownload Next(std::size_t first) {
        if (!thread_.joinable()) return DownloadRound(server_, queued_, first);
        RoundDownload round;
        {
            platform::MutexLock hold(mutex_);
            while (ready_.empty() && !ended_) changed_.Wait(mutex_);
            if (ready_.empty()) {
                // The downloader stopped before this round: the account is being stopped.
                round.error = R_E_SYNC_CANCELLED;
                return round;
            }
            round = std::move(ready_.front());
            ready_.pop_front();
        }
        changed_.NotifyAll();
        return round;
    }

    // No new request is made; the one in flight is waited for and its answer dropped, so that
    // no other thread's request outlives the sync.
    void Finish() {
        {
            platform::MutexLock hold(mutex_);
            finishing_ = true;
        }
        changed_.NotifyAll();
        if (thread_.joinable()) thread_.join();
    }

private:
    static constexpr std::size_t kRoundsAhead = 2;

    void Run() {
        platform::http::SetThreadAbortFlag(stopFlag_);
        for (std::size_t first = 0; first < queued_.Size(); first += kHrefsPerRound) {
            {
                platform::MutexLock hold(mutex_);
                while (ready_.size() >= kRoundsAhead && !finishing_) changed_.Wait(mutex_);
                if (finishing_) break;
            }
            if (stopFlag_ != nullptr && stopFlag_->load(std::memory_order_acquire)) break;
            RoundDownload round = DownloadRound(server_, queued_, first);
            const bool failed = round.error != 0;
            {
                platform::MutexLock hold(mutex_);
                ready_.push_back(std::move(round));
            }
            changed_.NotifyAll();
            if (failed) break;  // the worker ends the rounds at this one
        }
        platform::http::SetThreadAbortFlag(nullptr);
        {
            platform::MutexLock hold(mutex_);
            ended_ = true;
        }
        changed_.NotifyAll();
    }

    RCalDAVCalendar& server_;
    const QueuedHrefs& queued_;
    const std::atomic<bool>* const stopFlag_;
    platform::Mutex mutex_;
    platform::ConditionVariable changed_;
    std::deque<RoundDownload> ready_ ORVANE_GUARDED_BY(mutex_);
    bool ended_ ORVANE_GUARDED_BY(mutex_) = false;      // the downloader asks for no more rounds
    bool finishing_ ORVANE_GUARDED_BY(mutex_) = false;  // the worker wants no more rounds
    std::thread thread_;
};

}  // namespace

// One sync of a calendar with its collection: the steps SyncLocked takes in turn, over the state
// they hand on to each other.
// Threads: the account's worker, while it holds the calendar's operation lock.
class CalendarSyncRun {
public:
    CalendarSyncRun(ROrvaneCalendar& calendar, RCalDAVCalendar& server, ROrvaneAccount& account,
                    ROrvaneDataManager& store)
        : calendar_(calendar),
          server_(server),
          account_(account),
          store_(store),
          record_(calendar.GetRecord()),
          changesAtStart_(calendar.LocalChangeCount()) {}

    // Asks for the collection's tag; false when it is the stored one and `force` is not set.
    bool CollectionChanged(bool force, RResult& result);
    // Reads the stored master rows, by the resource each was stored from.
    RResult ReadStoredResources();
    // Lists the collection's entity tags and compares them with the stored rows as they arrive.
    RResult CompareWithListing();
    // Sets aside the leftover candidates and the guids each changed resource was stored under.
    void SetAsideLeftovers();
    // Downloads the changed resources in rounds and stores each round.
    void DownloadAndStoreRounds();
    // After a stop: the result to give, with nothing more deleted.
    bool Stopped() const { return stopped_ || account_.ShouldStop(); }
    RResult StopResult();
    // Deletes the stored masters whose resource the complete listing did not show.
    RResult DeleteLeftovers();
    RResult FetchError() const { return fetchError_; }
    // Stores the collection's new tag when every change arrived and nothing changed locally.
    void StoreCtagWhenWhole();
    RResult StoreError() const { return storeError_; }

private:
    using ResourceTags = ROrvaneCalendar::ResourceTags;
    using StoredResources = std::unordered_map<std::string, StoredResource>;

    // The listing, compared with the rows as it arrives: only what is to be downloaded is kept.
    struct ListingComparison final : EtagListingVisitor {
        ListingComparison(StoredResources& storedByName, const std::map<std::string, ResourceTags>& rowless,
                          const CStringA& ownPath)
            : storedByName(storedByName), rowless(rowless), ownKey(ServerPathKey(ownPath)) {}
        void Restart() override {
            for (auto& entry : storedByName) entry.second.listed = false;
            rowlessUnchanged.clear();
            queued.Clear();
            namesCollection = false;
            listingComplete = true;
        }
        // A Depth 1 listing always names the collection itself (without tags); one that does
        // not (an empty multistatus) is not the whole collection either.
        void Untagged(const CStringA& href) override {
            if (ServerPathKey(href) == ownKey) namesCollection = true;
        }
        void Resource(EtagRecord&& entry) override {
            if (entry.href.IsEmpty()) return;
            if (ServerPathKey(entry.href) == ownKey) {
                namesCollection = true;
                return;
            }
            if (entry.contentType.Find("directory") >= 0) return;
            // A listing in which the server failed on a resource is not the whole truth: nothing
            // is deleted after it. (A 404 names a property the resource lacks, such as its
            // schedule tag.)
            if (entry.status >= 500) listingComplete = false;
            const std::string name = ResourceKey(entry.href).Str();
            const auto found = storedByName.find(name);
            if (found != storedByName.end()) {
                // Every item stored from the resource stays while the resource does.
                found->second.listed = true;
                if (!found->second.tagsDiffer && !found->second.escapedKey && found->second.etag == entry.etag &&
                    found->second.scheduleTag == entry.scheduleTag) {
                    return;
                }
                found->second.queued = true;
            }
            if (const auto seen = rowless.find(name); seen != rowless.end() && seen->second.etag == entry.etag &&
                                                      seen->second.scheduleTag == entry.scheduleTag) {
                rowlessUnchanged.insert(*seen);
                return;
            }
            queued.Add(entry.href);
        }
        StoredResources& storedByName;
        const std::map<std::string, ResourceTags>& rowless;
        const CStringA ownKey;  // the collection's own path, as SameServerPath compares it
        std::map<std::string, ResourceTags> rowlessUnchanged;
        QueuedHrefs queued;
        bool namesCollection = false;
        bool listingComplete = true;
    };

    ROrvaneCalendar& calendar_;
    RCalDAVCalendar& server_;
    ROrvaneAccount& account_;
    ROrvaneDataManager& store_;
    const CalendarRecord record_;
    const std::uint64_t changesAtStart_;
    StoredResources storedByName_;
    std::map<std::string, ResourceTags> rowlessUnchanged_;
    QueuedHrefs queued_;
    bool listingComplete_ = false;
    ROrvaneCalendar::FormerGuids formerGuids_;
    // The first record or leftover the store could not take: reported once the sync is done.
    RResult storeError_ = 0;
    bool stopped_ = false;
    // Whether a resource asked for did not come (each round's answer is checked against it).
    bool missing_ = false;
    RResult fetchError_ = 0;
};

bool CalendarSyncRun::CollectionChanged(bool force, RResult& result) {
    result = server_.FetchCtag();
    if (result != 0) return false;
    CStringA serverCtag;
    server_.GetCtag(&serverCtag);
    if (server_.IsChanged() && serverCtag == record_.ctag) server_.ClearChanged();
    return server_.IsChanged() || force;
}

RResult CalendarSyncRun::ReadStoredResources() {
    std::vector<ROrvaneDataManager::ItemTags> rows;
    if (const RResult result = store_.GetCalendarItemTags(record_.guid, record_.parentAccountGuid, &rows); result != 0) {
        return result;
    }
    for (const ROrvaneDataManager::ItemTags& row : rows) {
        if (!row.recurrenceID.IsEmpty()) continue;
        const auto [stored, added] = storedByName_.try_emplace(ResourceKey(row.serverFileName).Str());
        if (added) {
            stored->second.etag = row.etag;
            stored->second.scheduleTag = row.scheduleTag;
        } else if (stored->second.etag != row.etag || stored->second.scheduleTag != row.scheduleTag) {
            stored->second.tagsDiffer = true;
        }
        if (UnescapeIcsText(row.guid.Str()) != row.guid.Str()) stored->second.escapedKey = true;
        stored->second.guids.push_back(row.guid);
    }
    return 0;
}

RResult CalendarSyncRun::CompareWithListing() {
    // Of the resources without rows, those the listing shows unchanged are remembered still.
    std::map<std::string, ResourceTags> rowless;
    {
        platform::MutexLock lock(calendar_.mutex_);
        rowless.swap(calendar_.rowlessResources_);
    }
    const CStringA ownPath = calendar_.GetServerPath();
    ListingComparison listing(storedByName_, rowless, ownPath);
    {
        auto held = server_.Lock();
        if (const RResult result = server_.ListEtags(listing); result != 0) {
            // Nothing changes: the resources without rows stay remembered as they were.
            platform::MutexLock lock(calendar_.mutex_);
            calendar_.rowlessResources_.insert(rowless.begin(), rowless.end());
            return result;
        }
    }
    queued_ = std::move(listing.queued);
    queued_.DropRepeatedResources();
    queued_.Fit();
    rowlessUnchanged_ = std::move(listing.rowlessUnchanged);
    listingComplete_ = listing.listingComplete && listing.namesCollection;
    return 0;
}

void CalendarSyncRun::SetAsideLeftovers() {
    // Every stored master is a leftover unless the listing showed a resource it was stored from.
    std::set<std::string> pending;
    for (const auto& entry : storedByName_) {
        if (entry.second.listed) continue;
        for (const CStringA& guid : entry.second.guids) pending.insert(guid.Str());
    }
    for (const auto& entry : storedByName_) {
        if (!entry.second.listed) continue;
        for (const CStringA& guid : entry.second.guids) pending.erase(guid.Str());
    }
    // The guids of the changed resources: the store drops those a resource no longer holds.
    for (auto& entry : storedByName_) {
        if (entry.second.queued) formerGuids_.emplace(entry.first, std::move(entry.second.guids));
    }
    storedByName_ = {};
    platform::MutexLock lock(calendar_.mutex_);
    calendar_.pendingDeletes_.swap(pending);
    calendar_.rowlessResources_.swap(rowlessUnchanged_);
}

void CalendarSyncRun::DownloadAndStoreRounds() {
    int downloaded = 0;
    // While a round is stored, the rounds after it download: the store's work then overlaps the
    // wait for the server instead of adding to it. Downloads change nothing stored, so the rounds
    // are stored in the same order and at the same points as one after the other.
    RoundPrefetcher rounds(server_, queued_, account_.StopFlag());
    for (std::size_t first = 0; first < queued_.Size() && fetchError_ == 0; first += kHrefsPerRound) {
        if (account_.ShouldStop() || calendar_.OperationLock().YieldRequested()) {
            stopped_ = true;
            break;
        }
        RoundDownload round = rounds.Next(first);
        fetchError_ = round.error;
        const std::size_t following = first + kHrefsPerRound;
        const int before = downloaded;
        std::set<std::string> received;
        downloaded += calendar_.StoreRound(round.records, formerGuids_, received, storeError_, stopped_);
        for (std::size_t i = first; i < std::min(queued_.Size(), following) && fetchError_ == 0; ++i) {
            if (received.count(ResourceKey(queued_.At(i)).Str()) == 0) missing_ = true;
        }
        round.records = {};  // this round's bodies go now, not when the next round arrives
        // In a sync of many rounds the pages its rows were written to go too once they take more
        // than a few rounds' worth, so its memory stays bounded; a sync of one round keeps them,
        // with the pages the views read.
        if (queued_.Size() > kHrefsPerRound) store_.ReleaseCachedPages(kRoundsCachedBytes);
        // Progress between rounds, when the round's write lock is no longer held.
        if (downloaded / kProgressEvery != before / kProgressEvery && account_.GetNotifyTarget() != 0) {
            account_.PostToNotifyTarget(platform::messages::WM_APP_SYNC_PROGRESS, calendar_.GetNotifyId());
            account_.WaitForNotifyTarget(kProgressWaitMs, &calendar_);
        }
        if (stopped_) break;
    }
    // A download still under way when the rounds ended early is waited for and dropped (a stop
    // cuts it short), so that no other thread's request outlives the sync.
    rounds.Finish();
}

RResult CalendarSyncRun::StopResult() {
    platform::MutexLock lock(calendar_.mutex_);
    calendar_.pendingDeletes_.clear();
    return account_.ShouldStop() ? R_E_SYNC_CANCELLED : storeError_;
}

RResult CalendarSyncRun::DeleteLeftovers() {
    std::set<std::string> leftovers;
    {
        platform::MutexLock lock(calendar_.mutex_);
        leftovers.swap(calendar_.pendingDeletes_);
    }
    if (!listingComplete_) return 0;
    for (const std::string& guid : leftovers) {
        if (account_.IsDeleted()) return R_E_SYNC_CANCELLED;
        const RResult deleted = store_.DeleteCalendarItem(guid.c_str(), "", record_.guid, record_.parentAccountGuid);
        if (deleted != 0 && storeError_ == 0) storeError_ = deleted;
    }
    return 0;
}

void CalendarSyncRun::StoreCtagWhenWhole() {
    CStringA newCtag;
    if (listingComplete_ && storeError_ == 0 && !missing_ && calendar_.LocalChangeCount() == changesAtStart_ &&
        server_.GetCtag(&newCtag) == 0 && !newCtag.IsEmpty()) {
        calendar_.SetCTag(newCtag);
    }
}

RResult ROrvaneCalendar::SyncWithServer(bool force) {
    CalendarOperation operation(*this);
    if (!operation.Held()) return R_E_CALENDAR_BUSY;
    return SyncLocked(force);
}

RResult ROrvaneCalendar::SyncLocked(bool force) {
    RRef<RCalDAVCalendar> server = AttachedServerCalendar();
    if (!server) DebugTrace("Failed to fetch RCalDAVCalendar for %s\n", GetRecord().pathURI.GetString());
    if (!IsUsableCalendar()) return 0;
    RRef<ROrvaneAccount> account = GetAccount();
    RRef<ROrvaneDataManager> store = GetDataManager();
    if (!account || !store) return R_E_INVALID_ARGUMENT;
    CalendarSyncRun run(*this, *server, *account, *store);

    // One request tells whether the collection changed since the last sync.
    RResult result = 0;
    if (!run.CollectionChanged(force, result)) return result;
    // The stored rows, read once, by the resource each was stored from.
    if (result = run.ReadStoredResources(); result != 0) return result;
    // The listing, compared with them as it arrives: only the hrefs to download are kept.
    if (result = run.CompareWithListing(); result != 0) return result;
    // Until the rounds show otherwise, every stored master the listing did not show is a
    // leftover; each changed resource hands its former guids to the store with its new text.
    run.SetAsideLeftovers();
    // The changed resources, in rounds; every stored one takes its guids off the leftovers.
    run.DownloadAndStoreRounds();
    // A stop deletes nothing: what is left over is not known.
    if (run.Stopped()) return run.StopResult();
    // The leftovers go, but only after a listing of the whole collection.
    if (result = run.DeleteLeftovers(); result != 0) return result;
    if (run.FetchError() != 0) return run.FetchError();
    // The new ctag only when everything arrived and nothing changed locally meanwhile: otherwise
    // the next sync lists the collection again.
    run.StoreCtagWhenWhole();
    return run.StoreError();
}

int ROrvaneCalendar::StoreRound(const std::vector<ResponseRecord>& records, const FormerGuids& formerGuids,
                                std::set<std::string>& received, RResult& storeError, bool& stopped) {
    RRef<ROrvaneAccount> account = GetAccount();
    RRef<ROrvaneDataManager> store = GetDataManager();
    if (!account || !store) {
        if (storeError == 0) storeError = R_E_INVALID_ARGUMENT;
        return 0;
    }
    const CalendarRecord record = GetRecord();
    // Parsed first, outside the store's write lock.
    struct Parsed {
        const ResponseRecord* entry;
        RRef<RIcsCalendar> calendar;
        const std::vector<CStringA>* formerGuids;
    };
    // The round's resources mostly carry the same VTIMEZONE text: each distinct one is parsed
    // once and its zone shared by the calendars of the round, which go with the memo at its end.
    RIcsZoneMemo zones;
    std::vector<Parsed> parsed;
    parsed.reserve(records.size());
    for (const ResponseRecord& entry : records) {
        if (entry.href.IsEmpty()) continue;
        const std::string name = ResourceKey(entry.href).Str();
        auto calendar = MakeRef<RIcsCalendar>();
        if (const RResult result = calendar->Parse(entry.data, &zones); result != 0) {
            received.insert(name);
            DebugTrace("Error 0x%08x encountered on HREF %s\n\r", static_cast<unsigned>(result), entry.href.GetString());
            continue;
        }
        if (calendar->GetEventCount() == 0 && calendar->GetToDoCount() == 0) {
            // A calendar without any item is no text for the rows stored from this resource:
            // like a resource the answer left out, nothing is written and it is asked for again.
            DebugTrace("No event or to-do in HREF %s\n\r", entry.href.GetString());
            continue;
        }
        received.insert(name);
        if (!StoresAnyItem(*calendar)) {
            // The store would keep nothing of it: its tags are, so that it is not downloaded
            // again while it stays the same.
            platform::MutexLock lock(mutex_);
            rowlessResources_[name] = ResourceTags{entry.etag, entry.scheduleTag};
            continue;
        }
        const auto former = formerGuids.find(name);
        parsed.push_back(Parsed{&entry, std::move(calendar), former != formerGuids.end() ? &former->second : nullptr});
    }

    std::vector<ResourceToStore> resources;
    resources.reserve(parsed.size());
    for (const Parsed& item : parsed) {
        resources.push_back({item.entry->href.GetString(), item.entry->scheduleTag.GetString(),
                             item.entry->etag.GetString(), item.entry->data.GetString(), item.calendar.get(),
                             item.formerGuids});
    }
    const std::vector<RResult> results = StoreTogether(*store, *account, record, resources);
    std::vector<const Parsed*> storedItems;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        if (results[i] == 0) {
            storedItems.push_back(&parsed[i]);
        } else if (results[i] == R_E_SYNC_CANCELLED && account->IsDeleted()) {
            stopped = true;
        } else {
            if (storeError == 0) storeError = results[i];
            DebugTrace("Error 0x%08x encountered on HREF %s\n\r", static_cast<unsigned>(results[i]),
                       parsed[i].entry->href.GetString());
        }
    }
    for (const Parsed* item : storedItems) {
        for (const CStringA& uid : UidsOf(*item->calendar)) RemovePendingDelete(uid);
    }
    int count = 0;
    for (const ResponseRecord& entry : records) {
        if (!entry.href.IsEmpty()) ++count;
    }
    return count;
}
