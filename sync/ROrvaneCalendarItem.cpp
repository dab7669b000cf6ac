// The item model: construction, accessors, the date-time caches, attendees and the hit rectangle.
#include "sync/ROrvaneCalendarItem.h"

#include <algorithm>
#include <cstring>

#include "foundation/text/RUtf8Text.h"
#include "ical/timezone/ZoneTable.h"
#include "ical/value/IcsValueParsers.h"
#include "store/ROrvaneDataManager.h"
#include "store/SeriesRows.h"
#include "sync/ROrvaneAccount.h"
#include "sync/ROrvaneCalendar.h"

// The caches and references stay empty until Init or the getters fill them.
ROrvaneCalendarItem::ROrvaneCalendarItem() { record_.Clear(); }

ROrvaneCalendarItem::~ROrvaneCalendarItem() = default;

RResult ROrvaneCalendarItem::Init(ROrvaneDataManager* dataManager, ROrvaneAccount* account,
                                  ROrvaneCalendar* calendar, const CalendarItemRecord* record) {
    // Each argument given replaces its reference, and a null one leaves the current reference as
    // it is, so Init can be called again to fill in parts.
    if (dataManager != nullptr) {
        dataManager_ = RRef<ROrvaneDataManager>::Share(dataManager);
    }
    if (account != nullptr) {
        account_ = RRef<ROrvaneAccount>::Share(account);
    }
    if (calendar != nullptr) {
        calendar_ = RRef<ROrvaneCalendar>::Share(calendar);
    }
    if (record != nullptr) {
        // Assign copies the record; date-time and recurrence caches built earlier stay as they
        // are.
        record_.Assign(*record);
    }
    return R_OK;
}

RResult ROrvaneCalendarItem::InitFromRecord(ROrvaneDataManager* dataManager, ROrvaneAccount* account,
                                            const CalendarItemRecord& record) {
    if (account == nullptr) {
        return STG_E_PATHNOTFOUND;
    }
    // The calendar is found by the record's parent guid; a null account and an unknown calendar
    // both give STG_E_PATHNOTFOUND.
    RRef<ROrvaneCalendar> calendar = account->FindCalendarByGuid(record.parentCalendarGuid);
    if (!calendar) {
        return STG_E_PATHNOTFOUND;
    }
    return Init(dataManager, account, calendar.get(), &record);
}

RResult ROrvaneCalendarItem::SetCalendar(ROrvaneCalendar* calendar) {
    // A null calendar drops the reference but keeps the record's parent guid.
    calendar_ = RRef<ROrvaneCalendar>::Share(calendar);
    if (calendar != nullptr) {
        record_.parentCalendarGuid = calendar->GetGuid();
    }
    return R_OK;
}

RResult ROrvaneCalendarItem::SetTargetCalendar(const char* guid) {
    const char* wanted = guid != nullptr ? guid : "";
    // Asking for the current parent changes nothing, and a target set earlier stays. Any other
    // guid, with null read as empty, becomes the target and marks the item modified.
    if (std::strcmp(wanted, record_.parentCalendarGuid) != 0) {
        targetCalendarGuid_ = wanted;
        modified_ = true;
    }
    return R_OK;
}

double ROrvaneCalendarItem::GetDurationDays() {
    RIcsDateTime* start = GetDTStart();
    RIcsDateTime* end = GetDTEnd();
    if (start == nullptr || end == nullptr) {
        return 0;
    }
    // This is the difference of the day numbers. An all-day item on the 5th with no stored end
    // gets the 6th from GetDTEnd, giving 1.
    return static_cast<double>(end->dateTime.ToDayNumber() - start->dateTime.ToDayNumber());
}

bool ROrvaneCalendarItem::IsAllDay() {
    RIcsDateTime* start = GetDTStart();
    // With no start, the item is not all-day.
    return start != nullptr && start->dateOnly;
}

void ROrvaneCalendarItem::SetText(CStringA& field, const CStringA& value) {
    // modified_ is set only on a real change, compared as C strings.
    if (std::strcmp(field, value) != 0) {
        field = value;
        modified_ = true;
    }
}

