#pragma once
// A generated corpus of iCalendar files shaped like what users import and sync: whole-calendar
// exports of web calendars (hundreds of events with attendees, series with overrides and
// excluded dates, long folded descriptions), exports of desktop mail clients (zones with many
// historical blocks, HTML twins of the descriptions, escaped line breaks) and the one-event
// files that phones sync (alarms, all-day events), with non-ASCII text throughout.
// The same seed always gives the same files, on every machine.
// Threads: no shared state; call it from any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::corpus {

// Files until their sizes add up to at least `totalBytes`.
std::vector<std::string> MakeIcsCorpus(std::uint64_t seed, std::size_t totalBytes);

}  // namespace orvane::corpus
