// The Calendars table. Rows are identified by (parentAccountGuid, guid); the table has no key,
// so AddCalendar looks the pair up first, inside its write transaction.
#include "store/ROrvaneDataManager.h"

#include <filesystem>
#include <system_error>

#include "store/files/DataFolderPaths.h"
#include "store/files/FileResult.h"
#include "store/sqlite/CppSQLite3Exception.h"
#include "store/sqlite/CppSQLite3Table.h"
#include "store/sqlite/SelectRows.h"
#include "store/sqlite/SqlTextBuilders.h"
#include "store/sqlite/StoreTransaction.h"

namespace {

// Builds the select behind every calendar read of one account. The account guid goes through
// SqlQuote, so it lands in the text as a quoted literal. "order by 1" sorts by the table's first
// column, which is guid in the created schema, so a position always names the same row while the
// set of calendars does not change.
CStringA SelectCalendars(const char* accountGuid) {
    CStringA sql;
    sql.Format("select * from Calendars where parentAccountGuid=%s order by 1;", SqlQuote(accountGuid).GetString());
    return sql;
}

// The record is reset and then filled by column name, so the order of the table's columns does not
// matter here. Integer columns come through getIntField and all others as text.
void ReadCalendarRow(const CppSQLite3Table& table, CalendarRecord* out) {
    out->Clear();
    out->guid = table.getStringField("guid");
    out->parentAccountGuid = table.getStringField("parentAccountGuid");
    out->displayName = table.getStringField("displayName");
    out->description = table.getStringField("description");
    out->calendarOrder = table.getIntField("calendarOrder");
    out->rgbValue = table.getStringField("rgbValue");
    out->enabled = table.getIntField("enabled");
    out->readOnly = table.getIntField("readOnly");
    out->subscriptionURL = table.getStringField("subscriptionURL");
    out->subscriptionLastRefreshed = table.getStringField("subscriptionLastRefreshed");
    out->ctag = table.getStringField("ctag");
    out->syncToken = table.getStringField("syncToken");
    out->pathURI = table.getStringField("pathURI");
    out->privileges = table.getStringField("privileges");
    out->resourceType = table.getStringField("resourceType");
    out->owner = table.getStringField("owner");
    out->supportedCalendarComponentSet = table.getStringField("supportedCalendarComponentSet");
    out->localDirPath = table.getStringField("localDirPath");
}

}  // namespace

// Selects every row of the account and counts them. On the access layer's exception it answers 0
// only when the store has found its file damaged; any other failure is raised on through
// AnswerDamage.
int ROrvaneDataManager::GetCalendarCount(const char* accountGuid) try {
    CppSQLite3Table table;
    SelectRows(SelectCalendars(accountGuid), this, table);
    return table.numRows();
} catch (const CppSQLite3Exception&) {
    return AnswerDamage(0);
}

// Decides by resource type first and then by component set. For example, a type listing calendar
// with set "VEVENT VTODO" stays true. A type listing subscribed with "VEVENT" becomes true even
// without calendar. A set of "VTODO" alone forces false.
bool ROrvaneDataManager::IsEventCalendar(const CalendarRecord& record) {
    const CStringA& type = record.resourceType;
    const CStringA& set = record.supportedCalendarComponentSet;
    // Whole names of the list: calendar-proxy-read and the like are no calendars.
    bool result = HasListedName(type, "calendar");
    // A scheduling inbox or outbox holds scheduling messages, even where it is a calendar too.
    if (HasListedName(type, "schedule-inbox") || HasListedName(type, "schedule-outbox")) {
        // This return comes before the subscribed and VTODO tests, so no component set can turn a
        // scheduling box into an event calendar.
        return false;
    }
    if (HasListedName(type, "subscribed") && set.Find("VEVENT") >= 0) {
        result = true;
    }
    // A to-do-only set overrides both earlier outcomes, including the subscribed case above.
    if (set.Find("VTODO") >= 0 && set.Find("VEVENT") < 0) {
        result = false;
    }
    return result;
}

// Any failed look-up, such as a bad position or a damaged store, answers false, the same as a
// calendar that holds no events.
bool ROrvaneDataManager::IsEventCalendarAt(const char* accountGuid, int position) {
    CalendarRecord record;
    if (GetCalendar(accountGuid, position, &record) != R_OK) {
        return false;
    }
    return IsEventCalendar(record);
}

// The arguments are checked before any select runs, so a null `out` or a negative position costs
// no database read.
RResult ROrvaneDataManager::GetCalendar(const char* accountGuid, int position, CalendarRecord* out) try {
    if (out == nullptr) {
        return R_E_INVALID_ARGUMENT;
    }
    if (position < 0) {
        return R_E_INVALID_INDEX;
    }
    CppSQLite3Table table;
    SelectRows(SelectCalendars(accountGuid), this, table);
    // The position counts rows in guid order. With three calendars, positions 0 to 2 are valid and
    // 3 returns R_E_INVALID_INDEX.
    if (position >= table.numRows()) {
        return R_E_INVALID_INDEX;
    }
    table.setRow(position);
    ReadCalendarRow(table, out);
    return R_OK;
} catch (const CppSQLite3Exception&) {
    return AnswerDamage(R_E_DATABASE_CORRUPT);
}

