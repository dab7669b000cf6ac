#pragma once
// The EXDATE values of a rule, indexed for logarithmic tests: the raw values (so that adding
// one stays unique without a walk of the list), the date-times and dates they name as written
// (packed into numbers, sorted on first use), and the instants named by those written in UTC or
// with a zone. A rule is built and tested once per series in every month drawn, so the index
// holds no text copies and allocates per list, not per value.
// One thread only, like the rule that holds it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/datetime/RDateTime.h"

#include "foundation/memory/RList.h"

class ExDateIndex {
public:
    // Brings the index up to date with the list: values appended since the last call are
    // indexed; a list that lost values is indexed again from its head.
    void Sync(const RList& values);
    // Forgets everything; needed before the list's nodes are freed.
    void Reset();
    bool HasRaw(std::string_view raw) const { return raw_.count(raw) != 0; }
    // Whether some value names the date-time as written (YYYYMMDDTHHMMSS), or for a date, its day
    // (YYYYMMDD); a date is also named by any value that names a time on that day.
    bool Names(const RDateTime& value, bool dateOnly) const;
    // Whether a value is written in UTC or in a zone other than `tzid`: only then can an
    // occurrence of that zone be named by its instant without being named by its text.
    bool MayNameInstantOf(const char* tzid) const {
        return !zoned_.empty() &&
               (manyZones_ || std::strncmp(tzid, zone_.data(), zone_.size()) != 0 || tzid[zone_.size()] != '\0');
    }
    // Whether a wall-clock time lies within two days of the day a value written in UTC or with a
    // zone gives: only such a time needs its own instant worked out.
    bool MayNameInstantNear(const RDateTime& wallClock) const { return !zoned_.empty() && NearAnInstant(wallClock); }
    // Whether a value written in UTC or with a zone names this UTC date-time.
    bool NamesInstant(const RDateTime& utc) const;

private:
    // A date-time written in UTC ("Z") or with a TZID: its zone (a view into the value) and fields.
    struct ZonedValue {
        std::string_view zone;
        RDateTime written;
    };
    void Add(const char* raw);
    bool NearAnInstant(const RDateTime& wallClock) const;
    // The instants of the zoned values, made on first use after a value was added.
    void BuildInstants() const;

    // Views into the list's values, which stay until Reset.
    std::unordered_set<std::string_view> raw_;
    // Packed date-times and days, sorted and without repeats while sorted_ holds.
    mutable std::vector<std::uint64_t> times_;
    mutable std::vector<std::uint64_t> dates_;
    mutable bool sorted_ = true;
    void SortWritten() const;
    std::vector<ZonedValue> zoned_;
    // The zone of the zoned values ("Z" for UTC) while they share one; manyZones_ once they do not.
    std::string_view zone_;
    bool manyZones_ = false;
    // Made on first use: the packed UTC date-times of the zoned values, and their written days
    // (day numbers, sorted).
    mutable std::unordered_set<std::uint64_t> instants_;
    mutable std::vector<std::int64_t> days_;
    mutable bool instantsBuilt_ = false;
    const RListNode* last_ = nullptr;  // the last node indexed
    int indexed_ = 0;
};