void ROrvaneCalendarItem::SetETag(const char* etag) { SetText(record_.etag, etag != nullptr ? etag : ""); }
void ROrvaneCalendarItem::SetScheduleTag(const char* scheduleTag) {
    SetText(record_.scheduleTag, scheduleTag != nullptr ? scheduleTag : "");
}
// Summary, location and description are stored in escaped ICS form.
void ROrvaneCalendarItem::SetSummary(const CStringW& summary) { SetText(record_.summary, WideToIcsText(summary)); }
void ROrvaneCalendarItem::SetLocation(const CStringW& location) {
    SetText(record_.location, WideToIcsText(location));
}
void ROrvaneCalendarItem::SetDescription(const CStringW& description) {
    SetText(record_.description, WideToIcsText(description));
}
void ROrvaneCalendarItem::SetURL(const char* url) { SetText(record_.url, url != nullptr ? url : ""); }

void ROrvaneCalendarItem::SetSequence(std::int32_t sequence) {
    if (record_.sequence != sequence) {
        record_.sequence = sequence;
        modified_ = true;
    }
}

// ---- text ----

CStringA ROrvaneCalendarItem::WideToIcsText(const CStringW& text) {
    const std::u16string& in = text.Str();
    std::u16string out;
    // The reserve leaves room for about one escape per eight characters.
    out.reserve(in.size() + in.size() / 8);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        // Backslash, semicolon and comma get a backslash, a tab becomes \t, and each line break
        // becomes \n. For example, a;b followed by CRLF and c gives a\;b\nc.
        switch (c) {
            case u'\\':
                out += u"\\\\";
                break;
            case u';':
                out += u"\\;";
                break;
            case u',':
                out += u"\\,";
                break;
            case u'\t':
                out += u"\\t";
                break;
            case u'\r':
                // A CR followed by LF is consumed together with it, so a CRLF pair yields one \n,
                // not two.
                if (i + 1 < in.size() && in[i + 1] == u'\n') {
                    ++i;
                }
                out += u"\\n";
                break;
            case u'\n':
            case u'\u2028':
            case u'\u2029':
                out += u"\\n";
                break;
            default:
                out += c;
        }
    }
    return CStringW(std::move(out)).ToUtf8();
}

CStringW ROrvaneCalendarItem::IcsTextToWide(const CStringA& stored) {
    // UnescapeIcsText is given CRLF as the line break, and its UTF-8 result is then widened.
    return CStringW::FromUtf8(UnescapeIcsText(stored.Str(), "\r\n"));
}

CStringA ROrvaneCalendarItem::StoredTextToIcs(const CStringA& stored) {
    const std::string& in = stored.Str();
    // Only \t escapes are undone here; text without one is returned unchanged.
    if (in.find("\\t") == std::string::npos) {
        return stored;
    }
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A lone backslash at the very end fails the length check and is copied as it is.
        if (in[i] == '\\' && i + 1 < in.size()) {
            // A pair is taken whole, so the t of an escaped backslash (\\t) stays a t.
            if (in[i + 1] == 't') {
                out += '\t';
            } else {
                out += in[i];
                out += in[i + 1];
            }
            ++i;
            continue;
        }
        out += in[i];
    }
    return CStringA(out.c_str());
}

// ---- date-time caches ----

RIcsDateTime* ROrvaneCalendarItem::CachedValue(RRef<RIcsDateTime>& cache, const CStringA& text, const char* tzid) {
    // The value is built once from the stored text and zone, and later calls return the same
    // object until the cache is reset. When allocation fails, the result is null and the cache
    // stays empty.
    if (!cache) {
        RIcsDateTime* value = new (std::nothrow) RIcsDateTime;
        if (value == nullptr) {
            return nullptr;
        }
        value->SetFromDbText(text, tzid);
        cache = RRef<RIcsDateTime>::Adopt(value);
    }
    return cache.get();
}

