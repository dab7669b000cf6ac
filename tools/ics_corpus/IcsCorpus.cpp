/*
 * Generates iCalendar text from a seed with a private mixing generator that feeds every choice.
 * The builders below draw from it in a fixed order, so one seed always yields the same bytes.
 * MakeIcsCorpus takes turns producing a large web export, a desktop export or a one-event phone
 * file until the byte total is reached. Each builder writes a VCALENDAR with its VTIMEZONE blocks
 * and events through Line, which folds long lines. Event writes the shared properties through one
 * lambda, which it calls a second time when a series also gets an override a week later. Adding,
 * removing or reordering any draw changes every later file for the same seed.
 */
#include "tools/ics_corpus/IcsCorpus.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace orvane::corpus {

namespace {

// A small generator of our own: the standard distributions differ between libraries, and the
// corpus must not.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // Advances the state by a fixed step and scrambles it with shifts and multiplies. All of this
    // arithmetic wraps modulo 2^64, so the sequence depends only on the seed and on how many
    // values were drawn.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // Chance(0) is never true and Chance(100) is always true.
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[static_cast<std::size_t>(Below(static_cast<int>(N)))];
    }

private:
    std::uint64_t state_;
};

// The non-ASCII subjects make Line's folding meet multi-byte UTF-8 characters, which it must keep
// whole.
constexpr std::array<std::string_view, 16> kSubjects = {
    "Team meeting",          "Quarterly review",           "Zahnarzt – Dr. Müller", "Réunion de projet",
    "Lunch with Søren",      "会議: 予算の確認",           "Entrega de informes",   "Yoga 🧘",
    "Board call",            "Équipe marketing – point",   "Sprint planning",       "Geburtstag Oma 🎂",
    "Kick-off Ålesund",      "Перенос релиза",             "Parents' evening",      "Flight LH 1234 → ZRH"};
// Commas and semicolons here are already backslash-escaped, as iCalendar text values require,
// because Line writes its input unchanged.
constexpr std::array<std::string_view, 10> kPlaces = {
    "Room 4.12",        "Café Größenwahn, Berlin", "https://meet.example.net/abc-defg-hij",
    "Salle Molière",    "東京オフィス 3F",         "Conference room \"Fjord\"",
    "Home",             "Plaza Mayor 1\\, Madrid", "Building B\\; floor 2", "Zürich HB, Gleis 7"};
constexpr std::array<std::string_view, 12> kPeople = {
    "Anna Schäfer", "Bjørn Nilsen", "Chloé Dubois", "Diego García", "Emma Wilson", "Fatima Yılmaz",
    "Grzegorz Wójcik", "Hana Tanaka", "Ivan Petrov", "Jamal Okafor", "Kirsi Mäkinen", "Li Wei"};
constexpr std::array<std::string_view, 8> kSentences = {
    "Please read the attached figures before the meeting and bring your questions.",
    "Bitte die Unterlagen vorher durchsehen; wir besprechen die offenen Punkte der Übergabe.",
    "Ordre du jour : bilan du trimestre, budget prévisionnel, questions diverses.",
    "議題：前回の議事録の確認、来期の計画、その他。",
    "Join by phone: +1 555 0100\\, PIN 4711#. Dial-in numbers for other countries are listed online.",
    "We will walk through the roadmap\\, the open risks and who owns which of the next steps.",
    "Llevad el portátil cargado: haremos la demo en directo con los datos de producción.",
    "Повестка: итоги квартала\\, планы и разное."};
// Equal offsets make TimeZone write a single STANDARD block.
struct Zone {
    std::string_view id;
    std::string_view standardOffset, daylightOffset;  // the same when the zone keeps no summer time
    std::string_view standardName, daylightName;
};
constexpr std::array<Zone, 6> kZones = {{{"Europe/Berlin", "+0100", "+0200", "CET", "CEST"},
                                         {"America/New_York", "-0500", "-0400", "EST", "EDT"},
                                         {"Europe/London", "+0000", "+0100", "GMT", "BST"},
                                         {"Asia/Tokyo", "+0900", "+0900", "JST", "JST"},
                                         {"America/Los_Angeles", "-0800", "-0700", "PST", "PDT"},
                                         {"Australia/Sydney", "+1000", "+1100", "AEST", "AEDT"}}};
