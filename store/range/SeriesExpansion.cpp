#include "store/range/SeriesExpansion.h"

#include <cctype>
#include <cstring>

#include "foundation/memory/RRef.h"
#include "ical/recurrence/RIcsRecurrence.h"
#include "ical/value/RIcsDateTime.h"
#include "store/range/SeriesSeed.h"
#include "store/sqlite/CppSQLite3Table.h"

namespace {

bool InRange(const RDateTime& value, const RDateTime& from, const RDateTime& to) {
    return CompareDateTime(value, from) >= 0 && CompareDateTime(value, to) <= 0;
}

bool EightDigitsAt(std::string_view text, std::size_t at) {
    if (at + 8 > text.size()) {
        return false;
    }
    for (std::size_t j = at; j < at + 8; ++j) {
        if (std::isdigit(static_cast<unsigned char>(text[j])) == 0) {
            return false;
        }
    }
    return true;
}

RDateTime DayFromDigits(const std::string& digits) {
    RDateTime day = RDateTime();
    day.year = std::stoi(digits.substr(0, 4));
    day.month = static_cast<std::uint16_t>(std::stoi(digits.substr(4, 2)));
    day.day = static_cast<std::uint16_t>(std::stoi(digits.substr(6, 2)));
    return day;
}

// The days that the exceptions shown within [from, to] can come from: the smallest and the
// largest run of eight digits in their identifiers, read as YYYYMMDD. An occurrence before the
// first shows outside the range, with or without its exception, so it need not be visited; the
// occurrences up to the last must be, as one of them is shown in the range.
bool ExceptionOriginDays(const std::vector<ExceptionRowIndex::Entry>& entries, const RDateTime& from,
                         const RDateTime& to, RDateTime& earliest, RDateTime& latest) {
    std::string smallest;
    std::string largest;
    for (const auto& entry : entries) {
        RDateTime shown;
        shown.Parse(entry.dtStart.c_str());
        if (!InRange(shown, from, to)) {
            continue;
        }
        const std::string& text = entry.recurrenceID;
        for (std::size_t i = 0; i + 8 <= text.size(); ++i) {
            if (!EightDigitsAt(text, i)) {
                continue;
            }
            if (smallest.empty() || text.compare(i, 8, smallest) < 0) {
                smallest = text.substr(i, 8);
            }
            if (largest.empty() || text.compare(i, 8, largest) > 0) {
                largest = text.substr(i, 8);
            }
        }
    }
    if (smallest.empty()) {
        return false;
    }
    earliest = DayFromDigits(smallest);
    latest = DayFromDigits(largest);
    return true;
}

// Where the occurrence shows: the start of the first exception row that names it, else itself.
RDateTime Shown(const RIcsDateTime& occurrence, const std::vector<ExceptionRowIndex::Entry>* entries) {
    if (entries != nullptr) {
        const char* compact = occurrence.GetCompactText();
        for (const auto& entry : *entries) {
            if (std::strstr(entry.recurrenceID.c_str(), compact) != nullptr) {
                RDateTime start;
                start.Parse(entry.dtStart.c_str());
                return start;
            }
        }
    }
    return occurrence.dateTime;
}

}  // namespace

std::string RecurrenceDayOf(std::string_view recurrenceID) {
    const std::size_t colon = recurrenceID.rfind(':');
    if (colon != std::string_view::npos && EightDigitsAt(recurrenceID, colon + 1)) {
        return std::string(recurrenceID.substr(colon + 1, 8));
    }
    for (std::size_t i = 0; i + 8 <= recurrenceID.size(); ++i) {
        if (EightDigitsAt(recurrenceID, i)) {
            return std::string(recurrenceID.substr(i, 8));
        }
    }
    return std::string();
}

std::string ExceptionRowIndex::Key(const char* guid, const char* accountGuid, const char* calendarGuid) {
    std::string key = guid != nullptr ? guid : "";
    key += '\x1f';
    key += accountGuid != nullptr ? accountGuid : "";
    key += '\x1f';
    key += calendarGuid != nullptr ? calendarGuid : "";
    return key;
}

