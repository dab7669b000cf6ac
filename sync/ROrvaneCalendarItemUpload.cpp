// Saving an item to the server: a pending move between calendars, then the upload of the
// item's whole resource (the master and every exception of its UID), built over the resource's
// text as the server last sent it so that what other clients wrote survives the edit.
#include "sync/ROrvaneCalendarItem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/text/GuidString.h"
#include "ical/model/RIcsEvent.h"
#include "store/ROrvaneDataManager.h"
#include "store/SeriesRows.h"
#include "sync/IcsResourceText.h"
#include "sync/RIcsResourceCalendar.h"
#include "sync/ROrvaneAccount.h"
#include "sync/ROrvaneCalendar.h"

namespace {

bool SameRecurrence(const CStringA& a, const CStringA& b) {
    if (a.IsEmpty() || b.IsEmpty()) {
        return a.IsEmpty() && b.IsEmpty();
    }
    return RecurrenceIdDigits(a.Str()) == RecurrenceIdDigits(b.Str());
}

// "YYYYMMDD" of a day.
std::string DayDigits(const RDateTime& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", day.year, day.month, day.day);
    return text;
}

// Whether a recurrence identifier falls on or after a day ("YYYYMMDD").
bool OnOrAfterDay(std::string_view recurrenceId, const std::string& day) {
    return RecurrenceIdDigits(recurrenceId).substr(0, 8) >= day;
}

// Puts `row` in place of the row with its recurrence identifier, or adds it.
void ReplaceOrAdd(std::vector<CalendarItemRecord>& rows, const CalendarItemRecord& row) {
    for (CalendarItemRecord& existing : rows) {
        if (SameRecurrence(existing.recurrenceID, row.recurrenceID)) {
            existing.Assign(row);
            return;
        }
    }
    CalendarItemRecord copy;
    copy.Assign(row);
    rows.push_back(std::move(copy));
}

// The path of a resource named `name` in the collection at `collection`.
CStringA ResourcePath(const CStringA& collection, const CStringA& name) {
    CStringA path = collection;
    if (path.IsEmpty() || path.Str().back() != '/') {
        path += "/";
    }
    return path + name;
}

// A fresh resource name, for a resource whose name is taken in the calendar it goes to.
CStringA FreshFileName() {
    CStringA guid;
    return NewGuidStringA(guid) == R_OK ? guid + ".ics" : CStringA();
}

bool MoveRefused(RResult result) { return result == 405 || result == 501; }

}  // namespace

// One save of an item: the resource's move, its rows, the merged text, the upload and the
// server's new tags, each step working on what the earlier ones found. Lives for one Save, on
// the item's thread.
class ItemSaveRun {
public:
    explicit ItemSaveRun(ROrvaneCalendarItem& item)
        : item_(item),
          fileName_(item.record_.serverFileName),
          baseText_(item.baseText_),
          baseUid_(item.baseUid_.IsEmpty() ? item.record_.guid : item.baseUid_) {}

    RResult Run() {
        // The move first: the server holds the resource in the target before the edit goes
        // there, and the store follows only once the edit is uploaded.
        if (const RResult moved = MoveToTarget(); moved != R_OK) return moved;
        // The rows of the resource: an edit uploads the whole resource, master and exceptions.
        CollectRows();
        // The resource and tags the upload names: an exception travels in its master's.
        ChooseResourceAndTags();
        // The merged text, over what the server last sent, so that other clients' parts stay.
        RRef<RIcsResourceCalendar> resource;
        if (const RResult merged = MergeText(resource); merged != R_OK) return Undo(merged);
        // The upload (and, where the server could not move, the source's removal).
        if (const RResult uploaded = Upload(*resource); uploaded != R_OK) return Undo(uploaded);
        // The store and the tags: the next edit's precondition names the resource as it is now.
        StoreUploaded(*resource);
        return R_OK;
    }

private:
    bool Moving() const { return movedFrom_ || copiedFrom_; }

