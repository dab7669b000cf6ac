/*
 * Opening the store creates a new database, upgrades an older one or refuses a file it cannot use,
 * and these tests check each outcome. MakeOldDatabase writes a database file through its own
 * SQLite connection, giving the item and zone tables only the columns that an OldSchema marks as
 * present. Each test prepares the file first and then calls Reopen, which drops any open store and
 * opens a new one on the data folder. The results are read with Scalar and Columns, and Dump
 * records the whole database before and after an open so the two can be compared.
 */
#include "tests/store/data/CalendarText.h"
#include "tests/store/data/OpenStoreFixture.h"
#include "tests/support/WithoutOverridingPermissions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace orvane::test {
namespace {

// Older databases, made the way earlier versions of the program made them.
const char* const kOldTables[] = {
    "create table DatabaseInfo(description TEXT, version INTEGER);",
    "insert into DatabaseInfo values ('Brenmoor Technologies Orvane Database', 1);",
    "create table Accounts (guid TEXT UNIQUE PRIMARY KEY, description TEXT, username TEXT, refreshInterval INTEGER, "
    "address TEXT, showInSeparateWindow INTEGER, enabled INTEGER, localDirPath TEXT, OAuthAuthenticationGrant TEXT);",
    "create table Calendars (guid TEXT, parentAccountGuid TEXT, displayName TEXT, description TEXT, calendarOrder "
    "INTEGER, rgbValue TEXT, enabled INTEGER, readOnly INTEGER, subscriptionURL TEXT, subscriptionLastRefreshed TEXT, "
    "ctag TEXT, syncToken TEXT, pathURI TEXT, privileges TEXT, resourceType TEXT, owner TEXT, "
    "supportedCalendarComponentSet TEXT, localDirPath TEXT);",
    "insert into Accounts (guid, description) values ('acc', 'Kept');",
    "insert into Calendars (guid, parentAccountGuid, ctag) values ('cal', 'acc', 'tag-1');",
};

// Each flag says whether the older database has one column: daylightStart and standardStart for
// the TimeZones columns daylightDTStart and standardDTStart, whiteRabbit for CalendarItems'
// whiteRabbitTimeZone, and scheduleTag for CalendarItems' scheduleTag.
struct OldSchema {
    bool daylightStart, standardStart, whiteRabbit, scheduleTag;
};

// Builds the shared tables from kOldTables, then the item and zone tables with only the flagged
// columns, then adds one item row and one zone row, so a purge on open shows up as a count of 0.
void MakeOldDatabase(const std::filesystem::path& file, OldSchema schema) {
    std::filesystem::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
    for (const char* sql : kOldTables) {
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)) << sql;
    }
    // For example, {false, false, true, true} ends this as "... sequence INTEGER,
    // whiteRabbitTimeZone TEXT, scheduleTag TEXT);" and gives the zones "(timeZoneID TEXT, olsonID
    // TEXT, standardName TEXT);".
    std::string items = "create table CalendarItems (guid TEXT, parentCalendarGuid TEXT, parentAccountGuid TEXT, "
                        "summary TEXT, dtStart TEXT, dtPatternStart TEXT, dtPatternEnd TEXT, rrule TEXT, "
                        "recurrenceID TEXT, sequence INTEGER";
    items += schema.whiteRabbit ? ", whiteRabbitTimeZone TEXT" : "";
    items += schema.scheduleTag ? ", scheduleTag TEXT" : "";
    items += ");";
    std::string zones = "create table TimeZones (timeZoneID TEXT, olsonID TEXT, standardName TEXT";
    zones += schema.daylightStart ? ", daylightDTStart TEXT" : "";
    zones += schema.standardStart ? ", standardDTStart TEXT" : "";
    zones += ");";
    for (const std::string& sql : {items, zones, std::string("insert into CalendarItems (guid, summary) values ('i1', 'x');"),
                                   std::string("insert into TimeZones (timeZoneID) values ('Europe/Berlin');")}) {
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sql;
    }
    sqlite3_close(db);
}