// Weekday codes, appended to the rules in Event that end in '='.
constexpr std::array<std::string_view, 7> kDays = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// Appends one content line, folded at 75 octets without splitting a UTF-8 character.
void Line(std::string& out, std::string_view line) {
    // For example, a 160-byte ASCII line becomes 75 bytes, then a space plus 74 bytes, then a
    // space plus the last 11 bytes, each part ended by CRLF.
    std::size_t width = 75;
    while (line.size() > width) {
        std::size_t cut = width;
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        width = 74;  // the leading space counts
    }
    out.append(line);
    out += "\r\n";
}

std::string Stamp(int year, int month, int day, int hour, int minute) {
    char text[64];
    // Writes local date-time with no zone or Z; callers append "Z" when they need UTC. The buffer
    // is far larger than the 15 characters written.
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d00", year, month, day, hour, minute);
    return text;
}

std::string Date(int year, int month, int day) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

std::string Description(Random& random, int sentences) {
    std::string text;
    for (int i = 0; i < sentences; ++i) {
        // Sentences are joined by a space or, 40% of the time, by an escaped "\n\n", the literal
        // backslash form iCalendar uses for line breaks in text. Zero sentences give an empty
        // string, and Event then leaves out DESCRIPTION.
        if (i > 0) text += random.Chance(40) ? "\\n\\n" : " ";
        text += random.Pick(kSentences);
    }
    return text;
}

std::string Mail(std::string_view person) {
    std::string mail;
    for (char c : person) {
        if (c == ' ') {
            mail += '.';
        } else if (static_cast<unsigned char>(c) < 0x80) {
            mail += static_cast<char>(c | 0x20);
        }
    }
    return mail + "@example.org";
}

// A zone as exports write it: `blocks` STANDARD/DAYLIGHT pairs, the older ones each for one
// year (as desktop clients copy a zone's history), the last one repeating; a zone without
// summer time has one STANDARD block.
void TimeZone(std::string& out, const Zone& zone, int blocks, Random& random) {
    const std::string standardOffset(zone.standardOffset), daylightOffset(zone.daylightOffset);
    Line(out, "BEGIN:VTIMEZONE");
    Line(out, "TZID:" + std::string(zone.id));
    if (random.Chance(50)) Line(out, "X-LIC-LOCATION:" + std::string(zone.id));
    // Zones whose two offsets match, such as the Asia/Tokyo entry, get one STANDARD block with no
    // rule and return early. For them `blocks` is ignored.
    if (standardOffset == daylightOffset) {
        Line(out, "BEGIN:STANDARD");
        Line(out, "TZOFFSETFROM:" + standardOffset);
        Line(out, "TZOFFSETTO:" + standardOffset);
        Line(out, "TZNAME:" + std::string(zone.standardName));
        Line(out, "DTSTART:19700101T000000");
        Line(out, "END:STANDARD");
        Line(out, "END:VTIMEZONE");
        return;
    }
    for (int b = 0; b < blocks; ++b) {
        const bool last = b == blocks - 1;
        // Older blocks are dated every other year from 1970 and named by an RDATE equal to their
        // DTSTART; only the last block, dated 2007, repeats by RRULE. For example, b = 1 gives
        // 1972 with March 26 and October 25, because 25 + 1 % 5 and 24 + 1 % 6.
        const int year = last ? 2007 : 1970 + b * 2;
        Line(out, "BEGIN:DAYLIGHT");
        Line(out, "TZOFFSETFROM:" + standardOffset);
        Line(out, "TZOFFSETTO:" + daylightOffset);
        Line(out, "TZNAME:" + std::string(zone.daylightName));
        Line(out, "DTSTART:" + Stamp(year, 3, 25 + b % 5, 2, 0));
        if (last) {
            Line(out, "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU");
        } else {
            Line(out, "RDATE:" + Stamp(year, 3, 25 + b % 5, 2, 0));
        }
        Line(out, "END:DAYLIGHT");
        Line(out, "BEGIN:STANDARD");
        Line(out, "TZOFFSETFROM:" + daylightOffset);
        Line(out, "TZOFFSETTO:" + standardOffset);
        Line(out, "TZNAME:" + std::string(zone.standardName));
        Line(out, "DTSTART:" + Stamp(year, 10, 24 + b % 6, 3, 0));
        if (last) Line(out, "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU");
        Line(out, "END:STANDARD");
    }
    Line(out, "END:VTIMEZONE");
}