RIcsDateTime* ROrvaneCalendarItem::GetDTStart() { return CachedValue(start_, record_.dtStart, record_.dtStartTZ); }

RIcsDateTime* ROrvaneCalendarItem::GetDTEnd() {
    // A cached end, even one derived below, wins over the record; otherwise a stored end is
    // parsed.
    if (end_ || !record_.dtEnd.IsEmpty()) {
        return CachedValue(end_, record_.dtEnd, record_.dtEndTZ);
    }
    // No stored end: an all-day item lasts its day, a timed one is an instant.
    RIcsDateTime* start = GetDTStart();
    if (start == nullptr) {
        return nullptr;
    }
    // A date-only start on the 5th gives an end on the 6th, and a timed start at 10:00 gives an
    // end at 10:00. A failed clone leaves end_ empty and returns null.
    end_ = RRef<RIcsDateTime>::Adopt(RIcsDateTime::Clone(*start));
    if (end_ && end_->dateOnly) {
        end_->dateTime.NextDay();
    }
    return end_.get();
}

// Stamp, created and last-modified are always read in the "Z" zone.
RIcsDateTime* ROrvaneCalendarItem::GetDTStamp() { return CachedValue(stamp_, record_.dtStamp, "Z"); }
RIcsDateTime* ROrvaneCalendarItem::GetDTCreated() { return CachedValue(created_, record_.dtCreated, "Z"); }
RIcsDateTime* ROrvaneCalendarItem::GetDTLastModified() {
    return CachedValue(lastModified_, record_.dtLastModified, "Z");
}

void ROrvaneCalendarItem::SetStoredDate(RRef<RIcsDateTime>& cache, const RIcsDateTime& value, CStringA& dbText,
                                        CStringA& tzText, CStringA& olsonText) {
    // Every stored date change counts as a schedule change as well as a modification.
    modified_ = true;
    scheduleChanged_ = true;
    // The cache must exist; SetDTStart and SetDTEnd call this only after their getter returned
    // non-null.
    cache->dateTime = value.dateTime;
    cache->dateOnly = value.dateOnly;
    // A floating value is stored with no zone.
    cache->SetTzid(value.floating ? "" : value.tzid);
    cache->ClearTextCaches();
    dbText = cache->GetDbText();
    tzText = cache->tzid;
    // The Olson id is filled only when the zone key maps to one; otherwise it stays empty.
    olsonText = "";
    if (cache->tzid[0] != '\0') {
        CStringW olson;
        if (MapZoneKeyToOlsonId(CStringW::FromUtf8(cache->tzid), olson) == R_OK) {
            olsonText = olson.ToUtf8();
        }
    }
    // whiteRabbitTimeZone is emptied on every date change.
    record_.whiteRabbitTimeZone = "";
}

void ROrvaneCalendarItem::SetDTStart(const RIcsDateTime* value) {
    if (value == nullptr) {
        return;
    }
    // The duration is taken before the start moves, so that the end can keep it.
    const double duration = GetDurationDays();
    RIcsDateTime* start = GetDTStart();
    if (start == nullptr || RIcsDateTime::Compare(*value, *start) == 0) {
        return;
    }
    SetStoredDate(start_, *value, record_.dtStart, record_.dtStartTZ, record_.dtStartOlsonTZ);
    RIcsDateTime* end = GetDTEnd();
    // The end moves only when the new start passes it. A 2-day item on the 5th to the 7th moved to
    // start on the 8th ends on the 10th, while a new start on the 6th keeps the end on the 7th.
    if (end != nullptr && RIcsDateTime::Compare(*start_, *end) > 0) {
        RRef<RIcsDateTime> moved = RRef<RIcsDateTime>::Adopt(RIcsDateTime::Clone(*start_));
        if (moved) {
            moved->dateTime.AddDays(duration);
            SetDTEnd(moved.get());
        }
    }
}