class SchemaUpgradeTest : public OpenStoreFixture {
protected:
    // The tables' definitions and every row, through a connection of its own; indexes the store
    // adds on open are left out.
    std::string Dump() {
        sqlite3* db = nullptr;
        sqlite3_open(DbFile().c_str(), &db);
        std::string text;
        // Writes each value followed by '|', with "NULL" for a null value, and ends each row with
        // a newline; returning 0 lets sqlite3_exec go on to the next row.
        const auto collect = [](void* out, int columns, char** values, char**) {
            for (int i = 0; i < columns; ++i) {
                *static_cast<std::string*>(out) += values[i] != nullptr ? values[i] : "NULL";
                *static_cast<std::string*>(out) += '|';
            }
            *static_cast<std::string*>(out) += '\n';
            return 0;
        };
        // Only tables are listed, ordered by name, and each table's rows are ordered by rowid, so
        // two dumps of unchanged data match byte for byte.
        sqlite3_exec(db, "select type, name, sql from sqlite_master where type = 'table' order by name;", collect,
                     &text, nullptr);
        for (const char* table : {"DatabaseInfo", "Accounts", "Calendars", "CalendarItems", "TimeZones"}) {
            sqlite3_exec(db, (std::string("select * from ") + table + " order by rowid;").c_str(), collect, &text,
                         nullptr);
        }
        sqlite3_close(db);
        return text;
    }
    // Only the data folder is chosen here, so a test can write or damage the database file before
    // its first Reopen opens a store on it.
    void SetUp() override { dataDir = folder.Path() / "BrenmoorTech" / "Orvane"; }
    std::filesystem::path DbFile() const { return dataDir / "OrvaneDB.sqlite"; }
    // The old store is released before the new one opens, so only one store holds the database
    // file at a time.
    RResult Reopen() {
        if (store != nullptr) {
            store->Release();
        }
        store = new ROrvaneDataManager();
        return store->Open(CStringW::FromUtf8(dataDir.string()));
    }
    long long Columns(const char* table, const char* column) {
        return Scalar(std::string("select count(*) from pragma_table_info('") + table + "') where name = '" + column +
                      "'");
    }
};

TEST_F(SchemaUpgradeTest, NewFolderGetsTheWholeSchema) {
    ASSERT_EQ(R_OK, Reopen());
    EXPECT_TRUE(std::filesystem::is_directory(dataDir / "Accounts"));
    EXPECT_EQ(4, Scalar("select count(*) from sqlite_master where type = 'table' and name in "
                        "('DatabaseInfo','Accounts','Calendars','CalendarItems')"));
    EXPECT_EQ(1, Scalar("select count(*) from sqlite_master where type = 'table' and name = 'TimeZones'"));
    EXPECT_EQ(3, Scalar("select count(*) from sqlite_master where type = 'index' and name in "
                        "('CalendarItemsIndexGuid','CalendarItemsIndexPatternStart','TimeZonesIndex')"));
    EXPECT_EQ(1, Scalar("select count(*) from DatabaseInfo where description = "
                        "'Brenmoor Technologies Orvane Database' and version = 1"));
    // The version starts at 1 in a new database, and a value written through SetDatabaseVersion is
    // read back through GetDatabaseVersion.
    EXPECT_EQ(1, store->GetDatabaseVersion());
    EXPECT_EQ(R_OK, store->SetDatabaseVersion(3));
    EXPECT_EQ(3, store->GetDatabaseVersion());

    // A second start upgrades nothing and keeps the one DatabaseInfo row.
    ASSERT_EQ(R_OK, Reopen());
    EXPECT_EQ(1, Scalar("select count(*) from DatabaseInfo"));
}

