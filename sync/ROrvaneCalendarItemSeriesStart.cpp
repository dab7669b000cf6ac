// Moving a series' start together with what names its occurrences: the excluded dates and the
// identifiers of its changed occurrences follow the start by the same wall-clock change in the
// series' zone, so each still names the occurrence it named before.
#include "sync/ROrvaneCalendarItem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "ical/timezone/ZoneConversions.h"
#include "sync/IcsResourceText.h"

namespace {

// How the values of a series move: by `seconds` of wall-clock time in `zone` (its start's TZID:
// empty for floating time, "Z" for UTC).
struct SeriesShift {
    CStringW zone;
    std::int64_t seconds = 0;
};

constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t WallSeconds(const SYSTEMTIME& t) {
    using namespace std::chrono;
    const sys_days day{year{t.wYear} / month{t.wMonth} / std::chrono::day{t.wDay}};
    return day.time_since_epoch().count() * kSecondsPerDay + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

SYSTEMTIME FromWallSeconds(std::int64_t value) {
    using namespace std::chrono;
    std::int64_t dayNumber = value / kSecondsPerDay;
    std::int64_t rest = value % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --dayNumber;
    }
    const year_month_day date{sys_days{std::chrono::days{dayNumber}}};
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(static_cast<int>(date.year()));
    t.wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
    t.wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
    t.wHour = static_cast<WORD>(rest / 3600);
    t.wMinute = static_cast<WORD>(rest / 60 % 60);
    t.wSecond = static_cast<WORD>(rest % 60);
    return t;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The digits of one date or date-time value ("YYYYMMDD", "YYYYMMDDTHHMMSS", "...Z") read in
// `valueZone`, moved by the shift; unchanged when they are not such a value or the move cannot
// be made exactly.
std::string ShiftedDigits(const std::string& digits, const CStringW& valueZone, const SeriesShift& shift) {
    const bool utc = !digits.empty() && digits.back() == 'Z';
    const std::string_view body(digits.data(), digits.size() - (utc ? 1 : 0));
    const bool dateOnly = body.size() == 8 && AllDigits(body);
    if (!dateOnly && !(body.size() == 15 && body[8] == 'T' && AllDigits(body.substr(0, 8)) && AllDigits(body.substr(9)))) {
        return digits;
    }
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(std::stoi(std::string(body.substr(0, 4))));
    t.wMonth = static_cast<WORD>(std::stoi(std::string(body.substr(4, 2))));
    t.wDay = static_cast<WORD>(std::stoi(std::string(body.substr(6, 2))));
    char text[64];
    if (dateOnly) {
        // A date moves by whole days only.
        if (shift.seconds % kSecondsPerDay != 0) return digits;
        t = FromWallSeconds(WallSeconds(t) + shift.seconds);
        std::snprintf(text, sizeof text, "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
        return text;
    }
    t.wHour = static_cast<WORD>(std::stoi(std::string(body.substr(9, 2))));
    t.wMinute = static_cast<WORD>(std::stoi(std::string(body.substr(11, 2))));
    t.wSecond = static_cast<WORD>(std::stoi(std::string(body.substr(13, 2))));
    // A value written in another zone (UTC, mostly) moves as the series' wall clock does.
    const CStringW from = utc ? CStringW(u"Z") : valueZone;
    const bool convert = !from.IsEmpty() && !shift.zone.IsEmpty() && from != shift.zone;
    if (convert && ConvertSystemTimeBetweenZones(from, shift.zone, &t) != R_OK) return digits;
    t = FromWallSeconds(WallSeconds(t) + shift.seconds);
    if (convert && ConvertSystemTimeBetweenZones(shift.zone, from, &t) != R_OK) return digits;
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d%s", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, utc ? "Z" : "");
    return text;
}

// Where the parameters of a property's text end: its first ':' outside quotes, or npos.
std::size_t ValueColon(std::string_view text) {
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ':' && !quoted) return i;
    }
    return std::string_view::npos;
}

// The TZID parameter's value among `parameters` (without quotes); empty without one.
CStringW TzidParameter(std::string_view parameters) {
    std::size_t at = 0;
    while (at < parameters.size()) {
        std::size_t end = at;
        bool quoted = false;
        while (end < parameters.size() && (quoted || parameters[end] != ';')) {
            if (parameters[end] == '"') quoted = !quoted;
            ++end;
        }
        std::string_view parameter = parameters.substr(at, end - at);
        if (parameter.size() > 5 && CStringA(std::string(parameter.substr(0, 5)).c_str()).CompareNoCase("TZID=") == 0) {
            std::string_view value = parameter.substr(5);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            return CStringW::FromUtf8(value);
        }
        at = end + 1;
    }
    return CStringW();
}

// "[parameters:]value[,value...]", the text after an EXDATE's or a RECURRENCE-ID's name and
// delimiter, with every value moved.
std::string ShiftedValueText(std::string_view text, const SeriesShift& shift) {
    const std::size_t colon = ValueColon(text);
    const std::string_view parameters = colon == std::string_view::npos ? std::string_view() : text.substr(0, colon);
    const std::string_view values = colon == std::string_view::npos ? text : text.substr(colon + 1);
    const CStringW zone = TzidParameter(parameters);
    std::string result = colon == std::string_view::npos ? std::string() : std::string(text.substr(0, colon + 1));
    std::size_t at = 0;
    while (at <= values.size()) {
        const std::size_t comma = std::min(values.find(',', at), values.size());
        if (at > 0) result += ',';
        result += ShiftedDigits(std::string(values.substr(at, comma - at)), zone, shift);
        at = comma + 1;
    }
    return result;
}

// `text` with each line handed to `change` without its line ending, which is put back after it.
template <typename Change>
std::string WithEachLineChanged(const std::string& text, Change&& change) {
    std::string result;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        std::string ending;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            ending.insert(ending.begin(), line.back());
            line.pop_back();
        }
        change(line);
        result += line + ending;
        at = end;
    }
    return result;
}

