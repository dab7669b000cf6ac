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
#include <utility>
#include <vector>

#include "foundation/settings/SettingsKeys.h"
#include "platform/files/StaleTempFiles.h"
#include "platform/settings/HiveTree.h"
#include "platform/settings/SettingsHive.h"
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
    // The passwords and grants of accounts without a row.
    CppSQLite3Table rows;
    if (ExecuteSql("select guid from Accounts;", SQL_MODE_GTBL, this, &rows) == R_OK) {
        std::vector<CStringA> guids;
        for (int row = 0; row < rows.numRows(); ++row) {
            rows.setRow(row);
            guids.emplace_back(rows.getStringField("guid"));
        }
        RemoveSecretsOfOtherAccounts(guids);
    }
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

void ROrvaneDataManager::RemoveSecretsOfOtherAccounts(const std::vector<CStringA>& accountGuids) {
    // Compared as the hive compares names, without regard to ASCII letter case.
    std::set<std::u16string> owned;
    for (const CStringA& guid : accountGuids) {
        owned.insert(platform::hive::FoldName(CStringW::FromUtf8(guid.AsView()).GetString()));  // the password
        owned.insert(platform::hive::FoldName(GrantValueName(guid).GetString()));
    }
    HKEY keys = nullptr;
    if (platform::RegOpenKey(HKEY_CURRENT_USER, kAccountKeysKey, &keys) != ERROR_SUCCESS) {
        return;  // no secret is stored at all
    }
    // Listed first, removed after: a removal moves the values that follow it.
    std::vector<std::u16string> orphans;
    std::vector<char16_t> name(platform::kMaxValueNameChars + 1);
    for (DWORD index = 0;; ++index) {
        DWORD chars = static_cast<DWORD>(name.size());
        if (platform::RegEnumValue(keys, index, name.data(), &chars) != ERROR_SUCCESS) {
            break;
        }
        std::u16string value(name.data(), chars);
        if (owned.count(platform::hive::FoldName(value)) == 0) {
            orphans.push_back(std::move(value));
        }
    }
    for (const std::u16string& orphan : orphans) {
        // One that cannot be removed now is tried again at the next open.
        static_cast<void>(platform::RegDeleteValue(keys, orphan.c_str()));
    }
    static_cast<void>(platform::RegCloseKey(keys));  // closing a handle cannot fail in a way that matters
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