// Each older schema gains its missing columns; the purges that the upgrade calls for drop
// zone and item rows only, never accounts or calendars.
TEST_F(SchemaUpgradeTest, OlderSchemasGainTheirColumnsAndLoseOnlyWhatTheyMust) {
    // zonesLeft and itemsLeft are the row counts expected after the open; each table starts with
    // exactly one row.
    struct Case {
        OldSchema schema;
        long long zonesLeft, itemsLeft;
    } cases[] = {{{false, false, true, true}, 0, 0},
                 {{true, true, true, false}, 1, 0},
                 {{true, true, false, true}, 1, 1},
                 {{true, true, true, true}, 1, 1}};
    // The four cases are: both zone columns missing, which empties both tables; scheduleTag
    // missing, which empties only the items; whiteRabbitTimeZone missing, which keeps both; and
    // nothing missing, which keeps both.
    for (const Case& c : cases) {
        // Clearing the folder means every case upgrades a fresh file rather than one an earlier
        // case has already upgraded.
        std::filesystem::remove_all(dataDir);
        MakeOldDatabase(DbFile(), c.schema);
        const std::string before = Dump();
        // The upgrade writes messages to stderr, and capturing them keeps them out of the test
        // output.
        testing::internal::CaptureStderr();
        ASSERT_EQ(R_OK, Reopen());
        testing::internal::GetCapturedStderr();
        for (const auto& [table, column] : {std::pair{"TimeZones", "daylightDTStart"}, {"TimeZones", "standardDTStart"},
                                            {"CalendarItems", "whiteRabbitTimeZone"}, {"CalendarItems", "scheduleTag"}}) {
            EXPECT_EQ(1, Columns(table, column)) << column;
        }
        EXPECT_EQ(c.zonesLeft, Scalar("select count(*) from TimeZones"));
        EXPECT_EQ(c.itemsLeft, Scalar("select count(*) from CalendarItems"));
        EXPECT_EQ(1, Scalar("select count(*) from Accounts"));
        // Emptied calendars lose their tags too, so the next sync downloads everything again.
        EXPECT_EQ(1, Scalar(c.itemsLeft == 1 ? "select count(*) from Calendars where ctag = 'tag-1'"
                                             : "select count(*) from Calendars where ctag = '' and syncToken = ''"));
        // Every database gains the index of the date-range query's series select.
        EXPECT_EQ(1, Scalar("select count(*) from sqlite_master where name = 'CalendarItemsIndexSeries'"));
        store->Release();
        store = nullptr;
        // Only the case with every column present is compared in full, because the other cases
        // change tables or rows; Dump leaves out indexes, so the index added on open does not
        // count as a difference.
        if (c.itemsLeft == 1 && c.schema.whiteRabbit) {
            EXPECT_TRUE(before == Dump()) << "a current database keeps its tables and rows";
        }
    }
}