// Stored EXDATE lines ("EXDATE;TZID=...:v,v\r\n") with every value moved.
CStringA ShiftedExDateLines(const CStringA& lines, const SeriesShift& shift) {
    return CStringA(WithEachLineChanged(lines.GetString(), [&shift](std::string& line) {
                        const std::size_t name = line.find_first_of(";:");
                        if (name != std::string::npos) {
                            line = line.substr(0, name + 1) +
                                   ShiftedValueText(std::string_view(line).substr(name + 1), shift);
                        }
                    }).c_str());
}

// `text` with each RECURRENCE-ID line that names `from` naming `to` instead (by their digits).
std::string WithRecurrenceIdRenamed(const std::string& text, const std::string& from, const std::string& to) {
    return WithEachLineChanged(text, [&](std::string& line) {
        const bool named = line.size() > 14 &&
                           CStringA(line.substr(0, 13).c_str()).CompareNoCase("RECURRENCE-ID") == 0 &&
                           (line[13] == ';' || line[13] == ':');
        if (!named) return;
        const std::size_t digits = line.rfind(from);
        if (RecurrenceIdDigits(line.substr(14)) == from && digits != std::string::npos) {
            line.replace(digits, from.size(), to);
        }
    });
}

// The wall-clock change from `before` to `after`, read in the zone of `before`.
SeriesShift ShiftBetween(const RIcsDateTime& before, const RIcsDateTime& after) {
    SeriesShift shift;
    shift.zone = before.floating ? CStringW() : CStringW::FromUtf8(before.tzid);
    SYSTEMTIME moved = ItemLocalTime(after);
    const CStringW afterZone = after.floating ? CStringW() : CStringW::FromUtf8(after.tzid);
    if (!afterZone.IsEmpty() && !shift.zone.IsEmpty() && afterZone != shift.zone) {
        (void)ConvertSystemTimeBetweenZones(afterZone, shift.zone, &moved);
    }
    shift.seconds = WallSeconds(moved) - WallSeconds(ItemLocalTime(before));
    return shift;
}

}  // namespace

void ROrvaneCalendarItem::MoveSeriesStart(const RIcsDateTime& value) {
    RIcsDateTime* start = GetDTStart();
    std::optional<SeriesShift> shift;
    if (start != nullptr && IsRecurring() && !IsException()) shift = ShiftBetween(*start, value);
    SetDTStart(&value);
    if (!shift || shift->seconds == 0) return;
    if (!record_.exDates.IsEmpty()) {
        record_.exDates = ShiftedExDateLines(record_.exDates, *shift);
        recurrence_.reset();
    }
    for (CalendarItemRecord& exception : carriedExceptions_) {
        const CStringA before = exception.recurrenceID;
        exception.recurrenceID = ShiftedValueText(before.Str(), *shift).c_str();
        // The received text of the changed occurrence is found by the identifier it now has.
        if (baseText_) {
            *baseText_ = WithRecurrenceIdRenamed(*baseText_, RecurrenceIdDigits(before.Str()),
                                                 RecurrenceIdDigits(exception.recurrenceID.Str()));
        }
    }
}