void ROrvaneCalendarItem::SetDTEnd(const RIcsDateTime* value) {
    if (value == nullptr) {
        return;
    }
    RIcsDateTime* end = GetDTEnd();
    // No end, or an equal value: nothing is written.
    if (end == nullptr || RIcsDateTime::Compare(*value, *end) == 0) {
        return;
    }
    SetStoredDate(end_, *value, record_.dtEnd, record_.dtEndTZ, record_.dtEndOlsonTZ);
}

// ---- rule ----

void ROrvaneCalendarItem::SetRRule(const char* rrule) {
    // For an exception the call is ignored.
    if (IsException()) {
        return;
    }
    const CStringA value(rrule != nullptr ? rrule : "");
    if (!(value == record_.rrule)) {
        // The parsed rule is what an upload writes: it follows the new text.
        recurrence_.reset();
        scheduleChanged_ = true;
    }
    // modified_ is set only when the text changes.
    SetText(record_.rrule, value);
}

RIcsRecurrence* ROrvaneCalendarItem::GetRecurrence() {
    if (!IsRecurring()) {
        return nullptr;
    }
    if (!recurrence_) {
        RIcsRecurrence* rule = new (std::nothrow) RIcsRecurrence;
        if (rule == nullptr) {
            return nullptr;
        }
        // The parse and exdate results are not checked. The object is cached either way and
        // rebuilt only after SetRRule resets it.
        recurrence_ = RRef<RIcsRecurrence>::Adopt(rule);
        (void)rule->Parse(record_.rrule);
        if (!record_.exDates.IsEmpty()) {
            (void)rule->SetExDatesFromLines(record_.exDates);
        }
    }
    return recurrence_.get();
}

ROrvaneCalendarItem* ROrvaneCalendarItem::GetMasterItem() {
    if (!IsException() || !dataManager_) {
        return nullptr;
    }
    // The master is the row without a recurrence identifier; a look-up by guid alone could
    // meet one of the exceptions first.
    std::vector<CalendarItemRecord> rows;
    // These are the series rows by guid, calendar and account. The first row must have no
    // recurrence id; otherwise the result is null.
    if (ReadSeriesRows(dataManager_.get(), record_.guid, record_.parentCalendarGuid, record_.parentAccountGuid,
                       rows) != R_OK ||
        rows.empty() || !rows.front().recurrenceID.IsEmpty()) {
        return nullptr;
    }
    auto* master = new (std::nothrow) ROrvaneCalendarItem;
    if (master == nullptr) {
        return nullptr;
    }
    // The new master shares this item's store, account and calendar.
    master->Init(dataManager_.get(), account_.get(), calendar_.get(), &rows.front());
    return master;
}

// ---- occurrence state ----

RIcsDateTime* ROrvaneCalendarItem::GetOccurrenceStart() {
    if (!occurrenceStart_) {
        // On first request the occurrence start is made from DTSTART.
        SetOccurrenceStart(nullptr);
    }
    return occurrenceStart_.get();
}

RIcsDateTime* ROrvaneCalendarItem::SetOccurrenceStart(const RDateTime* value) {
    // It is made once as a clone of DTSTART, with zone and date-only flag. A given value then
    // replaces only its date-time.
    if (!occurrenceStart_) {
        RIcsDateTime* start = GetDTStart();
        if (start == nullptr) {
            return nullptr;
        }
        occurrenceStart_ = RRef<RIcsDateTime>::Adopt(RIcsDateTime::Clone(*start));
        if (!occurrenceStart_) {
            return nullptr;
        }
    }
    // A null value leaves the start as cloned or as last set.
    if (value != nullptr) {
        occurrenceStart_->dateTime = *value;
        occurrenceStart_->ClearTextCaches();
    }
    return occurrenceStart_.get();
}