// Returns the first row in guid order whose pathURI equals `path` exactly. A miss returns whatever
// FindFirstRow reports.
RResult ROrvaneDataManager::FindCalendarByPath(const char* accountGuid, const char* path, CalendarRecord* out) try {
    if (path == nullptr || out == nullptr) {
        return R_E_INVALID_ARGUMENT;
    }
    return FindFirstRow(SelectCalendars(accountGuid), this, out, ReadCalendarRow,
                        [path](const CalendarRecord& row) { return row.pathURI == path; });
} catch (const CppSQLite3Exception&) {
    return AnswerDamage(R_E_DATABASE_CORRUPT);
}

// Matches on the guid within the account only. AddCalendar reads STG_E_PATHNOTFOUND from here as
// "no such calendar".
RResult ROrvaneDataManager::FindCalendar(const char* accountGuid, const char* calendarGuid, CalendarRecord* out) try {
    if (calendarGuid == nullptr || out == nullptr) {
        return R_E_INVALID_ARGUMENT;
    }
    return FindFirstRow(SelectCalendars(accountGuid), this, out, ReadCalendarRow,
                        [calendarGuid](const CalendarRecord& row) { return row.guid == calendarGuid; });
} catch (const CppSQLite3Exception&) {
    return AnswerDamage(R_E_DATABASE_CORRUPT);
}

RResult ROrvaneDataManager::AddCalendar(const char* accountGuid, CalendarRecord* record) {
    if (accountGuid == nullptr || record == nullptr) {
        return R_E_INVALID_ARGUMENT;
    }
    // The look-up and the insert are one transaction, so no other writer can add the same
    // calendar in between.
    StoreTransaction transaction(*this);
    CalendarRecord existing;
    // Only STG_E_PATHNOTFOUND lets the add go on. A found row becomes R_E_ALREADY_EXISTS, and any
    // other failure, such as damage, is returned as it is.
    if (const RResult found = FindCalendar(accountGuid, record->guid, &existing); found != STG_E_PATHNOTFOUND) {
        return found == R_OK ? R_E_ALREADY_EXISTS : found;
    }
    // The calendar's folder lives in its account's folder; without a stored account there is
    // nowhere to put it, and a guid that makes no safe folder name is refused.
    AccountRecord account;
    account.Clear();
    // A missing account turns into STG_E_PATHNOTFOUND, while damage is passed through unchanged.
    if (const RResult found = FindAccount(accountGuid, &account); found != R_OK) {
        return found == R_E_DATABASE_CORRUPT ? found : STG_E_PATHNOTFOUND;
    }
    CStringA folder;
    if (const RResult built = BuildChildPath(account.localDirPath, record->guid, folder); built != R_OK) {
        return built;
    }
    // The caller's record is overwritten with the folder actually used, whatever localDirPath it
    // carried in.
    record->localDirPath = folder;

    // Column names and values grow in step, so the two lists stay aligned in the insert.
    // parentAccountGuid comes from the argument, not from the record.
    CStringA columns;
    CStringA values;
    AppendSqlTextColumn(columns, values, "guid", record->guid);
    AppendSqlTextColumn(columns, values, "parentAccountGuid", accountGuid);
    AppendSqlTextColumn(columns, values, "displayName", record->displayName);
    AppendSqlTextColumn(columns, values, "description", record->description);
    AppendSqlIntColumn(columns, values, "calendarOrder", record->calendarOrder);
    AppendSqlTextColumn(columns, values, "rgbValue", record->rgbValue);
    AppendSqlIntColumn(columns, values, "enabled", record->enabled);
    AppendSqlTextColumn(columns, values, "subscriptionURL", record->subscriptionURL);
    AppendSqlTextColumn(columns, values, "subscriptionLastRefreshed", record->subscriptionLastRefreshed);
    AppendSqlTextColumn(columns, values, "ctag", record->ctag);
    AppendSqlTextColumn(columns, values, "syncToken", record->syncToken);
    AppendSqlTextColumn(columns, values, "pathURI", record->pathURI);
    AppendSqlTextColumn(columns, values, "privileges", record->privileges);
    AppendSqlTextColumn(columns, values, "resourceType", record->resourceType);
    AppendSqlTextColumn(columns, values, "owner", record->owner);
    AppendSqlTextColumn(columns, values, "supportedCalendarComponentSet", record->supportedCalendarComponentSet);
    AppendSqlTextColumn(columns, values, "localDirPath", record->localDirPath);
    CStringA sql;
    sql.Format("insert into Calendars (%s) values (%s);", columns.GetString(), values.GetString());
    // The row is inserted before the folder is made. A folder failure can then still drop the row
    // through Fail, and no folder is left for a row that was never stored.
    if (const RResult inserted = transaction.Exec(sql); inserted != R_OK) {
        return inserted;
    }
    // The row and the folder land together: a calendar whose items could never be written is
    // not stored.
    std::error_code error;
    // create_directories returns false when the folder already existed. That outcome sets no
    // error, so the add goes on to commit.
    const bool madeFolder = std::filesystem::create_directories(std::filesystem::path(folder.Str()), error);
    if (error) {
        return transaction.Fail(ResultFromErrno(error.value()));
    }
    const RResult committed = transaction.Commit();
    // Only a folder this call made is removed after a failed commit. A folder that existed before
    // is kept.
    if (committed != R_OK && madeFolder) {
        static_cast<void>(DeleteStoredFolder(folder));  // best effort: the row is not stored either way
    }
    return committed;
}

