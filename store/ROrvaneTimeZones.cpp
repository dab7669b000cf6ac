// The TimeZones table: one row per VTIMEZONE identifier met in calendar data. The identifier is
// kept unique by AddTimeZone's look-up, made inside its write transaction.
#include "store/ROrvaneDataManager.h"

#include "ical/timezone/StoredZoneLookup.h"

#include "store/sqlite/CppSQLite3Exception.h"
#include "store/sqlite/CppSQLite3Table.h"
#include "store/sqlite/SelectRows.h"
#include "store/sqlite/SqlTextBuilders.h"
#include "store/sqlite/StoreTransaction.h"

namespace {

// Both GetTimeZoneCount and GetTimeZone run this same query, ordered by the table's first column.
// A position therefore names the same row across the two calls only while no zone is added or
// changed between them.
constexpr char kSelectZones[] = "select * from TimeZones order by 1;";

// Reads over the record as it stands (no clearing first).
void ReadZoneRow(const CppSQLite3Table& table, TimeZoneRecord* out) {
    // Columns are read by name, so the order of the table's columns does not matter. The offsets
    // pass 0.0 as CppSQLite3's value for a NULL field, so a missing offset reads as zero.
    out->timeZoneID = table.getStringField("timeZoneID");
    out->olsonID = table.getStringField("olsonID");
    out->daylightName = table.getStringField("daylightName");
    out->daylightOffsetFrom = table.getFloatField("daylightOffsetFrom", 0.0);
    out->daylightOffsetTo = table.getFloatField("daylightOffsetTo", 0.0);
    out->daylightRrule = table.getStringField("daylightRrule");
    out->daylightDTStart = table.getStringField("daylightDTStart");
    out->standardName = table.getStringField("standardName");
    out->standardOffsetFrom = table.getFloatField("standardOffsetFrom", 0.0);
    out->standardOffsetTo = table.getFloatField("standardOffsetTo", 0.0);
    out->standardRrule = table.getStringField("standardRrule");
    out->standardDTStart = table.getStringField("standardDTStart");
}

}  // namespace

// Counts by loading every row through kSelectZones rather than with a count query. If the
// exception path is taken, the caller gets whatever AnswerDamage makes of 0.
int ROrvaneDataManager::GetTimeZoneCount() try {
    CppSQLite3Table table;
    SelectRows(kSelectZones, this, table);
    return table.numRows();
} catch (const CppSQLite3Exception&) {
    return AnswerDamage(0);
}

// The checks run in a fixed order. A null out is rejected before any read, and a negative position
// is rejected before the query runs. With 3 rows, positions 0 to 2 are read and position 3 gives
// R_E_INVALID_INDEX. On every failure out is left as it was.
RResult ROrvaneDataManager::GetTimeZone(int position, TimeZoneRecord* out) try {
    if (out == nullptr) {
        return R_E_INVALID_ARGUMENT;
    }
    if (position < 0) {
        return R_E_INVALID_INDEX;
    }
    CppSQLite3Table table;
    SelectRows(kSelectZones, this, table);
    if (position >= table.numRows()) {
        return R_E_INVALID_INDEX;
    }
    table.setRow(position);
    ReadZoneRow(table, out);
    return R_OK;
} catch (const CppSQLite3Exception&) {
    return AnswerDamage(R_E_DATABASE_CORRUPT);
}

