#include "ical/recurrence/ExDateIndex.h"

#include <algorithm>
#include <cctype>

#include "platform/timezone/CivilTime.h"

#include "ical/timezone/ZoneConversions.h"
#include "ical/value/IcsValueParsers.h"
#include "ical/value/RIcsDateTime.h"

namespace {

// The TZID parameter among a value's parameters ("VALUE=DATE-TIME;TZID=\"(UTC+01:00) Paris\""),
// without its quotes; empty when there is none.
std::string_view TzidParameter(std::string_view parameters) {
    for (std::size_t at = 0; at + 5 <= parameters.size(); ++at) {
        const bool starts = at == 0 || parameters[at - 1] == ';';
        if (!starts || parameters.compare(at, 5, "TZID=") != 0) {
            continue;
        }
        std::string_view value = parameters.substr(at + 5);
        if (!value.empty() && value.front() == '"') {
            value.remove_prefix(1);
            return value.substr(0, value.find('"'));
        }
        return value.substr(0, value.find(';'));
    }
    return {};
}

// The UTC date-time of a date-time written in a zone; false when the zone or time is unknown.
bool UtcOf(std::string_view zone, const RDateTime& written, RDateTime& out) {
    RIcsDateTime value;
    value.dateTime = written;
    value.SetTzid(std::string(zone).c_str());
    SYSTEMTIME utc{};
    if (ItemTimeToUtc(&utc, &value) != R_OK || utc.wYear == 0) {
        return false;
    }
    out.FromSystemTime(&utc);
    return true;
}

std::int64_t DayNumber(const RDateTime& date) {
    return platform::civil::DaysFromCivil(date.year, date.month, date.day);
}

std::uint64_t PackInstant(const RDateTime& date) {
    const std::uint64_t day = static_cast<std::uint64_t>(static_cast<std::uint32_t>(date.year)) << 9 |
                              static_cast<std::uint64_t>(date.month & 0xF) << 5 | (date.day & 0x1F);
    return day << 17 | static_cast<std::uint64_t>(date.hour & 0x1F) << 12 |
           static_cast<std::uint64_t>(date.minute & 0x3F) << 6 | static_cast<std::uint64_t>(date.second & 0x3F);
}

}  // namespace

void ExDateIndex::Reset() {
    raw_.clear();
    times_.clear();
    dates_.clear();
    zoned_.clear();
    zone_ = std::string_view();
    manyZones_ = false;
    instants_.clear();
    days_.clear();
    instantsBuilt_ = false;
    last_ = nullptr;
    indexed_ = 0;
}

void ExDateIndex::Sync(const RList& values) {
    if (values.count < indexed_) {
        Reset();
    }
    const RListNode* node = last_ != nullptr ? last_->next : values.head;
    for (; node != nullptr; node = node->next) {
        Add(static_cast<const char*>(node->payload));
        last_ = node;
        ++indexed_;
    }
}

void ExDateIndex::Add(const char* raw) {
    if (raw == nullptr) {
        return;
    }
    const std::string_view text(raw);
    raw_.emplace(text);
    // Parameters end at the last ':' (TZID="(UTC+01:00) Paris":...); the value is a list.
    const std::size_t colon = text.rfind(':');
    std::string_view list = colon == std::string_view::npos ? text : text.substr(colon + 1);
    const std::string_view zone =
        colon == std::string_view::npos ? std::string_view() : TzidParameter(text.substr(0, colon));
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front()))) {
            item.remove_prefix(1);
        }
        const bool utc = !item.empty() && item.find('Z') != std::string_view::npos;
        while (!item.empty() && (std::isspace(static_cast<unsigned char>(item.back())) || item.back() == 'Z')) {
            item.remove_suffix(1);
        }
        RDateTime written;
        if (item.size() >= 15 && (utc || !zone.empty()) && ReadIcsDateTimeText(item.substr(0, 15), &written)) {
            // The views stay valid: they point into the value, which the list keeps until Reset.
            zoned_.push_back(ZonedValue{utc ? std::string_view("Z") : zone, written});
            if (zoned_.size() == 1) {
                zone_ = zoned_.back().zone;
            } else if (zoned_.back().zone != zone_) {
                manyZones_ = true;
            }
            instantsBuilt_ = false;
        }
        if (item.size() >= 8) {
            dates_.emplace(item.substr(0, 8));
        }
        if (item.size() >= 15) {
            times_.emplace(item.substr(0, 15));
        }
    }
}

bool ExDateIndex::Names(std::string_view compact, bool dateOnly) const {
    return dateOnly ? dates_.count(std::string(compact)) != 0 : times_.count(std::string(compact)) != 0;
}

void ExDateIndex::BuildInstants() const {
    if (instantsBuilt_) {
        return;
    }
    instants_.clear();
    days_.clear();
    RDateTime utc;
    for (const ZonedValue& value : zoned_) {
        days_.push_back(DayNumber(value.written));
        if (UtcOf(value.zone, value.written, utc)) {
            instants_.insert(PackInstant(utc));
        }
    }
    std::sort(days_.begin(), days_.end());
    instantsBuilt_ = true;
}

bool ExDateIndex::NearAnInstant(const RDateTime& wallClock) const {
    BuildInstants();
    // Offsets stay within a day: the instant's day in any zone lies within two days of the one written.
    const std::int64_t day = DayNumber(wallClock);
    const auto near = std::lower_bound(days_.begin(), days_.end(), day - 2);
    return near != days_.end() && *near <= day + 2;
}

bool ExDateIndex::NamesInstant(const RDateTime& utc) const {
    BuildInstants();
    return instants_.count(PackInstant(utc)) != 0;
}
