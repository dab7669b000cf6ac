/*
 * Runs a select into a table through ExecuteSql in table mode and raises the access layer's
 * exception when it fails.
 */
#include "store/sqlite/SelectRows.h"

#include "store/ROrvaneDataManager.h"
#include "store/sqlite/CppSQLite3Exception.h"
#include "store/sqlite/CppSQLite3Table.h"

void SelectRows(const char* sql, ROrvaneDataManager* store, CppSQLite3Table& table) {
    if (SelectRowsUnlessDamaged(sql, store, table) != R_OK) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Results pointer");
    }
}

RResult SelectRowsUnlessDamaged(const char* sql, ROrvaneDataManager* store, CppSQLite3Table& table) {
    const RResult result = ExecuteSql(sql, SQL_MODE_GTBL, store, &table);
    // Only a damaged file comes back as a code; SelectRows turns even that into the exception.
    if (result != R_OK && result != R_E_DATABASE_CORRUPT) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Results pointer");
    }
    return result;
}
