/*
 * Maps result codes to fixed English messages for dialogs. The texts are looked up by id in one
 * table that holds HTTP statuses and the program's own ids. ErrorTextForCode tries the whole code
 * first, then maps the code's low 16 bits onto a few of the program's own ids, and falls back to
 * the generic 599 text.
 */
#include "ui/dialogs/ErrorTexts.h"

#include <cstdint>

namespace {

struct ErrorText {
    int id;
    const char16_t* text;
};

// Ids are unique, so the linear search never has to choose between entries.
constexpr ErrorText kTexts[] = {
    {400, u"The server responded with 'Bad Format'.  An entity written to the server is syntactically invalid."},
    {401, u"The server responded with 'Unauthorized'.  The username & password may be incorrect."},
    {403, u"The server responded with 'Forbidden'.  The request was valid, but the server will not process it.  "
          u"Additionally, the username & password was correct."},
    {404, u"The server responded with 'Not Found'.  The request was valid, but the server cannot find the "
          u"requested item."},
    {407, u"The server responded with 'Proxy Authentication Required'.  Authentication or authorization for proxy "
          u"is required.  However, the username & password may be incorrect."},
    {409, u"The server responded with 'Conflict'.  The request could not be handled because the item already "
          u"exists on the server."},
    {412, u"The server responded with 'Precondition Failed'.  There is a newer version of the item on the server."},
    {500, u"The server responded with 'Internal Server Error'.  Something bad happened on the server."},
    {503, u"The server responded with 'Service Unavailable'.  The server is overloaded and busy.  Please try your "
          u"request later or contact your server administrator."},
    {30011, u"Data of ERROR_BAD_FORMAT was encountered."},
    {30026, u"Unexpected End of File Encountered.  While reading a file, resource, or event, the end of the file "
            u"was unexpectedly hit."},
    {30056, u"Invalid Password.  The server has responded with an invalid password.  Please verify your username "
            u"and password."},
    {30183, u"The item is already on the server (imported before, or written there by another program).  The "
            u"copy on the server was kept."},
    {31392, u"The calendar database (OrvaneDB.sqlite in the data folder named above) is damaged.  Orvane leaves it "
            u"as it is, shows what it can still read and stores nothing more.  Restore the file from a backup.  "
            u"Moving it aside makes Orvane start an empty calendar store: the accounts must then be added again."},
    {599, u"There is no additional information about this error."},
};

}  // namespace

// A linear scan; an id that is absent from the table gives nullptr.
const char16_t* FindErrorText(int id) {
    for (const ErrorText& entry : kTexts) {
        if (entry.id == id) return entry.text;
    }
    return nullptr;
}

// Never returns nullptr, since every id reached through the switch, including the fallback 599, is
// in the table. For example, 404 matches directly, a code whose low word is 183 gets the 30183
// text and a code of 0 gets the 599 text.
const char16_t* ErrorTextForCode(RResult code) {
    if (const char16_t* own = FindErrorText(code)) return own;
    // The low word is the Windows error number inside the program's own failure codes; a whole
    // match is needed, so an HTTP status such as 502 does not pass for one of them.
    switch (static_cast<std::uint32_t>(code) & 0xFFFFu) {
        case 38: return FindErrorText(30026);
        case 86: return FindErrorText(30056);
        case 11: return FindErrorText(30011);
        case 183: return FindErrorText(30183);
        case 1392: return FindErrorText(31392);
        default: return FindErrorText(599);
    }
}
