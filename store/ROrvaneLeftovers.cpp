// Leftovers of work that a crash cut short, cleared when the store opens: temporary files of item
// writes whose writer no longer runs, and what an account deletion recorded but had not yet
// removed (its folder, password and grant). Folders and secrets the store has no record of are
// never touched: the settings are shared with other data folders, and a store that lost its
// rows (moved aside, emptied) must not take the accounts' files and passwords with it.
#include "store/ROrvaneDataManager.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/StaleTempFiles.h"
#include "store/sqlite/CppSQLite3Table.h"
#include "store/sqlite/SqlTextBuilders.h"
#include "store/sqlite/StoreTransaction.h"

namespace {

namespace fs = std::filesystem;

// The folders directly in `folder`, symbolic links left out.
std::set<std::string> FoldersIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code ignored;
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
            names.insert(entry->path().filename().string());
        }
    }
    return names;
}

}  // namespace

void ROrvaneDataManager::RemoveLeftovers() {
    const fs::path accounts(accountsDir.ToUtf8().Str());
    // Item files live in calendar folders, two levels down.
    for (const std::string& account : FoldersIn(accounts)) {
        static_cast<void>(platform::RemoveStaleTempFiles((accounts / account).string()));  // a count only
        for (const std::string& calendar : FoldersIn(accounts / account)) {
            static_cast<void>(platform::RemoveStaleTempFiles((accounts / account / calendar).string()));
        }
    }
    FinishRecordedDeletions();
}

void ROrvaneDataManager::FinishRecordedDeletions() {
    // Inside a write transaction: no other connection adds or deletes an account meanwhile.
    StoreTransaction transaction(*this);
    // The record is made by the first deletion; a store without it has nothing to finish.
    CppSQLite3Table rows;
    if (transaction.Failure() != R_OK || !HasDeletionRecord() ||
        ExecuteSql("select guid, localDirPath from DeletedAccounts where guid not in (select guid from Accounts);",
                   SQL_MODE_GTBL, this, &rows) != R_OK) {
        return;  // tried again at the next open
    }
    for (int row = 0; row < rows.numRows(); ++row) {
        rows.setRow(row);
        AccountRecord account;
        account.Clear();
        account.guid = rows.getStringField("guid");
        account.localDirPath = rows.getStringField("localDirPath");
        if (RemoveDeletedAccountsFiles(account) == R_OK) {
            static_cast<void>(ForgetDeletion(transaction, account.guid));  // a failure leaves it for the next open
        }
    }
    // A record whose guid has an account again (added anew) has nothing left to finish.
    static_cast<void>(transaction.Exec("delete from DeletedAccounts where guid in (select guid from Accounts);"));
    static_cast<void>(transaction.Commit());  // a failure leaves the records for the next open
}

bool ROrvaneDataManager::HasDeletionRecord() {
    CppSQLite3Table table;
    if (ExecuteSql("select name from sqlite_master where type = 'table' and name = 'DeletedAccounts';", SQL_MODE_GTBL,
                   this, &table) != R_OK) {
        return false;
    }
    return table.numRows() > 0;
}

RResult ROrvaneDataManager::RemoveDeletedAccountsFiles(const AccountRecord& account) {
    RResult result = account.localDirPath.IsEmpty() ? R_OK : DeleteStoredFolder(account.localDirPath);
    AccountRecord keyed = account;
    if (const RResult deleted = DeleteAccountPassword(&keyed); result == R_OK) {
        result = deleted;
    }
    if (const RResult deleted = DeleteAccountGrant(account.guid); result == R_OK) {
        result = deleted;
    }
    return result;
}

RResult ROrvaneDataManager::ForgetDeletion(StoreTransaction& transaction, const CStringA& guid) {
    CStringA sql;
    sql.Format("delete from DeletedAccounts where guid = %s;", SqlQuote(guid).GetString());
    return transaction.Exec(sql);
}