void Attendees(std::string& out, Random& random, int count) {
    for (int i = 0; i < count; ++i) {
        // People are picked with replacement, so one event can list the same attendee more than
        // once.
        const std::string_view person = random.Pick(kPeople);
        static constexpr std::array<std::string_view, 4> kStates = {"ACCEPTED", "NEEDS-ACTION", "DECLINED",
                                                                    "TENTATIVE"};
        std::string line = "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=";
        line += random.Chance(80) ? "REQ-PARTICIPANT" : "OPT-PARTICIPANT";
        line += ";PARTSTAT=" + std::string(random.Pick(kStates));
        line += ";RSVP=TRUE;CN=\"" + std::string(person) + "\"";
        if (random.Chance(50)) line += ";X-NUM-GUESTS=0";
        line += ":mailto:" + Mail(person);
        Line(out, line);
    }
}

void Alarm(std::string& out, Random& random) {
    Line(out, "BEGIN:VALARM");
    Line(out, "ACTION:DISPLAY");
    Line(out, "DESCRIPTION:Reminder");
    // Triggers fall 5 to 60 minutes before the start, in steps of five. Below(12) gives 0..11, so
    // 5 * (1 + 11) = 60 is the largest.
    Line(out, "TRIGGER:-PT" + std::to_string(5 * (1 + random.Below(12))) + "M");
    if (random.Chance(50)) Line(out, "X-WR-ALARMUID:" + std::to_string(random.Next()));
    Line(out, "END:VALARM");
}

// Selects which optional parts Event writes. The defaults give a single timed event with one
// sentence and nothing else.
struct EventShape {
    int attendees = 0;
    int sentences = 1;
    bool series = false;
    bool allDay = false;
    bool htmlTwin = false;
    bool alarm = false;
};