    RResult MoveToTarget() {
        ROrvaneCalendarItem& item = item_;
        if (item.targetCalendarGuid_.IsEmpty() ||
            std::strcmp(item.targetCalendarGuid_, item.record_.parentCalendarGuid) == 0 || !item.account_) {
            return R_OK;
        }
        RRef<ROrvaneCalendar> target = item.account_->FindCalendarByGuid(item.targetCalendarGuid_);
        const CStringA targetPath = target ? target->GetServerPath() : CStringA();
        if (item.record_.serverFileName.IsEmpty() || targetPath.IsEmpty()) return R_OK;
        if (item.isNew_) return item.SetCalendar(target.get());
        ReadSourceResource();
        return MoveOnServer(target, targetPath);
    }

    // What the resource holds, read from the source calendar's store before it leaves.
    void ReadSourceResource() {
        ROrvaneCalendarItem& item = item_;
        if (!baseText_) {
            std::string text;
            if (ReadCalendarItemFile(item.dataManager_.get(), fileName_, item.record_.parentCalendarGuid,
                                     item.record_.parentAccountGuid, text) == R_OK) {
                baseText_ = std::move(text);
            }
        }
        (void)ReadSeriesRows(item.dataManager_.get(), item.record_.guid, item.record_.parentCalendarGuid,
                             item.record_.parentAccountGuid, movedRows_);
        sourceName_ = item.record_.serverFileName;
        sourceLocalName_ = item.record_.localFileName;
        sourceEtag_ = item.record_.etag;
        for (const CalendarItemRecord& row : movedRows_) {
            if (row.recurrenceID.IsEmpty()) sourceEtag_ = row.etag;
        }
    }

    // MOVE never replaces another event: a taken name moves under a fresh one. A server that
    // cannot move gets the edited resource copied by the upload, and the source deleted after.
    RResult MoveOnServer(const RRef<ROrvaneCalendar>& target, const CStringA& targetPath) {
        RRef<ROrvaneCalendar> source = item_.calendar_;
        CStringA movedEtag;
        RResult result = source->MoveResourceOnServer(sourceName_, ResourcePath(targetPath, fileName_), target.get(),
                                                      &movedEtag);
        if (result == 412) {
            if (const RResult renamed = Rename(FreshFileName()); renamed != R_OK) return renamed;
            result = source->MoveResourceOnServer(sourceName_, ResourcePath(targetPath, fileName_), target.get(),
                                                  &movedEtag);
        }
        if (MoveRefused(result)) {
            copiedFrom_ = source;
            // A name the target already holds is not offered to the copy: a lenient server
            // would let it replace the event there.
            CalendarItemRecord present;
            if (item_.dataManager_->FindCalendarItemByServerFileName(
                    fileName_, target->GetGuid(), item_.record_.parentAccountGuid, &present) == R_OK) {
                if (const RResult renamed = Rename(FreshFileName()); renamed != R_OK) return renamed;
            }
            return item_.SetCalendar(target.get());
        }
        if (!RSucceeded(result)) {
            RestoreName();
            return result;
        }
        movedFrom_ = source;
        // A server may store a moved resource anew under a new ETag: the upload must name that
        // one, read from the server when the move's answer did not give it.
        CStringA movedScheduleTag;
        if (movedEtag.IsEmpty()) (void)target->FetchItemTags(fileName_, &movedEtag, &movedScheduleTag);
        movedTags_ = {movedEtag, movedScheduleTag};
        return item_.SetCalendar(target.get());
    }

    // Gives the resource another name, in the record and in the rows that travel with it.
    RResult Rename(const CStringA& name) {
        if (name.IsEmpty()) return R_E_OUT_OF_MEMORY;
        renamed_ = true;
        Name(name, name);
        return R_OK;
    }
    // The name the resource had in the calendar it came from, after a move that did not happen.
    void RestoreName() {
        if (renamed_) Name(sourceName_, sourceLocalName_);
        renamed_ = false;
    }
    void Name(const CStringA& serverName, const CStringA& localName) {
        fileName_ = serverName;
        item_.record_.serverFileName = serverName;
        item_.record_.localFileName = localName;
        for (std::vector<CalendarItemRecord>* list : {&movedRows_, &rows_}) {
            for (CalendarItemRecord& row : *list) {
                row.serverFileName = serverName;
                row.localFileName = localName;
            }
        }
    }

