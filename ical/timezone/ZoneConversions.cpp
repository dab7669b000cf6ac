/*
 * Converts item times between zones. Each converter resolves a TZID to zone rules and builds the
 * platform record with ItemLocalTime. It then goes local to UTC through the source rules, and back
 * to local through the target rules. A floating time (empty TZID) skips resolution. An unknown
 * zone gives STG_E_PATHNOTFOUND. A time the rules refuse to convert leaves the output as it was,
 * and the function still returns R_OK.
 */
#include "ical/timezone/ZoneConversions.h"

#include <limits>

#include "foundation/settings/RegistryHelpers.h"
#include "ical/timezone/StoredZoneLookup.h"
#include "ical/timezone/ZoneResolver.h"
#include "ical/timezone/ZoneTable.h"
#include "platform/timezone/ZoneConversion.h"
#include "platform/timezone/ZoneKeySource.h"

namespace {

CStringW TzidOf(const RIcsDateTime& time) { return CStringW::FromUtf8(time.tzid); }

}  // namespace

SYSTEMTIME ItemLocalTime(const RIcsDateTime& time) {
    const RDateTime& d = time.dateTime;
    SYSTEMTIME t{};
    // A year outside the WORD range becomes 0, which the zone rules refuse.
    t.wYear = d.year >= 0 && d.year <= std::numeric_limits<WORD>::max() ? static_cast<WORD>(d.year) : 0;
    t.wMonth = d.month;
    t.wDay = d.day;
    t.wHour = d.hour;
    t.wMinute = d.minute;
    // A negative second becomes 60, past the 0–59 SYSTEMTIME allows.
    t.wSecond = d.second >= 0 ? static_cast<WORD>(d.second) : 60;
    return t;
}

void GetCurrentTimeZone(CStringW* zoneKey, CStringW* olsonId) {
    // The setting wins; only when it is empty is the system zone's standard name used as the key.
    CStringW key = ReadTimeZoneSetting();
    if (key.IsEmpty()) {
        TIME_ZONE_INFORMATION info{};
        if (GetTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID) return;
        key = CStringW(info.StandardName);
    }
    if (zoneKey != nullptr) *zoneKey = key;
    // The display zone keeps its own key: the Olson name given is one that leads back to it.
    if (olsonId != nullptr) {
        const CStringW olson = OlsonIdForKey(key);
        // When the key has no Olson name, olsonId keeps its previous contents.
        if (!olson.IsEmpty()) *olsonId = olson;
    }
}

RResult MapTzidToWindowsZone(const CStringW& tzid, CStringW& zoneKey) {
    // Tried in order: the zone table's own Olson entries, the public mapping checked against the
    // table, then a match on offsets alone.
    if (FindWindowsZoneByOlsonId(tzid, &zoneKey, nullptr, nullptr) == R_OK) return R_OK;
    // Zones that share a key with another (America/Vancouver under Pacific Standard Time) carry
    // no entry of their own; the public mapping knows their key.
    std::u16string mapped;
    if (platform::ZoneKeyForOlsonName(tzid.ToUtf8().Str(), mapped) &&
        FindTimeZoneByKey(CStringW(mapped), nullptr, nullptr, nullptr) == R_OK) {
        zoneKey = CStringW(mapped);
        return R_OK;
    }
    // The stored zone's offsets are hours east of UTC, while Bias is minutes west: Bias 300 with
    // DaylightBias -60 gives standard -5.0 and daylight -4.0. The first table zone whose two
    // offsets both equal exactly is taken.
    double standardTo = 0.0, daylightTo = 0.0;
    if (FindStoredZoneOffsets(tzid, standardTo, daylightTo) != R_OK) return STG_E_PATHNOTFOUND;
    CStringW key;
    TIME_ZONE_INFORMATION info{};
    for (int i = 0; GetTimeZoneAt(i, &key, nullptr, nullptr, &info) == R_OK; ++i) {
        const double standard = -(static_cast<double>(info.Bias) + info.StandardBias) / 60.0;
        const double daylight = -(static_cast<double>(info.Bias) + info.DaylightBias) / 60.0;
        if (standardTo == standard && daylightTo == daylight) {
            zoneKey = key;
            return R_OK;
        }
    }
    return STG_E_PATHNOTFOUND;
}

