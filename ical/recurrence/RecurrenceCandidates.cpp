/*
 * Works out which calendar days one recurrence rule allows in a period. Each rule list is read up
 * to its 0 terminator. Resolve turns a negative list entry into a position counted from the end,
 * and the Allowed helpers and PassesLimits filter a single date. MonthDayCandidates gives a
 * month's allowed days as a bitmask, with bit d for day d. YearCandidates collects a year's
 * allowed day serials from BYYEARDAY, BYWEEKNO, a year-wide BYDAY ordinal, or month by month, then
 * sorts them so a caller can binary search for the first one after a given day.
 */
#include "ical/recurrence/RecurrenceCandidates.h"

#include "ical/recurrence/RecurrenceCalendar.h"
#include "platform/timezone/CivilTime.h"

#include <algorithm>

namespace recurrence {

namespace {

// A list entry counted from the end when negative (-1: the last); 0 when out of range.
int Resolve(int value, int length) {
    // Example: with length 30, -1 resolves to 30 and -30 to 1; -31 and 31 both give 0. A 0 entry
    // never arrives here, because 0 ends every list.
    const int resolved = value > 0 ? value : length + 1 + value;
    return resolved >= 1 && resolved <= length ? resolved : 0;
}

bool MonthDayAllowed(const RIcsRecurrence& rule, int year, int month, int day) {
    // A BYMONTHDAY list whose first entry is 0 is absent, so every day passes.
    if (rule.byMonthDay[0] == 0) {
        return true;
    }
    // Negative entries depend on the month's length: -1 matches the 28th or 29th in February but
    // the 31st in January.
    const int length = DaysInMonth(year, month);
    for (const std::int32_t* entry = rule.byMonthDay; *entry != 0; ++entry) {
        if (Resolve(*entry, length) == day) {
            return true;
        }
    }
    return false;
}

// Bit n of the mask stands for weekday n as Weekday numbers it; an empty mask lets every weekday
// pass.
bool WeekdayAllowed(std::uint32_t mask, int weekday) { return mask == 0 || (mask & (1u << weekday)) != 0; }

// Days of the month whose weekday is in the mask, limited to the ordinal-th (from the end
// when negative) of each weekday when an ordinal is given.
std::uint64_t WeekdaysInMonth(int year, int month, std::uint32_t mask, int ordinal) {
    const int length = DaysInMonth(year, month);
    const int firstWeekday = Weekday(year, month, 1);
    std::uint64_t days = 0;
    // Each listed weekday from its first day in the month, a week at a time.
    for (int weekday = 0; weekday < 7; ++weekday) {
        if ((mask & (1u << weekday)) == 0) {
            continue;
        }
        int fromStart = 1;
        // The first day with this weekday: if the month starts on weekday 3, weekday 1 first falls
        // on day 1 + (1-3+7)%7 = 6. With length 30 that gives days 6, 13, 20 and 27, and day 27
        // has fromEnd (30-27)/7+1 = 1, so it is the last.
        for (int day = 1 + (weekday - firstWeekday + 7) % 7; day <= length; day += 7, ++fromStart) {
            const int fromEnd = (length - day) / 7 + 1;
            if (ordinal == 0 || (ordinal > 0 && fromStart == ordinal) || (ordinal < 0 && fromEnd == -ordinal)) {
                // Day numbers go up to 31, so a 64-bit mask holds them, with bit 0 left unused.
                days |= std::uint64_t{1} << day;
            }
        }
    }
    return days;
}

}  // namespace

int WeekdayOfSerial(std::int64_t serial) { return platform::civil::WeekdayFromDays(serial); }

bool MonthAllowed(const RIcsRecurrence& rule, int month) {
    if (rule.byMonth[0] == 0) {
        return true;
    }
    for (const std::int32_t* entry = rule.byMonth; *entry != 0; ++entry) {
        if (*entry == month) {
            return true;
        }
    }
    return false;
}

bool PassesLimits(const RIcsRecurrence& rule, const RDateTime& date) {
    return MonthAllowed(rule, date.month) && MonthDayAllowed(rule, date.year, date.month, date.day) &&
           WeekdayAllowed(rule.byDayMask, Weekday(date.year, date.month, date.day));
}

std::uint64_t MonthDayCandidates(const RIcsRecurrence& rule, int year, int month, int fallbackDay) {
    const int length = DaysInMonth(year, month);
    if (rule.byMonthDay[0] != 0) {
        std::uint64_t days = 0;
        for (const std::int32_t* entry = rule.byMonthDay; *entry != 0; ++entry) {
            if (const int day = Resolve(*entry, length); day != 0) {
                days |= std::uint64_t{1} << day;
            }
        }
        // With both BYMONTHDAY and BYDAY, a day must satisfy both, so the two masks are
        // intersected.
        if (rule.byDayMask != 0) {
            days &= WeekdaysInMonth(year, month, rule.byDayMask, rule.byDayOrdinal);
        }
        return days;
    }
    if (rule.byDayMask != 0) {
        return WeekdaysInMonth(year, month, rule.byDayMask, rule.byDayOrdinal);
    }
    // A month without the series' day (31 April, 29 February) has no occurrence.
    return fallbackDay >= 1 && fallbackDay <= length ? std::uint64_t{1} << fallbackDay : 0;
}

void YearCandidates(const RIcsRecurrence& rule, int year, const RDateTime& from,
                    std::vector<std::int64_t>& out) {
    out.clear();
    // Day-of-year n has serial newYear + n - 1, so day 1 is 1 January.
    const std::int64_t newYear = DaySerial(year, 1, 1);
    if (rule.byYearDay[0] != 0) {
        // The year's length resolves negative entries: -1 is 31 December, whether in a 365-day or
        // a 366-day year.
        const int length = IsLeapYear(static_cast<unsigned>(year)) ? 366 : 365;
        for (const std::int32_t* entry = rule.byYearDay; *entry != 0; ++entry) {
            const int dayOfYear = Resolve(*entry, length);
            if (dayOfYear == 0) {
                continue;
            }
            RDateTime date;
            SetDateFromSerial(date, newYear + dayOfYear - 1);
            // The resolved day must still pass BYMONTH, BYMONTHDAY and BYDAY.
            if (PassesLimits(rule, date)) {
                out.push_back(newYear + dayOfYear - 1);
            }
        }
    } else if (rule.byWeekNo[0] != 0) {
        // Negative week numbers count back from the year's last ISO week, which is week 52 or 53.
        const int weeks = WeeksInIsoYear(year);
        // Without BYDAY, each listed week contributes only the weekday of the series' own date.
        const int seriesWeekday = Weekday(from.year, from.month, from.day);
        for (const std::int32_t* entry = rule.byWeekNo; *entry != 0; ++entry) {
            const int week = Resolve(*entry, weeks);
            if (week == 0) {
                continue;
            }
            RDateTime monday;
            // An ISO week can start in the previous Gregorian year or end in the next one. Its
            // days are kept even when they fall outside `year`, and the final sort puts them in
            // order.
            monday.FromIsoWeek(year, week);
            const std::int64_t first = DaySerial(monday.year, monday.month, monday.day);
            for (int offset = 0; offset < 7; ++offset) {
                const int weekday = WeekdayOfSerial(first + offset);
                const bool dayMatches = rule.byDayMask != 0 ? (rule.byDayMask & (1u << weekday)) != 0
                                                            : weekday == seriesWeekday;
                RDateTime date;
                SetDateFromSerial(date, first + offset);
                // Only BYMONTH is applied to week days here; BYMONTHDAY is not consulted in this
                // branch.
                if (dayMatches && MonthAllowed(rule, date.month)) {
                    out.push_back(first + offset);
                }
            }
        }
    } else if (rule.byMonth[0] == 0 && rule.byDayMask != 0 && rule.byDayOrdinal != 0) {
        // Without BYMONTH an ordinal counts within the whole year (20MO: the year's 20th Monday).
        std::vector<std::int64_t> matching;
        const int length = IsLeapYear(static_cast<unsigned>(year)) ? 366 : 365;
        for (int offset = 0; offset < length; ++offset) {
            if ((rule.byDayMask & (1u << WeekdayOfSerial(newYear + offset))) != 0) {
                matching.push_back(newYear + offset);
            }
        }
        const int count = static_cast<int>(matching.size());
        const int ordinal = rule.byDayOrdinal;
        // Example: in a year with 52 Mondays, ordinal -1 gives index 51, the last Monday. Ordinal
        // 53 falls outside the range and adds nothing.
        const int index = ordinal > 0 ? ordinal - 1 : count + ordinal;
        if (index >= 0 && index < count) {
            RDateTime date;
            SetDateFromSerial(date, matching[static_cast<std::size_t>(index)]);
            if (MonthDayAllowed(rule, date.year, date.month, date.day)) {
                out.push_back(matching[static_cast<std::size_t>(index)]);
            }
        }
    } else {
        // Without BYMONTH, a BYDAY or BYMONTHDAY part expands over every month of the year;
        // with neither, the series stays in its own month.
        static constexpr std::int32_t kEveryMonth[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0};
        // When no month is listed and nothing expands, the series' own month is used, so a plain
        // yearly rule repeats on its first month and day.
        const std::int32_t seriesMonth[2] = {from.month, 0};
        const bool expands = rule.byMonthDay[0] != 0 || rule.byDayMask != 0;
        const std::int32_t* months = rule.byMonth[0] != 0 ? static_cast<const std::int32_t*>(rule.byMonth)
                                                          : (expands ? kEveryMonth : seriesMonth);
        for (const std::int32_t* month = months; *month != 0; ++month) {
            // List entries outside 1 to 12 are skipped rather than passed on to the month helpers.
            if (*month < 1 || *month > 12) {
                continue;
            }
            const std::uint64_t days = MonthDayCandidates(rule, year, *month, from.day);
            for (int day = 1; day <= 31; ++day) {
                if ((days & (std::uint64_t{1} << day)) != 0) {
                    out.push_back(DaySerial(year, *month, day));
                }
            }
        }
    }
    // Negative entries and week numbers can resolve out of order, and callers search the result
    // with upper_bound, so it must be sorted. Equal serials are not merged.
    std::sort(out.begin(), out.end());
}

}  // namespace recurrence