// Adds a zone, or updates it if its timeZoneID is already stored. The transaction opens before
// FindTimeZone, so the look-up and the insert or update form one write.
RResult ROrvaneDataManager::AddTimeZone(TimeZoneRecord* record) {
    if (record == nullptr) {
        return R_E_INVALID_ARGUMENT;
    }
    StoreTransaction transaction(*this);
    // scratch only receives the row that was found. Its fields are never used, because the update
    // takes every value from record.
    TimeZoneRecord scratch;
    if (FindTimeZone(*record, &scratch) == R_OK) {
        static_cast<void>(UpdateTimeZone(record));  // joins this transaction; its failure is returned by Commit
        const RResult result = transaction.Commit();
        NoteStoredZonesChanged();  // once more now that the change is committed
        return result;
    }
    // Names and values are appended in step, so the nth column name lines up with the nth value.
    // All twelve fields go in, timeZoneID included.
    CStringA columns;
    CStringA values;
    AppendSqlTextColumn(columns, values, "timeZoneID", record->timeZoneID);
    AppendSqlTextColumn(columns, values, "olsonID", record->olsonID);
    AppendSqlTextColumn(columns, values, "daylightName", record->daylightName);
    AppendSqlRealColumn(columns, values, "daylightOffsetFrom", record->daylightOffsetFrom);
    AppendSqlRealColumn(columns, values, "daylightOffsetTo", record->daylightOffsetTo);
    AppendSqlTextColumn(columns, values, "daylightRrule", record->daylightRrule);
    AppendSqlTextColumn(columns, values, "daylightDTStart", record->daylightDTStart);
    AppendSqlTextColumn(columns, values, "standardName", record->standardName);
    AppendSqlRealColumn(columns, values, "standardOffsetFrom", record->standardOffsetFrom);
    AppendSqlRealColumn(columns, values, "standardOffsetTo", record->standardOffsetTo);
    AppendSqlTextColumn(columns, values, "standardRrule", record->standardRrule);
    AppendSqlTextColumn(columns, values, "standardDTStart", record->standardDTStart);
    CStringA sql;
    sql.Format("insert into TimeZones (%s) values (%s);", columns.GetString(), values.GetString());
    static_cast<void>(transaction.Exec(sql));  // a failure is kept by the transaction and returned by Commit
    const RResult result = transaction.Commit();
    NoteStoredZonesChanged();  // the zone conversions keep answers per TZID until now
    return result;
}

// Rewrites the eleven other columns of the row whose timeZoneID matches. The identifier is only
// the key here and is never changed.
RResult ROrvaneDataManager::UpdateTimeZone(TimeZoneRecord* record) {
    if (record == nullptr) {
        return R_E_INVALID_ARGUMENT;
    }
    CStringA list;
    AppendSqlTextAssignment(list, "olsonID", record->olsonID);
    AppendSqlTextAssignment(list, "daylightName", record->daylightName);
    AppendSqlRealAssignment(list, "daylightOffsetFrom", record->daylightOffsetFrom);
    AppendSqlRealAssignment(list, "daylightOffsetTo", record->daylightOffsetTo);
    AppendSqlTextAssignment(list, "daylightRrule", record->daylightRrule);
    AppendSqlTextAssignment(list, "daylightDTStart", record->daylightDTStart);
    AppendSqlTextAssignment(list, "standardName", record->standardName);
    AppendSqlRealAssignment(list, "standardOffsetFrom", record->standardOffsetFrom);
    AppendSqlRealAssignment(list, "standardOffsetTo", record->standardOffsetTo);
    AppendSqlTextAssignment(list, "standardRrule", record->standardRrule);
    AppendSqlTextAssignment(list, "standardDTStart", record->standardDTStart);
    CStringA sql;
    sql.Format("update TimeZones set %s where timeZoneID = %s;", list.GetString(),
               SqlQuote(record->timeZoneID).GetString());
    // The SQL is built before the transaction opens. When this is called from AddTimeZone, its
    // transaction joins the one already open there.
    StoreTransaction transaction(*this);
    static_cast<void>(transaction.Exec(sql));  // a failure is kept by the transaction and returned by Commit
    const RResult result = transaction.Commit();
    // Runs whether or not the commit succeeded.
    NoteStoredZonesChanged();
    return result;
}

// Only key.timeZoneID is looked at, and the rest of key is ignored. FindFirstRow goes through the
// rows in kSelectZones order and stops at the first exact, case-sensitive match of the CStringA.
RResult ROrvaneDataManager::FindTimeZone(const TimeZoneRecord& key, TimeZoneRecord* out) try {
    if (out == nullptr) {
        return R_E_INVALID_ARGUMENT;
    }
    const CStringA wanted = key.timeZoneID;
    return FindFirstRow(kSelectZones, this, out, ReadZoneRow,
                        [&wanted](const TimeZoneRecord& row) { return row.timeZoneID == wanted; });
} catch (const CppSQLite3Exception&) {
    return AnswerDamage(R_E_DATABASE_CORRUPT);
}

RResult ROrvaneDataManager::FindTimeZoneByOlsonID(const char* olsonID, TimeZoneRecord* out) try {
    if (out == nullptr) {
        return R_E_INVALID_ARGUMENT;
    }
    // A null olsonID searches for the empty string. It can then match a row whose olsonID reads as
    // empty.
    const CStringA wanted = olsonID != nullptr ? olsonID : "";
    return FindFirstRow(kSelectZones, this, out, ReadZoneRow,
                        [&wanted](const TimeZoneRecord& row) { return row.olsonID == wanted; });
} catch (const CppSQLite3Exception&) {
    return AnswerDamage(R_E_DATABASE_CORRUPT);
}
