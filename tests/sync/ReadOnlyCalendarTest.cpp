// A calendar the server lets the user only read, against a real server whose rights say so.
#include "tests/sync/ServerEndToEnd.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace orvane::test;

namespace {

// Radicale whose rights give alice only reading of her collection "read-only", kept as her
// other calendars are.
struct RadicaleWithRightsServer {
    // Names this server type in the typed tests' names; Available and CalendarPath match
    // RadicaleServer, so only the rights differ.
    static constexpr char kName[] = "radicale-rights";
    static bool Available() { return RadicaleServer::Available(); }
    // Builds on the ordinary Radicale config: it reads that config back, swaps its owner_only
    // rights for a rights file, writes the result as rights.config and starts the server with that
    // file instead.
    static std::string Start(const TempFolder& folder, ServerProcess& server) {
        std::string config;
        {
            // The braces close the input stream before the config is written out again under a new
            // name.
            std::ifstream in(WriteRadicaleConfig(folder.Str()));
            config.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::string rights = folder.Str() + "/rights";
        // Four sections: alice gets only r on alice/read-only, every user gets RW on their own
        // home, rw on each collection directly under it, and R at the root.
        std::ofstream(rights) << "[read-only]\nuser: alice\ncollection: alice/read-only\npermissions: r\n"
                                 "[home]\nuser: .+\ncollection: {user}\npermissions: RW\n"
                                 "[calendars]\nuser: .+\ncollection: {user}/[^/]+\npermissions: rw\n"
                                 "[root]\nuser: .+\ncollection:\npermissions: R\n";
        const std::string ownerOnly = "type = owner_only";
        // The find must hit: if the base config lacks the owner_only line, find returns npos and
        // replace throws std::out_of_range before any server starts.
        config.replace(config.find(ownerOnly), ownerOnly.size(), "type = from_file\nfile = " + rights);
        const std::string path = folder.Str() + "/rights.config";
        std::ofstream(path) << config;
        // Made in the server's folder: the rights would refuse alice making it.
        const std::filesystem::path readOnly =
            std::filesystem::path(folder.Str()) / "collections" / "collection-root" / "alice" / "read-only";
        std::filesystem::create_directories(readOnly);
        // The props file tags the folder as a VCALENDAR with a display name, so the server lists
        // it among alice's calendars.
        std::ofstream(readOnly / ".Radicale.props")
            << R"({"tag": "VCALENDAR", "D:displayname": "Shared with me", "ICAL:calendar-order": "1"})";
        // The same user and password that NewAccount and NewCalendar log in with.
        std::ofstream(folder.Str() + "/users") << "alice:secret\n";
        return server.Start({"/usr/bin/radicale", "-C", path}, folder.Str() + "/log", std::chrono::seconds(20));
    }
    static std::string CalendarPath(const std::string& name) { return "/alice/" + name + "/"; }
};

class ReadOnlyCalendar : public EndToEnd<RadicaleWithRightsServer> {};

}  // namespace

TEST_F(ReadOnlyCalendar, IsNeitherOfferedNorChosenForNewEvents) {
    const std::string work = NewCalendar("Work");
    RRef<ROrvaneAccount> account = NewAccount();
    ASSERT_EQ(R_OK, RefreshAndWait(*account, 0));

    // Collects the path of each calendar the account counts as usable; the read-only one must be
    // among them, beside Work, so the later checks are about offering and choosing, not listing.
    std::set<std::string> paths;
    for (const RRef<ROrvaneCalendar>& calendar : account->Calendars()) {
        if (calendar->IsUsableCalendar()) paths.insert(calendar->GetRecord().pathURI.Str());
    }
    ASSERT_EQ(paths, (std::set<std::string>{"/alice/read-only/", work}));
    for (const RRef<ROrvaneCalendar>& calendar : account->Calendars()) {
        // Only the collection whose rights give alice reading alone is flagged read-only; Work and
        // any other listed calendar must not be.
        EXPECT_EQ(calendar->IsReadOnly(), calendar->GetRecord().pathURI == "/alice/read-only/")
            << calendar->GetRecord().pathURI.Str();
    }
    std::set<std::string> offered;
    // Names from the combo-box list: the read-only calendar, though usable, must not be among
    // them.
    for (const auto& [name, guid] : account->FillCalendarComboBox(false)) offered.insert(name.Str());
    EXPECT_EQ(offered, std::set<std::string>{"Work"});
    // With the read-only calendar out of the running, the default must be Work's path, not merely
    // some calendar.
    RRef<ROrvaneCalendar> chosen = account->GetDefaultCalendar();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->GetRecord().pathURI.Str(), work);
}