// One event, and for a series now and then an override of one of its occurrences.
void Event(std::string& out, Random& random, std::string_view zone, const std::string& uid, const EventShape& shape) {
    const int year = 2019 + random.Below(7);
    const int month = 1 + random.Below(12);
    const int day = 1 + random.Below(21);  // a week later is still in the month
    // Starts run from 07:00 to 17:00, so the end an hour and a half later stays on the same day.
    // Day + 7 for an override and day + 1 for an all-day end both stay within 28, which is valid
    // in every month.
    const int hour = 7 + random.Below(11);
    const std::string summary(random.Pick(kSubjects));
    const std::string description = Description(random, shape.sentences);
    // The lambda makes its own draws on each call, so the override gets fresh stamps, place,
    // organizer and attendees. Summary, description and start fields come from the outer draws and
    // are shared.
    const auto common = [&](bool override) {
        Line(out, "DTSTAMP:" + Stamp(2026, 1, 1 + random.Below(28), random.Below(24), random.Below(60)) + "Z");
        Line(out, "UID:" + uid);
        if (shape.allDay) {
            Line(out, "DTSTART;VALUE=DATE:" + Date(year, month, day));
            Line(out, "DTEND;VALUE=DATE:" + Date(year, month, day + 1));
        } else {
            // The override keeps the wall time but moves a week later, while its RECURRENCE-ID
            // below still names the original start.
            const int shift = override ? 7 : 0;
            Line(out, "DTSTART;TZID=" + std::string(zone) + ":" + Stamp(year, month, day + shift, hour, 0));
            Line(out, "DTEND;TZID=" + std::string(zone) + ":" + Stamp(year, month, day + shift, hour + 1, 30));
        }
        Line(out, "CREATED:" + Stamp(year - 1, 1 + random.Below(12), 1 + random.Below(28), 9, 0) + "Z");
        Line(out, "LAST-MODIFIED:" + Stamp(2025, 1 + random.Below(12), 1 + random.Below(28), 10, 0) + "Z");
        Line(out, "SUMMARY:" + summary + (override ? " (moved)" : ""));
        Line(out, "LOCATION:" + std::string(random.Pick(kPlaces)));
        if (!description.empty()) Line(out, "DESCRIPTION:" + description);
        if (shape.htmlTwin) {
            Line(out, "X-ALT-DESC;FMTTYPE=text/html:<html><body><p>" + description + "</p></body></html>");
        }
        if (shape.attendees > 0) {
            const std::string_view organizer = random.Pick(kPeople);
            Line(out, "ORGANIZER;CN=\"" + std::string(organizer) + "\":mailto:" + Mail(organizer));
            Attendees(out, random, shape.attendees);
        }
        Line(out, "SEQUENCE:" + std::to_string(override ? 1 + random.Below(3) : random.Below(2)));
        Line(out, "STATUS:CONFIRMED");
        Line(out, std::string("TRANSP:") + (shape.allDay ? "TRANSPARENT" : "OPAQUE"));
        if (shape.alarm) Alarm(out, random);
    };
    Line(out, "BEGIN:VEVENT");
    common(false);
    // Because && short-circuits, Chance is drawn only for timed series, and only after the first
    // common() call. All-day and single events consume no draw here.
    const bool overridden = shape.series && !shape.allDay && random.Chance(40);
    if (shape.series) {
        static constexpr std::array<std::string_view, 4> kRules = {
            "FREQ=WEEKLY;BYDAY=", "FREQ=WEEKLY;INTERVAL=2;BYDAY=", "FREQ=MONTHLY;BYDAY=1", "FREQ=DAILY;COUNT=30;X="};
        std::string rule(random.Pick(kRules));
        // Rules ending in '=' get a weekday code.
        if (rule.back() == '=') rule += random.Pick(kDays);
        if (rule.find("X=") != std::string::npos) rule.resize(rule.size() - 3);
        // Half of the series also end a year after their first start, at 23:59 UTC.
        if (random.Chance(50)) rule += ";UNTIL=" + Stamp(year + 1, month, day, 23, 59) + "Z";
        Line(out, "RRULE:" + rule);
        const int excluded = random.Below(8);
        for (int i = 0; i < excluded; ++i) {
            const std::string prefix = shape.allDay ? "EXDATE;VALUE=DATE:" : "EXDATE;TZID=" + std::string(zone) + ":";
            // The i-th excluded date keeps the day and hour and moves i + 1 months on from the
            // start month, wrapping from December to January within the same year. For example,
            // month 11 gives 12, 1, 2 and so on. Each date is written in the event's zone, or as a
            // DATE for all-day series.
            const int exMonth = 1 + (month + i) % 12;
            Line(out, prefix + (shape.allDay ? Date(year, exMonth, day) : Stamp(year, exMonth, day, hour, 0)));
        }
    }
    Line(out, "END:VEVENT");
    // The override is written as a second VEVENT with the same UID, after the series' END:VEVENT.
    if (overridden) {
        Line(out, "BEGIN:VEVENT");
        Line(out, "RECURRENCE-ID;TZID=" + std::string(zone) + ":" + Stamp(year, month, day, hour, 0));
        common(true);
        Line(out, "END:VEVENT");
    }
}

std::string Uid(Random& random, std::string_view domain) {
    char text[48];
    // Sixteen hex digits from one draw, then '@' and the domain.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random.Next()));
    return std::string(text) + "@" + std::string(domain);
}

