// What a crash leaves is cleared when the store next opens: temporary files of item writes
// whose writer is gone, and the folders, passwords and grants of accounts whose deletion was
// recorded but cut short. Nothing else is removed, and a data folder used from another place
// (copied, moved, or beside other profiles sharing the settings) keeps working.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "foundation/settings/RegistryHelpers.h"
#include "foundation/settings/SettingsKeys.h"
#include "tests/store/data/OpenStoreFixture.h"

namespace orvane::test {
namespace {

// The id of a process that has ended.
pid_t EndedProcess() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

class LeftoversTest : public OpenStoreFixture {
protected:
    RResult Reopen() {
        if (store != nullptr) {
            store->Release();
        }
        store = new ROrvaneDataManager();
        return store->Open(CStringW::FromUtf8(dataDir.string()));
    }
    static void Touch(const std::filesystem::path& file) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "half written";
    }
};

TEST_F(LeftoversTest, TemporaryItemFilesOfEndedWritersGo) {
    MakeAccount("acc");
    MakeCalendar("acc", "cal");
    ASSERT_EQ(R_OK, store->WriteCalendarItemFile("kept", "item.ics", "cal", "acc"));
    const std::filesystem::path calendar = dataDir / "Accounts" / "acc" / "cal";
    const std::string gone = std::to_string(EndedProcess());
    const std::filesystem::path dead = calendar / ("item.ics.tmp-" + gone + "-7");
    const std::filesystem::path running = calendar / ("other.ics.tmp-" + std::to_string(getppid()) + "-0");
    const std::filesystem::path mine = calendar / ("third.ics.tmp-" + std::to_string(getpid()) + "-0");
    const std::filesystem::path unlike = calendar / "notes.tmp-abc";
    for (const auto& file : {dead, running, mine, unlike}) {
        Touch(file);
    }
    // An item write leaves nothing of its own behind.
    int before = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(calendar)) {
        ++before;
    }
    EXPECT_EQ(5, before);

    ASSERT_EQ(R_OK, Reopen());
    EXPECT_FALSE(std::filesystem::exists(dead));
    for (const auto& file : {running, mine, unlike, calendar / "item.ics"}) {
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
}

TEST_F(LeftoversTest, FoldersOfAccountsWithoutARowGoOnlyWhenTheRowsCouldBeRead) {
    MakeAccount("kept");
    MakeCalendar("kept", "cal");
    MakeAccount("deleted");
    const std::filesystem::path accounts = dataDir / "Accounts";
    // A delete cut short after its rows were gone (and its deletion recorded) left the folder
    // with its item files.
    Touch(accounts / "deleted" / "cal" / "item.ics");
    for (const char* sql : {"create table if not exists DeletedAccounts (guid TEXT, localDirPath TEXT);",
                            "insert into DeletedAccounts select guid, localDirPath from Accounts where guid = 'deleted';",
                            "delete from Accounts where guid = 'deleted';"}) {
        ASSERT_EQ(R_OK, ExecuteSql(sql, SQL_MODE_EXEC, store, nullptr));
    }
    Touch(accounts / "stray-file.txt");

    // While the Accounts table cannot be read, nothing can be told to be an orphan.
    ASSERT_EQ(R_OK, ExecuteSql("alter table Accounts rename to AccountsAside;", SQL_MODE_EXEC, store, nullptr));
    testing::internal::CaptureStderr();
    ASSERT_EQ(R_OK, Reopen());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::filesystem::exists(accounts / "deleted" / "cal" / "item.ics"));
    EXPECT_TRUE(std::filesystem::exists(accounts / "kept" / "cal"));

    ASSERT_EQ(R_OK, ExecuteSql("alter table AccountsAside rename to Accounts;", SQL_MODE_EXEC, store, nullptr));
    ASSERT_EQ(R_OK, Reopen());
    EXPECT_FALSE(std::filesystem::exists(accounts / "deleted"));
    EXPECT_TRUE(std::filesystem::exists(accounts / "kept" / "cal"));
    EXPECT_TRUE(std::filesystem::exists(accounts / "stray-file.txt")) << "only folders are account folders";
}

// A store that lost its rows (an emptied or replaced database file) knows nothing of the
// accounts' folders; it leaves them, with their item files, for the accounts when they return.
TEST_F(LeftoversTest, AStoreWithoutTheAccountsRowsLeavesTheirFolders) {
    MakeAccount("acc");
    MakeCalendar("acc", "cal");
    ASSERT_EQ(R_OK, store->WriteCalendarItemFile("kept", "item.ics", "cal", "acc"));
    store->Release();
    store = nullptr;
    std::ofstream(dataDir / "OrvaneDB.sqlite", std::ios::trunc).close();
    ASSERT_EQ(R_OK, Reopen());
    EXPECT_EQ(0, store->GetAccountCount());
    EXPECT_TRUE(std::filesystem::exists(dataDir / "Accounts" / "acc" / "cal" / "item.ics"));
}