RIcsDateTime* ROrvaneCalendarItem::GetOccurrenceEnd() {
    // The end is derived once from the occurrence start plus the item's duration: a start on the
    // 12th for a 2-day item ends on the 14th. Later start changes do not move it.
    if (!occurrenceEnd_) {
        RIcsDateTime* start = GetOccurrenceStart();
        if (start == nullptr) {
            return nullptr;
        }
        const double duration = GetDurationDays();
        occurrenceEnd_ = RRef<RIcsDateTime>::Adopt(RIcsDateTime::Clone(*start));
        if (occurrenceEnd_) {
            occurrenceEnd_->dateTime.AddDays(duration);
        }
    }
    return occurrenceEnd_.get();
}

RIcsDateTime* ROrvaneCalendarItem::SetOccurrenceEnd(const RDateTime* value) {
    // The end is built first when needed, and a null value only returns it.
    RIcsDateTime* end = GetOccurrenceEnd();
    if (end != nullptr && value != nullptr) {
        end->dateTime = *value;
        end->ClearTextCaches();
    }
    return end;
}

void ROrvaneCalendarItem::SetOccurrenceSortKey(const std::uint8_t key[16]) {
    if (key != nullptr) {
        // As many bytes are copied as the field holds; a null key keeps the old one.
        std::memcpy(occurrenceSortKey_, key, sizeof occurrenceSortKey_);
    }
}

// ---- attendees ----

void ROrvaneCalendarItem::ParseAttendees() {
    RUtf8Text text(record_.attendees);
    CStringW line;
    // There is one attendee per stored line, and the loop ends at the first empty line.
    for (text.FirstLine(line); !line.IsEmpty(); text.ReadLine(line)) {
        RIcsAttendee* attendee = new (std::nothrow) RIcsAttendee;
        if (attendee == nullptr) {
            return;
        }
        auto held = RRef<RIcsAttendee>::Adopt(attendee);
        // The stored line is "ATTENDEE" + parameters and address; the value follows the name.
        std::string value = line.ToUtf8().Str();
        // The name and one following ';' or ':' are cut, so "ATTENDEE;PARTSTAT=..." becomes
        // "PARTSTAT=...".
        if (value.rfind("ATTENDEE", 0) == 0) {
            value.erase(0, 8);
            if (!value.empty() && (value[0] == ';' || value[0] == ':')) {
                value.erase(0, 1);
            }
        }
        // A line that fails to parse is skipped, and the rest are still read.
        if (held->Parse(value.c_str()) != R_OK) {
            continue;
        }
        // Sorted by CN; an equal name goes after those already listed.
        auto place = std::upper_bound(attendees_.begin(), attendees_.end(), held,
                                      [](const RRef<RIcsAttendee>& a, const RRef<RIcsAttendee>& b) {
                                          return CompareAttendeesByName(a.get(), b.get()) < 0;
                                      });
        attendees_.insert(place, std::move(held));
    }
}

int ROrvaneCalendarItem::GetAttendeeCount() {
    if (record_.attendees.IsEmpty()) {
        return 0;
    }
    // Attendees are parsed lazily on the first count, and text of 2 characters or fewer is never
    // parsed. If every line failed, the list stays empty and parsing runs again on the next call.
    if (record_.attendees.GetLength() > 2 && attendees_.empty()) {
        ParseAttendees();
    }
    return static_cast<int>(attendees_.size());
}

RIcsAttendee* ROrvaneCalendarItem::GetAttendeeAt(int index) {
    // The check against the count also triggers parsing.
    if (index < 0 || index >= GetAttendeeCount()) {
        return nullptr;
    }
    return attendees_[static_cast<std::size_t>(index)].get();
}

// ---- hit rectangle ----

void ROrvaneCalendarItem::SetHitRect(const RItemRect& rect) {
    // An all-day bar drawn in pieces along one row grows to the right.
    if (IsAllDay() && rect.top == hitRect_.top && rect.right > hitRect_.right) {
        // A piece with the same top that reaches further right only widens the rectangle: pieces
        // ending at 100 and then 200 give a right edge of 200.
        hitRect_.right = rect.right;
        return;
    }
    // Any other rectangle, including a same-row piece that does not reach further right, replaces
    // the whole rectangle.
    hitRect_ = rect;
}
