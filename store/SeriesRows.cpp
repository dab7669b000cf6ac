/*
 * Reads one item's series rows and one item's stored file on behalf of the store. ReadSeriesRows
 * selects every CalendarItems row for a guid within one calendar and account, ordered by
 * recurrenceID, and moves the rows with an empty recurrenceID to the front. ReadCalendarItemFile
 * looks the calendar up through the store and accepts its folder only if it lies strictly below
 * the accounts folder. It then reads the whole file as bytes, provided the file is no larger than
 * a set limit.
 */
#include "store/SeriesRows.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <filesystem>

#include "store/ROrvaneDataManager.h"
#include "store/files/DataFolderPaths.h"
#include "store/sqlite/CppSQLite3Table.h"
#include "store/sqlite/SelectRows.h"
#include "store/sqlite/SqlTextBuilders.h"

namespace {

// Null guids and names become "", so each query and path is built from a real string.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// 64u << 20 is 67,108,864 bytes. A larger file gives R_E_BAD_FORMAT before anything is read.
constexpr std::uintmax_t kLargestItemFile = 64u << 20;

}  // namespace

RResult ReadSeriesRows(ROrvaneDataManager* store, const char* guid, const char* calendarGuid,
                       const char* accountGuid, std::vector<CalendarItemRecord>& out) {
    // out is cleared first, so any failure leaves it empty.
    out.clear();
    if (store == nullptr) {
        return R_E_INVALID_ARGUMENT;
    }
    CStringA sql;
    sql.Format(
        "select * from CalendarItems where parentAccountGuid=%s and parentCalendarGuid=%s and guid=%s "
        "order by recurrenceID;",
        SqlQuote(Text(accountGuid)).GetString(), SqlQuote(Text(calendarGuid)).GetString(),
        SqlQuote(Text(guid)).GetString());
    CppSQLite3Table table;
    if (const RResult read = SelectRowsUnlessDamaged(sql, store, table); read != R_OK) {
        return read;
    }
    for (int row = 0; row < table.numRows(); ++row) {
        table.setRow(row);
        CalendarItemRecord record;
        ReadCalendarItemRow(table, &record);
        out.push_back(std::move(record));
    }
    // NULL and "" sort first either way, but make the master's place certain.
    std::stable_partition(out.begin(), out.end(),
                          [](const CalendarItemRecord& r) { return r.recurrenceID.IsEmpty(); });
    return R_OK;
}

RResult ReadCalendarItemFile(ROrvaneDataManager* store, const char* fileName, const char* calendarGuid,
                             const char* accountGuid, std::string& out) {
    out.clear();
    if (store == nullptr) {
        return R_E_INVALID_ARGUMENT;
    }
    CalendarRecord calendar;
    if (store->FindCalendar(Text(accountGuid), Text(calendarGuid), &calendar) != R_OK) {
        return STG_E_PATHNOTFOUND;
    }
    CStringA path;
    // A folder equal to the accounts folder itself is refused, as is any folder outside it. The
    // file name passes through LocalItemFileName before it is joined to the folder.
    if (!IsStrictlyBelow(calendar.localDirPath, store->AccountsDir().ToUtf8()) ||
        BuildChildPath(calendar.localDirPath, LocalItemFileName(CStringA(Text(fileName))), path) != R_OK) {
        return STG_E_PATHNOTFOUND;
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path.GetString(), error);
    if (error) {
        // A missing file maps to STG_E_PATHNOTFOUND. Any other filesystem error returns its raw
        // system error value.
        return error == std::errc::no_such_file_or_directory ? STG_E_PATHNOTFOUND : error.value();
    }
    if (size > kLargestItemFile) {
        return R_E_BAD_FORMAT;
    }
    std::ifstream file(path.GetString(), std::ios::binary);
    if (!file) {
        return errno != 0 ? errno : STG_E_PATHNOTFOUND;
    }
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // Only bad() is tested, because reaching the end of the file sets eofbit, which is normal. A
    // real read error discards the partial content.
    if (file.bad()) {
        out.clear();
        return EIO;
    }
    return R_OK;
}
