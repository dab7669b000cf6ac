// The RRULE text of a rule: FREQ, RSCALE, INTERVAL, UNTIL or COUNT, then the BY-parts and WKST.
#include "ical/recurrence/RIcsRecurrence.h"

#include <cstring>
#include <string>

namespace {

// The name carries its own leading ';' and trailing '='. Example: {1, 15, 0} with ";BYMONTHDAY="
// appends ";BYMONTHDAY=1,15".
void AppendList(std::string& text, const char* name, const std::int32_t* list) {
    text += name;
    for (const std::int32_t* entry = list; *entry != 0; ++entry) {
        if (entry != list) {
            text += ',';
        }
        text += std::to_string(*entry);
    }
}

void AppendDays(std::string& text, const char* name, std::uint32_t mask, std::int32_t ordinal) {
    // Bit 0 is written as SU and bit 6 as SA. The single ordinal is written once, before the first
    // day: mask MO|WE with ordinal 2 gives "2MO,WE".
    static constexpr const char* kNames[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    text += name;
    if (ordinal != 0) {
        text += std::to_string(ordinal);
    }
    for (int day = 0; day < 7; ++day) {
        if ((mask & (1u << day)) == 0) {
            continue;
        }
        text += kNames[day];
        // A comma follows a day only when a higher bit within the seven days is still set, so no
        // comma trails the last day.
        if ((mask & ~((2u << day) - 1) & 0x7Fu) != 0) {
            text += ',';
        }
    }
}

}  // namespace

void RIcsRecurrence::DropText() {
    // Both pointers are cleared, so the next GetText call builds the text again.
    RHeapBuffer::Free(textBuffer_);
    textBuffer_ = nullptr;
    cachedText_ = nullptr;
}

const char* RIcsRecurrence::GetText() {
    if (cachedText_ == nullptr) {
        // If BuildText leaves no buffer (empty FREQ or no memory), null is returned and the next
        // call tries again.
        if (textBuffer_ == nullptr) {
            BuildText();
        }
        if (textBuffer_ != nullptr) {
            cachedText_ = textBuffer_->data;
        }
    }
    return cachedText_;
}

RResult RIcsRecurrence::BuildText() {
    DropText();
    // An empty FREQ produces no text but still returns success.
    if (freq[0] == '\0') {
        return 0;
    }
    std::string text = "FREQ=";
    text += freq;
    if (rscale[0] != '\0') {
        text += ";RSCALE=";
        text += rscale;
    }
    if (skip[0] != '\0') {
        text += ";SKIP=";
        text += skip;
    }
    if (interval > 1) {
        text += ";INTERVAL=" + std::to_string(interval);
    }
    // UNTIL wins over COUNT: COUNT is written only when there is no UNTIL.
    if (until != nullptr) {
        text += ";UNTIL=";
        text += until->GetCompactText();
        // The 'Z' suffix is added only to a UTC date-time; a date-only UNTIL is written bare.
        if (std::strcmp(until->tzid, "Z") == 0 && !until->dateOnly) {
            text += 'Z';
        }
    } else if (count > 0) {
        text += ";COUNT=" + std::to_string(count);
    }
    // Every part the rule holds is written, so that a rule read back steps as before.
    if (byYearDay[0] != 0) {
        AppendList(text, ";BYYEARDAY=", byYearDay);
    }
    if (byMonthDay[0] != 0) {
        AppendList(text, ";BYMONTHDAY=", byMonthDay);
    }
    // The leap-month text is written in place of the list, because the list holds the month before
    // the leap month.
    if (byMonthText[0] != '\0') {
        text += ";BYMONTH=";
        text += byMonthText;
    } else if (byMonth[0] != 0) {
        AppendList(text, ";BYMONTH=", byMonth);
    }
    if (byDayMask != 0) {
        AppendDays(text, ";BYDAY=", byDayMask, byDayOrdinal);
    }
    if (byWeekNo[0] != 0) {
        AppendList(text, ";BYWEEKNO=", byWeekNo);
    }
    if (byHour[0] != 0) {
        AppendList(text, ";BYHOUR=", byHour);
    }
    if (byMinute[0] != 0) {
        AppendList(text, ";BYMINUTE=", byMinute);
    }
    if (bySecond[0] != 0) {
        AppendList(text, ";BYSECOND=", bySecond);
    }
    if (bySetPos[0] != 0) {
        AppendList(text, ";BYSETPOS=", bySetPos);
    }
    if (wkstMask != 0) {
        AppendDays(text, ";WKST=", wkstMask, 0);
    }
    // The size includes the terminator, which memcpy copies along with the text.
    const int size = static_cast<int>(text.size()) + 1;
    textBuffer_ = RHeapBuffer::Create(size);
    if (textBuffer_ == nullptr) {
        return R_E_OUT_OF_MEMORY;
    }
    std::memcpy(textBuffer_->data, text.c_str(), static_cast<std::size_t>(size));
    cachedText_ = textBuffer_->data;
    return 0;
}