void ExceptionRowIndex::Build(CppSQLite3Table& rows, const char* onlyGuid) {
    bySeries.clear();
    for (int row = 0; row < rows.numRows(); ++row) {
        rows.setRow(row);
        const char* recurrenceID = rows.getStringField("recurrenceID");
        const char* guid = rows.getStringField("guid");
        if (*recurrenceID == '\0' || (onlyGuid != nullptr && std::strcmp(guid, onlyGuid) != 0)) {
            continue;
        }
        bySeries[Key(guid, rows.getStringField("parentAccountGuid"), rows.getStringField("parentCalendarGuid"))]
            .push_back(Entry{row, recurrenceID, rows.getStringField("dtStart")});
    }
}

const std::vector<ExceptionRowIndex::Entry>* ExceptionRowIndex::Find(const CalendarItemRecord& master) const {
    const auto found = bySeries.find(Key(master.guid, master.parentAccountGuid, master.parentCalendarGuid));
    return found != bySeries.end() ? &found->second : nullptr;
}

bool SeriesOccursInRange(const CalendarItemRecord& master, const RDateTime& from, const RDateTime& to,
                         const ExceptionRowIndex& exceptions) {
    return SeriesOccursInRange(master, from, to, exceptions.Find(master));
}

bool SeriesOccursInRange(const CalendarItemRecord& master, const RDateTime& from, const RDateTime& to,
                         const std::vector<ExceptionRowIndex::Entry>* entries) {
    const auto rule = MakeRef<RIcsRecurrence>();
    // A rule that does not parse has no occurrences to step; its first one is still tested.
    static_cast<void>(rule->Parse(master.rrule));
    if (!master.exDates.IsEmpty()) {
        static_cast<void>(rule->SetExDatesFromLines(master.exDates));  // an unreadable line excludes nothing
    }
    const auto lowerBound = MakeRef<RIcsDateTime>();
    lowerBound->dateTime.year = from.year;
    lowerBound->dateTime.month = from.month;
    lowerBound->dateTime.day = from.day;

    auto current = MakeRef<RIcsDateTime>();
    current->dateTime.Parse(master.dtStart);
    current->dateOnly = master.dtStart.GetLength() < 11;
    // The occurrences carry the series' zone, so that a UTC end of the rule is compared as an instant.
    if (!current->dateOnly) {
        current->SetTzid(master.dtStartTZ.GetString());
    }

    // The start is an occurrence like the others: an excluded date removes it too.
    bool found = InRange(Shown(*current, entries), from, to) && !rule->IsExcluded(current.get());
    // Occurrences up to the last one whose exception moved into the range (a day on, as an
    // identifier in UTC may name the day before the occurrence's own) are visited.
    RDateTime last = to;
    RDateTime earliest;
    RDateTime latest;
    const bool movedIn = !found && entries != nullptr && ExceptionOriginDays(*entries, from, to, earliest, latest);
    if (movedIn) {
        latest.NextDay();
        if (CompareDateTime(latest, last) > 0) {
            last = latest;
        }
    }
    if (!found) {
        // Occurrences before the range (and before any exception moved into it) need not be visited.
        RDateTime bound = from;
        if (movedIn && CompareDateTime(earliest, bound) < 0) {
            bound = earliest;
        }
        SeriesSeed seed;
        if (FindSeriesSeed(*rule, current->dateTime, bound, seed)) {
            current->dateTime = seed.dateTime;
            current->ClearTextCaches();
            rule->generatedCount = seed.generatedCount;
        }
    }
    while (!found) {
        // The stepper hands over a new value with its first reference.
        auto next = RRef<RIcsDateTime>::Adopt(rule->GetNextOccurrence(current.get(), lowerBound.get()));
        if (!next || CompareDateTime(next->dateTime, current->dateTime) <= 0) {
            break;
        }
        current = std::move(next);
        // Stepping goes on from the regular occurrence, wherever its exception moved it.
        const RDateTime shown = Shown(*current, entries);
        if (InRange(shown, from, to)) {
            found = true;
        } else if (CompareDateTime(current->dateTime, last) > 0 && CompareDateTime(shown, to) > 0) {
            break;
        }
    }
    return found;
}