RResult ConvertItemTimeToZone(const RIcsDateTime* time, RIcsDateTime** converted, const CStringW& targetZoneKey) {
    if (time == nullptr || converted == nullptr) return R_E_INVALID_ARGUMENT;
    // A floating time has no zone to convert from, so only a copy is made and the target is not
    // looked up.
    if (time->tzid[0] == '\0') {
        RIcsDateTime* copy = RIcsDateTime::Clone(*time);
        if (copy == nullptr) return R_E_OUT_OF_MEMORY;
        *converted = copy;
        return R_OK;
    }
    const std::shared_ptr<const RZoneRules> source = ResolveZoneRules(TzidOf(*time));
    if (!source) return STG_E_PATHNOTFOUND;
    const std::shared_ptr<const RZoneRules> target = ZoneRulesForKey(targetZoneKey);
    if (!target) return STG_E_PATHNOTFOUND;
    RIcsDateTime* copy = RIcsDateTime::Clone(*time);
    if (copy == nullptr) return R_E_OUT_OF_MEMORY;
    const SYSTEMTIME local = ItemLocalTime(*time);
    SYSTEMTIME utc{}, shown{};
    // When either step fails, the copy keeps the original fields and TZID and R_OK is still
    // returned.
    if (source->LocalToUtc(local, utc) && target->UtcToLocal(utc, shown)) {
        copy->dateTime.FromSystemTime(&shown);
        copy->SetTzid(OlsonIdForKey(targetZoneKey).ToUtf8().GetString());
        // Cached texts were built from the old fields and zone, so they are dropped.
        copy->ClearTextCaches();
    }
    *converted = copy;
    return R_OK;
}

RDateTime ItemWallClock(const RIcsDateTime& time) {
    RDateTime wallClock = time.dateTime;
    // A date-only time has no time of day to shift.
    if (time.tzid[0] == '\0' || time.dateOnly) return wallClock;
    const std::shared_ptr<const RZoneRules> rules = ResolveZoneRules(TzidOf(time));
    if (!rules) return wallClock;
    SYSTEMTIME utc{}, local{};
    // The round trip through UTC moves a skipped local time forward, while any other time comes
    // back unchanged.
    if (rules->LocalToUtc(ItemLocalTime(time), utc) && rules->UtcToLocal(utc, local)) wallClock.FromSystemTime(&local);
    return wallClock;
}

RResult ItemTimeToUtc(SYSTEMTIME* utc, const RIcsDateTime* time) {
    if (utc == nullptr || time == nullptr) return R_E_INVALID_ARGUMENT;
    if (time->tzid[0] == '\0') {
        *utc = ItemLocalTime(*time);
        return R_OK;
    }
    const std::shared_ptr<const RZoneRules> zone = ResolveZoneRules(TzidOf(*time));
    if (!zone) return STG_E_PATHNOTFOUND;
    SYSTEMTIME converted{};
    // A time the zone cannot convert leaves *utc untouched.
    if (zone->LocalToUtc(ItemLocalTime(*time), converted)) *utc = converted;
    return R_OK;
}

RResult ConvertSystemTimeBetweenZones(const CStringW& fromTzid, const CStringW& toTzid, SYSTEMTIME* inOut) {
    // This test comes before the null check, so an empty source zone returns R_OK even for a null
    // inOut.
    if (fromTzid.IsEmpty()) return R_OK;
    if (inOut == nullptr) return R_E_INVALID_ARGUMENT;
    const std::shared_ptr<const RZoneRules> from = ResolveZoneRules(fromTzid);
    if (!from) return STG_E_PATHNOTFOUND;
    const std::shared_ptr<const RZoneRules> to = ResolveZoneRules(toTzid);
    if (!to) return STG_E_PATHNOTFOUND;
    SYSTEMTIME utc{}, local{};
    if (from->LocalToUtc(*inOut, utc) && to->UtcToLocal(utc, local)) {
        *inOut = local;
    }
    return R_OK;
}