    void CollectRows() {
        ROrvaneCalendarItem& item = item_;
        const CStringA calendarGuid = item.calendar_->GetGuid();
        if (Moving()) {
            rows_ = std::move(movedRows_);
            for (CalendarItemRecord& row : rows_) row.parentCalendarGuid = calendarGuid;
        } else {
            (void)ReadSeriesRows(item.dataManager_.get(), item.record_.guid, calendarGuid,
                                 item.record_.parentAccountGuid, rows_);
        }
        ReplaceOrAdd(rows_, item.record_);
        for (const CalendarItemRecord& exception : item.carriedExceptions_) ReplaceOrAdd(rows_, exception);
        endDay_ = item.exceptionsEndBefore_ ? DayDigits(*item.exceptionsEndBefore_) : std::string();
        if (!endDay_.empty()) {
            std::erase_if(rows_, [this](const CalendarItemRecord& row) {
                return !row.recurrenceID.IsEmpty() && OnOrAfterDay(row.recurrenceID.Str(), endDay_);
            });
        }
        std::erase_if(rows_, [&item](const CalendarItemRecord& row) {
            return !row.recurrenceID.IsEmpty() && item.IsRemovedException(row.recurrenceID.Str());
        });
    }

    void ChooseResourceAndTags() {
        ROrvaneCalendarItem& item = item_;
        for (const CalendarItemRecord& row : rows_) {
            if (row.recurrenceID.IsEmpty()) master_ = &row;
        }
        scheduleTag_ = item.record_.scheduleTag;
        etag_ = item.record_.etag;
        if (item.IsException()) {
            if (master_ != nullptr) {
                fileName_ = master_->serverFileName;
                scheduleTag_ = master_->scheduleTag;
                etag_ = master_->etag;
            } else {
                // No master stored: this event alone, under its own name and tags.
                std::erase_if(rows_, [&item](const CalendarItemRecord& row) {
                    return !SameRecurrence(row.recurrenceID, item.record_.recurrenceID);
                });
            }
        }
        if (movedTags_) {
            etag_ = movedTags_->first;
            scheduleTag_ = movedTags_->second;
        } else if (copiedFrom_) {
            // A copy is a new resource in the target: created only where nothing is.
            etag_ = "";
            scheduleTag_ = "";
        }
    }

    RResult MergeText(RRef<RIcsResourceCalendar>& resource) {
        ROrvaneCalendarItem& item = item_;
        const CStringA calendarGuid = item.calendar_->GetGuid();
        if (!baseText_) {
            std::string text;
            if (ReadCalendarItemFile(item.dataManager_.get(), fileName_, calendarGuid, item.record_.parentAccountGuid,
                                     text) == R_OK) {
                baseText_ = std::move(text);
            }
        }
        const bool ownResource = baseUid_ == item.record_.guid;
        resource = MakeRef<RIcsResourceCalendar>(baseText_ ? SplitIcsResource(*baseText_) : IcsResourceParts(),
                                                 baseUid_.Str(), ownResource);
        std::vector<const IcsRawEvent*> used;
        if (const RResult added = AddRowEvents(*resource, used); added != R_OK) return added;
        if (ownResource) KeepUnlistedEvents(*resource, used);
        return R_OK;
    }

