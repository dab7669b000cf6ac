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

// Written fields as numbers that are equal exactly when the fields' texts are: only fields that
// fit their digits (year 0-9999, the others 0-99) have a text of fixed width.
bool FitsDigits(const RDateTime& d) {
    return d.year >= 0 && d.year <= 9999 && d.month <= 99 && d.day <= 99 && d.hour <= 99 && d.minute <= 99 &&
           d.second >= 0 && d.second <= 99;
}

std::uint64_t PackDay(const RDateTime& d) {
    return static_cast<std::uint64_t>(d.year) << 14 | std::uint64_t{d.month} << 7 | d.day;
}

std::uint64_t PackWritten(const RDateTime& d) {
    return PackDay(d) << 21 | std::uint64_t{d.hour} << 14 | std::uint64_t{d.minute} << 7 |
           static_cast<std::uint64_t>(d.second);
}

// Reads a run of digits; false when one is not a digit.
bool ReadDigits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// The day (YYYYMMDD) and, when the text goes on with THHMMSS, the date-time at the start of a value.
bool ReadWritten(std::string_view item, RDateTime& written, bool& hasTime) {
    int year = 0, month = 0, day = 0;
    if (item.size() < 8 || !ReadDigits(item, 0, 4, year) || !ReadDigits(item, 4, 2, month) ||
        !ReadDigits(item, 6, 2, day)) {
        return false;
    }
    written = RDateTime{year, static_cast<std::uint16_t>(month), static_cast<std::uint16_t>(day), 0, 0, 0, 0};
    int hour = 0, minute = 0, second = 0;
    hasTime = item.size() >= 15 && item[8] == 'T' && ReadDigits(item, 9, 2, hour) && ReadDigits(item, 11, 2, minute) &&
              ReadDigits(item, 13, 2, second);
    written.hour = static_cast<std::uint16_t>(hour);
    written.minute = static_cast<std::uint16_t>(minute);
    written.second = static_cast<std::int16_t>(second);
    return true;
}

}  // namespace

void ExDateIndex::Reset() {
    raw_.clear();
    times_.clear();
    dates_.clear();
    zoned_.clear();
    zone_ = std::string_view();
    manyZones_ = false;
    sorted_ = true;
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
        // Only digits can name an occurrence, whose texts are all digits. The fields are kept as
        // written, unchecked: a value names exactly the occurrences whose text it repeats.
        RDateTime named;
        bool hasTime = false;
        if (ReadWritten(item, named, hasTime)) {
            dates_.push_back(PackDay(named));
            if (hasTime) {
                times_.push_back(PackWritten(named));
            }
            sorted_ = false;
        }
    }
}

void ExDateIndex::SortWritten() const {
    if (sorted_) {
        return;
    }
    for (std::vector<std::uint64_t>* values : {&times_, &dates_}) {
        std::sort(values->begin(), values->end());
        values->erase(std::unique(values->begin(), values->end()), values->end());
    }
    sorted_ = true;
}

bool ExDateIndex::Names(const RDateTime& value, bool dateOnly) const {
    if (!FitsDigits(value)) {
        return false;  // its text has other widths than any value's digits
    }
    SortWritten();
    // Most occurrences lie outside the days the values name at all.
    const std::uint64_t day = PackDay(value);
    if (dates_.empty() || day < dates_.front() || day > dates_.back()) {
        return false;
    }
    return dateOnly ? std::binary_search(dates_.begin(), dates_.end(), day)
                    : std::binary_search(times_.begin(), times_.end(), PackWritten(value));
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