// A web calendar's whole-calendar export: short zones, many events, most with guests.
std::string WebExport(Random& random) {
    std::string out;
    Line(out, "BEGIN:VCALENDAR");
    Line(out, "PRODID:-//Example Web Calendar//Calendar 70.9054//EN");
    Line(out, "VERSION:2.0");
    Line(out, "CALSCALE:GREGORIAN");
    Line(out, "METHOD:PUBLISH");
    Line(out, "X-WR-CALNAME:Arbeit – gemeinsam");
    // The whole file uses one zone: X-WR-TIMEZONE and every timed event name it, and TimeZone
    // writes it with a single block.
    const Zone& zone = random.Pick(kZones);
    Line(out, "X-WR-TIMEZONE:" + std::string(zone.id));
    TimeZone(out, zone, 1, random);
    // Writes 200 to 399 events.
    const int events = 200 + random.Below(200);
    for (int i = 0; i < events; ++i) {
        EventShape shape;
        shape.attendees = random.Chance(70) ? 1 + random.Below(10) : 0;
        shape.sentences = 1 + random.Below(5);
        shape.series = random.Chance(25);
        shape.allDay = random.Chance(10);
        shape.alarm = random.Chance(30);
        Event(out, random, zone.id, Uid(random, "calendar.example.com"), shape);
    }
    Line(out, "END:VCALENDAR");
    return out;
}

// A desktop mail client's export: zones carrying their history, HTML twins of the descriptions.
std::string DesktopExport(Random& random) {
    std::string out;
    Line(out, "BEGIN:VCALENDAR");
    Line(out, "PRODID:-//Example Mail//Desktop Mail 16.0 MIMEDIR//EN");
    Line(out, "VERSION:2.0");
    Line(out, "METHOD:PUBLISH");
    Line(out, "X-CALSTART:20190101T000000Z");
    const Zone& first = random.Pick(kZones);
    const Zone& second = random.Pick(kZones);
    // The first zone carries 12 to 31 blocks and the second 6 to 15. When both picks are the same
    // zone, its VTIMEZONE is written once, and events that choose `second` still find it.
    TimeZone(out, first, 12 + random.Below(20), random);
    if (second.id != first.id) TimeZone(out, second, 6 + random.Below(10), random);
    const int events = 80 + random.Below(120);
    for (int i = 0; i < events; ++i) {
        EventShape shape;
        shape.attendees = random.Chance(50) ? 1 + random.Below(6) : 0;
        shape.sentences = 2 + random.Below(6);
        shape.series = random.Chance(30);
        shape.htmlTwin = random.Chance(60);
        shape.alarm = random.Chance(60);
        Event(out, random, random.Chance(70) ? first.id : second.id,
              "040000008200E00074C5B7101A82E008" + Uid(random, "mail"), shape);
    }
    Line(out, "END:VCALENDAR");
    return out;
}

// A phone's one-event file, as phones sync them: its zone, an alarm, now and then all day.
std::string PhoneEvent(Random& random) {
    std::string out;
    Line(out, "BEGIN:VCALENDAR");
    Line(out, "VERSION:2.0");
    Line(out, "PRODID:-//Example Phone Inc.//Phone OS 17.4//EN");
    Line(out, "CALSCALE:GREGORIAN");
    const Zone& zone = random.Pick(kZones);
    TimeZone(out, zone, 1, random);
    EventShape shape;
    shape.allDay = random.Chance(20);
    shape.series = random.Chance(15);
    shape.alarm = random.Chance(80);
    // Zero or one sentence; with zero, the event has no DESCRIPTION.
    shape.sentences = random.Below(2);
    shape.attendees = random.Chance(15) ? 1 + random.Below(3) : 0;
    Event(out, random, zone.id, Uid(random, "phone"), shape);
    Line(out, "END:VCALENDAR");
    return out;
}

}  // namespace

// Turn 0 and every 300th turn make a web export, the turns halfway between make a desktop export,
// and all other turns make phone files. The loop stops after the file that brings the total to
// totalBytes or more, so the last file may overshoot. A totalBytes of 0 returns an empty vector,
// and any positive total starts with a web export.
std::vector<std::string> MakeIcsCorpus(std::uint64_t seed, std::size_t totalBytes) {
    Random random(seed);
    std::vector<std::string> files;
    std::size_t bytes = 0;
    // By bytes, about two fifths web exports, one fifth desktop exports, the rest phone files.
    for (int turn = 0; bytes < totalBytes; ++turn) {
        if (turn % 300 == 0) {
            files.push_back(WebExport(random));
        } else if (turn % 300 == 150) {
            files.push_back(DesktopExport(random));
        } else {
            files.push_back(PhoneEvent(random));
        }
        bytes += files.back().size();
    }
    return files;
}

}  // namespace orvane::corpus