    // Each row's event merged over the block it replaces; a new exception starts from its
    // master's text, without the series' rules.
    RResult AddRowEvents(RIcsResourceCalendar& resource, std::vector<const IcsRawEvent*>& used) {
        ROrvaneCalendarItem& item = item_;
        const IcsResourceParts& base = resource.Base();
        const IcsRawEvent* masterBlock = base.FindEvent(baseUid_.Str(), "");
        for (const CalendarItemRecord& row : rows_) {
            RRef<ROrvaneCalendarItem> rowItem;
            ROrvaneCalendarItem* source = &item;
            if (!SameRecurrence(row.recurrenceID, item.record_.recurrenceID)) {
                rowItem = MakeRef<ROrvaneCalendarItem>();
                rowItem->Init(item.dataManager_.get(), item.account_.get(), item.calendar_.get(), &row);
                source = rowItem.get();
            }
            RRef<RIcsEvent> event = RRef<RIcsEvent>::Adopt(source->BuildIcsEvent());
            if (!event) return R_E_OUT_OF_MEMORY;
            const IcsRawEvent* replaces = base.FindEvent(baseUid_.Str(), row.recurrenceID.Str());
            bool fromMaster = false;
            if (replaces == nullptr && !row.recurrenceID.IsEmpty() && masterBlock != nullptr) {
                replaces = masterBlock;
                fromMaster = true;
            }
            if (replaces != nullptr && !fromMaster) used.push_back(replaces);
            // An event stored without an end (it had a DURATION) keeps what it was written with.
            const bool writeEnd = !row.dtEnd.IsEmpty();
            if (const RResult added = resource.AddMergedEvent(event.get(), replaces, writeEnd, fromMaster);
                added != R_OK) {
                return added;
            }
        }
        return R_OK;
    }

    // Received events of this UID that no row stands for stay as they were, unless the series
    // no longer reaches them.
    void KeepUnlistedEvents(RIcsResourceCalendar& resource, const std::vector<const IcsRawEvent*>& used) {
        for (const IcsRawEvent& event : resource.Base().events) {
            if (event.uid != baseUid_.Str() || std::find(used.begin(), used.end(), &event) != used.end()) continue;
            if (!endDay_.empty() && !event.recurrenceId.empty() && OnOrAfterDay(event.recurrenceId, endDay_)) continue;
            if (!event.recurrenceId.empty() && item_.IsRemovedException(event.recurrenceId)) continue;
            if (event.recurrenceId.empty() && master_ != nullptr) continue;  // replaced by the stored master
            resource.KeepEvent(&event);
        }
    }

    RResult Upload(RIcsResourceCalendar& resource) {
        ROrvaneCalendar& calendar = *item_.calendar_;
        RResult result = calendar.UploadItem(&resource, fileName_, scheduleTag_, etag_, &newEtag_, &newScheduleTag_);
        if (result == 412 && copiedFrom_) {
            // Another event has the name in the target: the copy takes a fresh one.
            if (const RResult renamed = Rename(FreshFileName()); renamed != R_OK) return renamed;
            result = calendar.UploadItem(&resource, fileName_, nullptr, nullptr, &newEtag_, &newScheduleTag_);
        }
        if (!RSucceeded(result)) return result;
        if (copiedFrom_) {
            // The source goes only as we last saw it; where it cannot, the copy goes again so
            // that the event is not there twice.
            result = copiedFrom_->DeleteResourceOnServer(sourceName_, sourceEtag_);
            if (!RSucceeded(result)) {
                (void)calendar.DeleteResourceOnServer(fileName_, newEtag_);
                return result;
            }
        }
        return R_OK;
    }