TEST_F(LeftoversTest, PasswordsAndGrantsOfAccountsWithoutARowGo) {
    for (const char* guid : {"Kept", "deleted"}) {
        AccountRecord account;
        account.Clear();
        account.guid = guid;
        account.username = "me";
        account.password = (std::string(guid) + "-secret").c_str();
        account.OAuthAuthenticationGrant = (std::string(guid) + "-grant").c_str();
        ASSERT_EQ(R_OK, store->AddAccount(&account));
    }
    // A delete cut short after its rows were gone (and its deletion recorded) left the account's
    // secrets in the settings.
    for (const char* sql : {"create table if not exists DeletedAccounts (guid TEXT, localDirPath TEXT);",
                            "insert into DeletedAccounts select guid, localDirPath from Accounts where guid = 'deleted';",
                            "delete from Accounts where guid = 'deleted';"}) {
        ASSERT_EQ(R_OK, ExecuteSql(sql, SQL_MODE_EXEC, store, nullptr));
    }
    ASSERT_EQ(R_OK, Reopen());
    AccountRecord deleted;
    deleted.Clear();
    deleted.guid = "deleted";
    EXPECT_NE(R_OK, store->LoadAccountPassword(&deleted));
    EXPECT_STREQ("", deleted.password);
    CByteArray image;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, ReadRegistryBinary(kAccountKeysKey, u"deleted.OAuthGrant", image, 65536));
    AccountRecord kept;
    kept.Clear();
    ASSERT_EQ(R_OK, store->FindAccount("Kept", &kept));
    EXPECT_STREQ("Kept-secret", kept.password);
    EXPECT_STREQ("Kept-grant", kept.OAuthAuthenticationGrant);
}

// A data folder copied elsewhere (or moved, or restored from a backup) goes on storing: its
// calendars' files are written into the copy, and the original is left as it was.
TEST_F(LeftoversTest, ACopiedDataFolderStoresIntoItsOwnCalendars) {
    MakeAccount("acc");
    MakeCalendar("acc", "cal");
    ASSERT_EQ(R_OK, store->WriteCalendarItemFile("first", "item.ics", "cal", "acc"));
    store->Release();
    store = nullptr;
    const std::filesystem::path original = dataDir;
    dataDir = folder.Path() / "restored" / "Orvane";
    std::filesystem::create_directories(dataDir.parent_path());
    std::filesystem::copy(original, dataDir, std::filesystem::copy_options::recursive);

    ASSERT_EQ(R_OK, Reopen());
    EXPECT_EQ(R_OK, store->WriteCalendarItemFile("second", "item.ics", "cal", "acc"));
    EXPECT_EQ(R_OK, store->WriteCalendarItemFile("new", "new.ics", "cal", "acc"));
    CalendarRecord added;
    added.Clear();
    added.guid = "added";
    EXPECT_EQ(R_OK, store->AddCalendar("acc", &added));
    EXPECT_EQ("second", ReadBytes(dataDir / "Accounts" / "acc" / "cal" / "item.ics"));
    EXPECT_TRUE(std::filesystem::is_directory(dataDir / "Accounts" / "acc" / "added"));
    EXPECT_EQ("first", ReadBytes(original / "Accounts" / "acc" / "cal" / "item.ics"));
    EXPECT_FALSE(std::filesystem::exists(original / "Accounts" / "acc" / "cal" / "new.ics"));
    EXPECT_FALSE(std::filesystem::exists(original / "Accounts" / "acc" / "added"));
}

// Data folders of other profiles share the settings, and with them the accounts' secrets: opening
// one never takes the passwords and grants of the accounts of another.
TEST(SharedSettingsTest, OpeningAnotherDataFolderKeepsThisOnesSecrets) {
    TempFolder folder;
    const auto open = [&](const char* name) {
        ROrvaneDataManager* store = new ROrvaneDataManager();
        EXPECT_EQ(R_OK, store->Open(CStringW::FromUtf8((folder.Path() / name).string())));
        return store;
    };
    ROrvaneDataManager* first = open("first");
    AccountRecord account;
    account.Clear();
    account.guid = "first-account";
    account.password = "first-secret";
    account.OAuthAuthenticationGrant = "first-grant";
    ASSERT_EQ(R_OK, first->AddAccount(&account));
    first->Release();

    open("second")->Release();

    first = open("first");
    AccountRecord read;
    read.Clear();
    EXPECT_EQ(R_OK, first->FindAccount("first-account", &read));
    EXPECT_STREQ("first-secret", read.password);
    EXPECT_STREQ("first-grant", read.OAuthAuthenticationGrant);
    first->Release();
}

}  // namespace
}  // namespace orvane::test