// Rewrites the descriptive fields of the row keyed by guid and account. guid, parentAccountGuid,
// pathURI and localDirPath keep their stored values.
RResult ROrvaneDataManager::UpdateCalendar(const char* accountGuid, CalendarRecord* record) {
    if (accountGuid == nullptr || record == nullptr) {
        return R_E_INVALID_ARGUMENT;
    }
    CStringA list;
    AppendSqlTextAssignment(list, "displayName", record->displayName);
    AppendSqlTextAssignment(list, "description", record->description);
    AppendSqlIntAssignment(list, "calendarOrder", record->calendarOrder);
    AppendSqlTextAssignment(list, "rgbValue", record->rgbValue);
    AppendSqlIntAssignment(list, "enabled", record->enabled);
    AppendSqlTextAssignment(list, "subscriptionURL", record->subscriptionURL);
    AppendSqlTextAssignment(list, "subscriptionLastRefreshed", record->subscriptionLastRefreshed);
    AppendSqlTextAssignment(list, "ctag", record->ctag);
    AppendSqlTextAssignment(list, "syncToken", record->syncToken);
    AppendSqlTextAssignment(list, "privileges", record->privileges);
    AppendSqlTextAssignment(list, "resourceType", record->resourceType);
    AppendSqlTextAssignment(list, "owner", record->owner);
    AppendSqlTextAssignment(list, "supportedCalendarComponentSet", record->supportedCalendarComponentSet);
    CStringA sql;
    sql.Format("update Calendars set %s where guid = %s and parentAccountGuid = %s;", list.GetString(),
               SqlQuote(record->guid).GetString(), SqlQuote(accountGuid).GetString());
    // The statement text is built before the transaction opens, so the write lock is held only for
    // the exec and the commit.
    StoreTransaction transaction(*this);
    static_cast<void>(transaction.Exec(sql));  // a failure is kept by the transaction and returned by Commit
    return transaction.Commit();
}

RResult ROrvaneDataManager::DeleteCalendar(const char* accountGuid, CalendarRecord& record) {
    if (accountGuid == nullptr) {
        return R_E_INVALID_ARGUMENT;
    }
    const CStringA account = SqlQuote(accountGuid);
    const CStringA calendar = SqlQuote(record.guid);
    // The rows go together in one transaction; the folder (with the item files) only after
    // them, so no row is ever left naming files that are gone.
    {
        // Item rows are deleted before the calendar row, both inside the same transaction.
        // TouchAccount lets the caches learn, once the transaction ends, that this account's data
        // changed.
        StoreTransaction transaction(*this);
        CStringA sql;
        sql.Format("delete from CalendarItems where parentAccountGuid=%s and parentCalendarGuid=%s;",
                   account.GetString(), calendar.GetString());
        static_cast<void>(transaction.Exec(sql));  // a failure is kept by the transaction and returned by Commit
        sql.Format("delete from Calendars where parentAccountGuid=%s and guid=%s;", account.GetString(),
                   calendar.GetString());
        static_cast<void>(transaction.Exec(sql));
        transaction.TouchAccount(accountGuid);
        // A failed commit returns before the folder is touched, so files are never removed while
        // their rows remain.
        if (const RResult committed = transaction.Commit(); committed != R_OK) {
            return committed;
        }
    }
    // Runs after the braces have ended the transaction. DeleteStoredFolder removes the path only
    // when it lies below the Accounts folder.
    return DeleteStoredFolder(record.localDirPath);
}

RResult ROrvaneDataManager::DeleteCalendarByGuid(const char* accountGuid, const char* calendarGuid) {
    CalendarRecord record;
    // Every failure except R_E_DATABASE_CORRUPT answers R_OK, so deleting a calendar that is
    // already gone succeeds.
    if (const RResult found = FindCalendar(accountGuid, calendarGuid, &record); found != R_OK) {
        // No such calendar is nothing to delete; a store that cannot be read says so.
        return found == R_E_DATABASE_CORRUPT ? found : R_OK;
    }
    return DeleteCalendar(accountGuid, record);
}