// A subscription emptied by an upgrade is downloaded again at once, not after its usual wait.
TEST_F(SchemaUpgradeTest, EmptiedSubscriptionsAreDueAgain) {
    // This older schema lacks scheduleTag, and the case table above shows that this empties the
    // items, which makes the subscription calendar one of the emptied ones.
    MakeOldDatabase(DbFile(), {true, true, true, false});
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(DbFile().c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                      "insert into Calendars (guid, parentAccountGuid, subscriptionURL, "
                                      "subscriptionLastRefreshed) values ('sub', 'acc', 'https://example.org/a.ics', "
                                      "'2026-12-10 08:00');",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(db);
    testing::internal::CaptureStderr();
    ASSERT_EQ(R_OK, Reopen());
    testing::internal::GetCapturedStderr();
    CalendarRecord subscription;
    ASSERT_EQ(R_OK, store->FindCalendar("acc", "sub", &subscription));
    // The last refresh time is cleared so the subscription counts as due, while its URL is kept.
    EXPECT_STREQ("", subscription.subscriptionLastRefreshed);
    EXPECT_STREQ("https://example.org/a.ics", subscription.subscriptionURL);
}

// The trigger aborts every delete from CalendarItems, so the purge fails. The open still returns
// R_OK, but the scheduleTag column is missing and the item row remains, which shows that the
// column change and the purge are undone together.
TEST_F(SchemaUpgradeTest, FailedPurgeLeavesTheOldDatabaseIntact) {
    MakeOldDatabase(DbFile(), {true, true, true, false});
    // Deleting item rows fails half-way through the upgrade.
    sqlite3* db = nullptr;
    sqlite3_open(DbFile().c_str(), &db);
    sqlite3_exec(db, "create trigger Keep before delete on CalendarItems begin select raise(abort, 'kept'); end;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);

    testing::internal::CaptureStderr();
    ASSERT_EQ(R_OK, Reopen());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, Columns("CalendarItems", "scheduleTag"));  // the added column went with the purge
    EXPECT_EQ(1, Scalar("select count(*) from CalendarItems"));
}

TEST_F(SchemaUpgradeTest, FileThatIsNotADatabaseIsRefusedUntouched) {
    std::filesystem::create_directories(dataDir);
    // 5000 bytes of 'Q' is long enough to fill a whole SQLite header and pages, yet it is not a
    // valid database.
    const std::string garbage(5000, 'Q');
    { std::ofstream(DbFile(), std::ios::binary) << garbage; }
    testing::internal::CaptureStderr();
    // Besides refusing the file, the store must leave its bytes unchanged and must not create the
    // Accounts folder.
    EXPECT_EQ(R_E_BAD_FORMAT, Reopen());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(garbage, ReadBytes(DbFile()));
    EXPECT_FALSE(std::filesystem::exists(dataDir / "Accounts"));
}

TEST_F(SchemaUpgradeTest, UnopenableDatabaseFailsAndEmptyFileGetsTheSchema) {
    // A folder where the database file should be cannot be opened at all, and this gives
    // R_E_EXCEPTION rather than R_E_BAD_FORMAT; an empty file, by contrast, is treated as a new
    // database.
    std::filesystem::create_directories(DbFile());  // a folder where the file should be
    EXPECT_EQ(R_E_EXCEPTION, Reopen());
    EXPECT_FALSE(std::filesystem::exists(dataDir / "Accounts"));
    std::filesystem::remove(DbFile());
    { std::ofstream(DbFile(), std::ios::binary); }
    ASSERT_EQ(R_OK, Reopen());
    EXPECT_EQ(1, Scalar("select count(*) from DatabaseInfo"));
}

TEST_F(SchemaUpgradeTest, ReadOnlyDatabaseIsRefusedUntouched) {
    MakeOldDatabase(DbFile(), {false, false, false, false});
    // Mode 0444 makes the file read-only, so the open must fail with R_E_ACCESS_DENIED and leave
    // the bytes recorded on the next line unchanged.
    ASSERT_EQ(0, chmod(DbFile().c_str(), 0444));
    const std::string before = ReadBytes(DbFile());
    RResult result = R_OK;
    store = new ROrvaneDataManager();
    // Root may write any file, so the store is opened without that power.
    orvane::test::WithoutOverridingPermissions([&] { result = store->Open(CStringW::FromUtf8(dataDir.string())); });
    EXPECT_EQ(R_E_ACCESS_DENIED, result);
    EXPECT_EQ(before, ReadBytes(DbFile()));
}

// A database made before the look-up by server file name had its index gains it on open, and the
// look-up then goes through it rather than through every row.
TEST_F(SchemaUpgradeTest, DatabaseWithoutTheNewIndexesGainsThem) {
    ASSERT_EQ(R_OK, Reopen());
    store->Release();
    store = nullptr;
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(DbFile().c_str(), &db));
    // Both indexes are dropped through a separate connection while no store is open, so the next
    // open has to create them again.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "drop index CalendarItemsIndexServerFileName; drop index CalendarItemsIndexSeries;",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(db);

    ASSERT_EQ(R_OK, Reopen());
    EXPECT_EQ(2, Scalar("select count(*) from sqlite_master where type = 'index' and name in "
                        "('CalendarItemsIndexServerFileName', 'CalendarItemsIndexSeries')"));
    CppSQLite3Table plan;
    // SQL_MODE_GTBL fills plan with the rows of the query plan, and the test then joins their
    // detail texts so it can search them for the index name.
    ASSERT_EQ(R_OK, ExecuteSql("explain query plan select * from CalendarItems where parentAccountGuid='a' and "
                               "parentCalendarGuid='c' and serverFileName='x.ics' order by 1;",
                               SQL_MODE_GTBL, store, &plan));
    std::string steps;
    for (int row = 0; row < plan.numRows(); ++row) {
        plan.setRow(row);
        steps += plan.getStringField("detail");
    }
    EXPECT_NE(std::string::npos, steps.find("CalendarItemsIndexServerFileName")) << steps;
}

// The checks of every open read the item table's pages only through a small cache of their own,
// so a store of many items does not open by filling memory with them.
TEST_F(SchemaUpgradeTest, OpeningAStoreOfManyItemsKeepsFewOfItsPagesInMemory) {
    ASSERT_EQ(R_OK, Reopen());
    MakeAccount("acc");
    MakeCalendar("acc", "cal");
    // 3000 events, each with a 1000-character text, make the file larger than 6 << 20 bytes
    // (6291456, which is 6 MiB), as the next assertion checks.
    ASSERT_EQ(R_OK, ImportText(store, EventsText("item", 3000, std::string(1000, 's'))));
    store->Release();
    store = nullptr;
    const auto fileBytes = static_cast<long long>(std::filesystem::file_size(DbFile()));
    ASSERT_GT(fileBytes, 6 << 20);

    // sqlite3_memory_used reports how many bytes SQLite currently holds. The growth during the
    // open must stay below a quarter of the file size; for a 6 MiB file that means under 1.5 MiB.
    const long long before = sqlite3_memory_used();
    store = new ROrvaneDataManager();
    ASSERT_EQ(R_OK, store->Open(CStringW::FromUtf8(dataDir.string())));
    EXPECT_LT(sqlite3_memory_used() - before, fileBytes / 4);
}

}  // namespace
}  // namespace orvane::test
