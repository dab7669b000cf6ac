// The texts of events and to-dos.
#include "foundation/memory/RRef.h"
#include "ical/model/RIcsAttendee.h"
#include "ical/model/RIcsEvent.h"
#include "ical/model/RIcsToDo.h"
#include "ical/recurrence/RIcsRecurrence.h"
#include "ical/value/RIcsDateTime.h"
#include "ical/writer/RIcsTextWriter.h"

namespace {

constexpr int kUsualTextOctets = 640;

void AppendStampLine(const char* name, RIcsDateTime* value, RHeapBuffer** buffer, RIcsLineFolding* folding) {
    if (value != nullptr) {
        AppendPropertyLine(name, buffer, value->GetIcsValue(true), folding);
    }
}

// The end a server accepts: DTEND must lie after DTSTART. An end equal to the start is written as
// none for a timed event (which then ends at its start) and as the next day for an all-day event
// (which then lasts its day); `nextDay` holds that day while the line is written.
RIcsDateTime* EndToWrite(RIcsDateTime* start, RIcsDateTime* end, RRef<RIcsDateTime>& nextDay) {
    if (start == nullptr || end == nullptr || RIcsDateTime::Compare(*start, *end) != 0) {
        return end;
    }
    if (!end->dateOnly) {
        return nullptr;
    }
    nextDay = RRef<RIcsDateTime>::Adopt(RIcsDateTime::Clone(*end));
    if (nextDay) {
        nextDay->dateTime.NextDay();
    }
    return nextDay.get();
}

}  // namespace

const char* RIcsEvent::GetText() {
    return text_.Get([this](RHeapBuffer**) { BuildText(); });
}

void RIcsEvent::BuildText() {
    text_.Drop();
    if (GetDtStart() == nullptr) {
        return;
    }
    RHeapBuffer** out = text_.Buffer();
    // Room for a usual event's text from the start, so that its lines seldom make it grow.
    if (RHeapBuffer* room = RHeapBuffer::Create(kUsualTextOctets); room != nullptr) {
        room->size = 0;
        *out = room;
    }
    // Long lines are folded as they are written; the few fixed lines are short.
    RIcsLineFolding folding;
    AppendToHeapString("BEGIN:VEVENT\r\n", out);
    AppendTextLine("UID", out, GetUid(), &folding);
    AppendTextLine("SUMMARY", out, GetSummary(), &folding);
    AppendDateTimeLine("DTSTART", GetDtStart(), out, &folding);
    RRef<RIcsDateTime> nextDay;
    AppendDateTimeLine("DTEND", EndToWrite(GetDtStart(), GetEffectiveDtEnd(), nextDay), out, &folding);
    // A rule without FREQ writes no text; the event is then written as one without a rule.
    RIcsRecurrence* rule = GetRecurrence();
    if (const char* ruleText = rule != nullptr ? rule->GetText() : nullptr; ruleText != nullptr) {
        AppendTextLine("RRULE", out, ruleText, &folding);
        if (const char* lines = GetExDateLines(); lines != nullptr) {
            AppendToHeapString(lines, out, &folding);
        }
    }
    // Also with a rule: an exception that repeats on its own stays an exception of its series.
    AppendRawValueLine("RECURRENCE-ID", out, GetRecurrenceId(), &folding);
    AppendTextLine("LOCATION", out, GetLocation(), &folding);
    AppendTextLine("URL", out, GetUrl(), &folding);
    AppendStampLine("DTSTAMP", GetDtStamp(), out, &folding);
    AppendStampLine("CREATED", GetCreated(), out, &folding);
    AppendStampLine("LAST-MODIFIED", GetLastModified(), out, &folding);
    if (GetSequence() != 0) {
        AppendSequenceLine(out, GetSequence());
    }
    AppendTextLine("STATUS", out, GetStatus(), &folding);
    AppendTextLine("TRANSP", out, GetTransp(), &folding);
    AppendTextLine("DESCRIPTION", out, GetDescription(), &folding);
    if (RIcsOrganizer* organizer = GetOrganizer()) {
        AppendPropertyLine("ORGANIZER", out, organizer->GetText(), &folding);
    }
    for (RListNode* node = GetAttendeeList().head; node != nullptr; node = node->next) {
        AppendPropertyLine("ATTENDEE", out, static_cast<RIcsAttendee*>(node->payload)->GetText(), &folding);
    }
    AppendToHeapString("END:VEVENT\r\n", out);
    if (folding.unfolded) {
        FoldLongLinesIn(out);
    }
}

const char* RIcsToDo::GetText() {
    return text_.Get([this](RHeapBuffer**) { BuildText(); });
}

void RIcsToDo::BuildText() {
    text_.Drop();  // a to-do writes nothing
}