    void StoreUploaded(RIcsResourceCalendar& resource) {
        ROrvaneCalendarItem& item = item_;
        ROrvaneDataManager& store = *item.dataManager_;
        const CStringA calendarGuid = item.calendar_->GetGuid();
        const CStringA accountGuid = item.record_.parentAccountGuid;
        // The file keeps exactly what the server now holds, for the next edit to start from.
        (void)store.WriteCalendarItemFile(resource.GetText(), fileName_, calendarGuid, accountGuid);
        const RRef<ROrvaneCalendar>& source = movedFrom_ ? movedFrom_ : copiedFrom_;
        if (source) {
            // The moved resource's rows as uploaded go to the target, then leave the source.
            for (CalendarItemRecord& row : rows_) {
                row.etag = newEtag_;
                row.scheduleTag = newScheduleTag_;
                if (store.AddCalendarItem(row.guid, row.recurrenceID, calendarGuid, accountGuid, row) ==
                    R_E_ALREADY_EXISTS) {
                    (void)store.UpdateCalendarItem(row.guid, row.recurrenceID, calendarGuid, accountGuid, row);
                }
            }
            (void)store.DeleteCalendarItemByServerFileName(sourceName_, source->GetGuid(), accountGuid);
        }
        if (!newEtag_.IsEmpty() || !newScheduleTag_.IsEmpty()) {
            std::vector<CalendarItemRecord> stored;
            (void)ReadSeriesRows(&store, item.record_.guid, calendarGuid, accountGuid, stored);
            for (CalendarItemRecord& row : stored) {
                row.etag = newEtag_;
                row.scheduleTag = newScheduleTag_;
                (void)store.UpdateCalendarItem(row.guid, row.recurrenceID, calendarGuid, accountGuid, row);
            }
            item.record_.etag = newEtag_;
            item.record_.scheduleTag = newScheduleTag_;
            for (CalendarItemRecord& exception : item.carriedExceptions_) {
                exception.etag = newEtag_;
                exception.scheduleTag = newScheduleTag_;
            }
        }
        if (item.baseText_) {
            // From now on the series has a resource of its own.
            item.baseText_.reset();
            item.baseUid_ = "";
        }
    }

    // A step that fails after the move takes the resource back, so that the server holds it
    // where the store still has it.
    RResult Undo(RResult failure) {
        if (movedFrom_) {
            (void)item_.calendar_->MoveItemOnServer(fileName_, ResourcePath(movedFrom_->GetServerPath(), sourceName_),
                                                    movedFrom_.get());
            (void)item_.SetCalendar(movedFrom_.get());
        } else if (copiedFrom_) {
            (void)item_.SetCalendar(copiedFrom_.get());
        }
        RestoreName();
        return failure;
    }

    ROrvaneCalendarItem& item_;
    CStringA fileName_;
    std::optional<std::string> baseText_;
    CStringA baseUid_;
    // A move: the calendar the resource left by MOVE (waiting for the upload in the target), or
    // the one it is copied from where the server cannot move; its name and ETag there.
    RRef<ROrvaneCalendar> movedFrom_;
    RRef<ROrvaneCalendar> copiedFrom_;
    CStringA sourceName_;
    CStringA sourceLocalName_;
    CStringA sourceEtag_;
    bool renamed_ = false;
    std::vector<CalendarItemRecord> movedRows_;
    std::optional<std::pair<CStringA, CStringA>> movedTags_;  // ETag and Schedule-Tag after the MOVE
    std::vector<CalendarItemRecord> rows_;
    const CalendarItemRecord* master_ = nullptr;
    std::string endDay_;
    CStringA etag_;
    CStringA scheduleTag_;
    CStringA newEtag_;
    CStringA newScheduleTag_;
};

RResult ROrvaneCalendarItem::Save() {
    if (!calendar_ || !dataManager_) {
        return R_E_INVALID_ARGUMENT;
    }
    StampRevision();
    return ItemSaveRun(*this).Run();
}

RResult ROrvaneCalendarItem::SaveSplit(ROrvaneCalendarItem& earlier) {
    if (!calendar_) {
        return R_E_INVALID_ARGUMENT;
    }
    RResult result = Save();
    if (result != R_OK) {
        return result;
    }
    result = earlier.Save();
    if (result != R_OK) {
        // The earlier series still holds the later occurrences: the copy of them goes again.
        (void)calendar_->DeleteItemOnServer(record_.serverFileName);
        return result;
    }
    // Stored in the same order: the new series before the earlier one gives up its exceptions.
    result = StoreIfModified();
    const RResult stored = earlier.StoreIfModified();
    return result != R_OK ? result : stored;
}
