/*
 * Keeps the calendars under one calendar home and refreshes them from the server. Open gives the
 * home a new connection. LoadCalendars sends a Depth 1 PROPFIND and passes the body to
 * ParseCalendars, which loads the multistatus and walks it. WalkMultistatus finds each
 * DAV:response, and ParseResponseNode recurses through it with `current` passed by reference: the
 * response's own href, through FindOrCreateCalendar, picks the calendar that later properties go
 * to. calendars_ holds one reference per calendar, while lastListing_ only borrows them. Most
 * entries take the recursive mutex, so calls made during the parse can take it again.
 */
#include "dav/caldav/RCalDAVCalendarHome.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "dav/caldav/CalDAVRequestBodies.h"
#include "dav/caldav/OpenOnServer.h"
#include "dav/http/ParseAnswer.h"
#include "dav/http/StatusLine.h"
#include "dav/xml/DavNamespaces.h"
#include "dav/xml/MultistatusParse.h"

using platform::xml::XmlNode;

namespace {
using Guard = platform::RecursiveMutexLock;

// The leading decimal number of a text, 0 without one.
int LeadingNumber(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    // strtoll reads an optional sign and digits and stops at the first other character: "12px"
    // gives 12, and "px" gives 0.
    const long long value = std::strtoll(p, nullptr, 10);
    // Values outside ±2147483647 become 0, and so does -2147483648, because the lower bound is one
    // short of INT_MIN.
    return value > 2147483647LL || value < -2147483647LL ? 0 : static_cast<int>(value);
}

// Calls action on every calendar of the list.
template <typename Action>
void ForEachCalendar(const RList& calendars, Action action) {
    for (RListNode* node = calendars.head; node != nullptr; node = node->next) {
        // Every payload in the list is an RCalDAVCalendar, since FindOrCreateCalendar is the only
        // code shown that adds to the list.
        action(*static_cast<RCalDAVCalendar*>(node->payload));
    }
}

}  // namespace

RCalDAVCalendarHome::RCalDAVCalendarHome() = default;

RCalDAVCalendarHome::~RCalDAVCalendarHome() {
    Guard guard(mutex_);
    SafeRelease(connection_);
    ReleaseCalendars();
}

void RCalDAVCalendarHome::ReleaseCalendars() {
    // lastListing_ borrows from calendars_, so it is cleared before the calendars are released to
    // leave no dangling pointers behind.
    lastListing_.clear();
    listingRead_ = false;
    // This drops the reference the list has held since AddTail. The list is emptied afterwards, so
    // it never holds released nodes.
    ForEachCalendar(calendars_, [](RCalDAVCalendar& calendar) { calendar.Release(); });
    calendars_.RemoveAll();
}

RResult RCalDAVCalendarHome::Open(const char* host, int port, const char* homePath, bool secure, const char* user,
                                  const char* password) {
    Guard guard(mutex_);
    SafeRelease(connection_);
    connection_ = new (std::nothrow) RWebDAVConnection();
    // Here the old calendars are kept, but connection_ is null, so LoadCalendars fails with
    // R_E_INVALID_ARGUMENT until Open succeeds.
    if (connection_ == nullptr) return R_E_OUT_OF_MEMORY;
    // The kept calendars were opened on the previous server, so they go before the new one is set
    // up.
    ReleaseCalendars();
    const RResult result = connection_->Initialize(host, port, secure, user, password);
    if (result != 0) return result;
    return connection_->SetPath(homePath);
}

RResult RCalDAVCalendarHome::SetUserAgent(const char* text) {
    Guard guard(mutex_);
    if (connection_ != nullptr) connection_->SetUserAgent(text);
    // The user agent is set on every calendar already listed as well as on the home's connection.
    ForEachCalendar(calendars_, [&](RCalDAVCalendar& calendar) { calendar.SetUserAgent(text); });
    return 0;
}

RResult RCalDAVCalendarHome::GetConnection(RWebDAVConnection** out) {
    Guard guard(mutex_);
    if (out == nullptr) return R_E_INVALID_ARGUMENT;
    *out = connection_;
    // The caller gets its own reference and must release it, as HomePath in the principal does
    // with SafeRelease.
    if (connection_ != nullptr) connection_->AddRef();
    return 0;
}

RResult RCalDAVCalendarHome::SetCredentials(const char* user, const char* password) {
    Guard guard(mutex_);
    if (connection_ != nullptr) connection_->SetCredentials(user, password);
    ForEachCalendar(calendars_, [&](RCalDAVCalendar& calendar) { calendar.SetCredentials(user, password); });
    return 0;
}

RResult RCalDAVCalendarHome::SetBearerToken(const char* token) {
    Guard guard(mutex_);
    if (connection_ != nullptr) connection_->SetBearerToken(token);
    ForEachCalendar(calendars_, [&](RCalDAVCalendar& calendar) { calendar.SetBearerToken(token); });
    return 0;
}

RResult RCalDAVCalendarHome::LoadCalendars() {
    Guard guard(mutex_);
    if (connection_ == nullptr) return R_E_INVALID_ARGUMENT;
    // ParseAnswer hands the body of the answer to the lambda.
    return ParseAnswer(*connection_, connection_->Propfind(kDepth1Headers, kCalendarHomeBody),
                       [this](const char* body) { return ParseCalendars(body); });
}

RResult RCalDAVCalendarHome::ParseCalendars(const char* body) {
    Guard guard(mutex_);
    std::unique_ptr<platform::xml::XmlDocument> doc;
    const RResult loaded = LoadMultistatus(body, doc);
    if (loaded != 0) return loaded;
    // Once the body has loaded, the old listing and default calendar URL are cleared. An answer
    // that no longer names them then leaves them empty.
    lastListing_.clear();
    listingRead_ = false;
    scheduleDefaultCalendarUrl_.Empty();
    // An empty body leaves no document: the result is 0, but listingRead_ stays false, so
    // GetLastListing reports no listing.
    if (!doc) return loaded;
    const RResult walked = WalkMultistatus(doc->Root());
    // A walk that stops on an error may have filled lastListing_ in part. GetLastListing still
    // reports false for it.
    listingRead_ = walked == 0;
    return walked;
}

CStringA RCalDAVCalendarHome::GetScheduleDefaultCalendarUrl() {
    Guard guard(mutex_);
    return scheduleDefaultCalendarUrl_;
}

bool RCalDAVCalendarHome::GetLastListing(std::vector<RCalDAVCalendar*>* out) {
    Guard guard(mutex_);
    if (out == nullptr) return false;
    out->clear();
    if (!listingRead_) return false;
    for (RCalDAVCalendar* calendar : lastListing_) {
        // The reference is added because Open or the destructor may release the listed calendars
        // while the caller still holds them.
        calendar->AddRef();
        out->push_back(calendar);
    }
    return true;
}

RResult RCalDAVCalendarHome::WalkMultistatus(const XmlNode& node) {
    if (node.Is("response", kDavNamespace)) {
        RCalDAVCalendar* current = nullptr;
        // Each response starts with no calendar and no propstat status. An empty parent means only
        // the response's own child href can name a collection.
        return ParseResponseNode(node, current, nullptr, XmlNode());
    }
    for (auto child = node.FirstChild(); child; child = child.NextSibling()) {
        const RResult result = WalkMultistatus(child);
        if (result != 0) return result;
    }
    return 0;
}

RResult RCalDAVCalendarHome::ParseResponseNode(const XmlNode& node, RCalDAVCalendar*& current, int* statusHolder,
                                               const XmlNode& parent) {
    // Once a status of 400 or above has been read inside this propstat, the rest of its children
    // are skipped.
    if (statusHolder != nullptr && *statusHolder >= 400) return 0;
    const std::string_view name = node.LocalName();
    const std::string_view parentName = parent ? parent.LocalName() : std::string_view();

    if (name == "href") {
        if (parentName == "source") {
            if (current != nullptr) current->SetSourceUrl(node.Text().c_str());
            return 0;
        }
        // Only the response's own href names a collection; hrefs inside properties
        // (free-busy set, default calendar...) are values, not calendars.
        if (node.NamespaceUri() == kDavNamespace && parent.Is("response", kDavNamespace)) {
            return FindOrCreateCalendar(node.Text().c_str(), current);
        }
        return 0;
    }
    if (parentName == "resourcetype") {
        // "calendar" names the CalDAV calendar element only; one of another namespace is some
        // other kind of collection.
        const bool otherCalendar = name == "calendar" && node.NamespaceUri() != kCalDavNamespace;
        // A calendar element from another namespace is skipped. Every other resource type,
        // including DAV:collection, is added by its local name.
        if (current != nullptr && !otherCalendar) current->AddResourceType(std::string(name).c_str());
        return 0;
    }
    if (parentName == "supported-calendar-component-set") {
        // The whole markup is kept, so the component name attributes stay with it.
        if (current != nullptr) current->AddSupportedComponent(node.Markup().c_str());
        return 0;
    }
    if (node.Is("status", kDavNamespace)) {
        const int status = ParseStatusLine(node.Text());
        if (current != nullptr) current->SetStatus(status);
        if (statusHolder != nullptr) *statusHolder = status;
        return 0;
    }
    if (node.Is("propstat", kDavNamespace)) {
        // A calendar whose status is already 200 skips later propstats. Properties therefore come
        // from the first 200 propstat, and a 404 propstat before it does not block it.
        if (current != nullptr && current->GetStatus() == 200) return 0;
        // Each propstat gets its own status, so an error status in one propstat does not hide the
        // next.
        int fresh = 0;
        for (auto child = node.FirstChild(); child; child = child.NextSibling()) {
            const RResult result = ParseResponseNode(child, current, &fresh, node);
            if (result != 0) return result;
        }
        return 0;
    }
    if (node.Is("owner", kDavNamespace)) {
        if (current != nullptr) current->SetOwner(HrefValueText(node));
        return 0;
    }
    if (node.Is("displayname", kDavNamespace)) {
        if (current != nullptr) current->SetDisplayName(node.Text().c_str());
        return 0;
    }
    if (node.Is("privilege", kDavNamespace)) {
        // The privilege is the element inside (DAV:write, DAV:read...); the element has no text.
        for (auto privilege = node.FirstChild(); privilege && current != nullptr; privilege = privilege.NextSibling()) {
            current->AddPrivilege(std::string(privilege.LocalName()).c_str());
        }
        return 0;
    }
    if (node.Is("schedule-default-calendar-URL", kCalDavNamespace)) {
        // A value of the home (the inbox carries it), whichever collection's answer holds it.
        const CStringA path = HrefValueText(node);
        if (!path.IsEmpty()) {
            Guard guard(mutex_);  // held already by the listing's parse; taken again as it is recursive
            scheduleDefaultCalendarUrl_ = path;
        }
        return 0;
    }
    if (node.Is("calendar-color", kAppleICalNamespace)) {
        if (current != nullptr) current->SetColor(node.Text().c_str());
        return 0;
    }
    if (node.Is("calendar-order", kAppleICalNamespace)) {
        // For example, a calendar-order of " 3" gives order 3.
        if (current != nullptr) current->SetOrder(LeadingNumber(node.Text()));
        return 0;
    }
    if (node.Is("getctag", kDavNamespace)) {
        if (current != nullptr) current->SetCtag(node.Text().c_str());
        return 0;
    }
    // The whole bulk-requests subtree is skipped.
    if (name == "bulk-requests") return 0;
    for (auto child = node.FirstChild(); child; child = child.NextSibling()) {
        // Other elements are walked through with the same status holder, and the element itself
        // becomes the parent.
        const RResult result = ParseResponseNode(child, current, statusHolder, node);
        if (result != 0) return result;
    }
    return 0;
}

RResult RCalDAVCalendarHome::FindOrCreateCalendar(const char* href, RCalDAVCalendar*& current) {
    Guard guard(mutex_);
    if (href == nullptr || connection_ == nullptr) return R_E_INVALID_ARGUMENT;
    if (href[0] == '\0') {
        // An empty href names no resource; made into a calendar it would open at "/" and, never
        // matching its own href again, be added once more on every listing.
        current = nullptr;
        return 0;
    }
    if (RCalDAVCalendar* found = FindByHref(href); found != nullptr) {
        current = found;
        // A new listing's properties replace the last one's (a rename on the server arrives).
        if (NoteListed(found)) found->ResetListedProperties();
        return 0;
    }
    current = nullptr;
    auto* calendar = new (std::nothrow) RCalDAVCalendar();
    // If allocation fails, 0 is returned with `current` null, so this response's properties are
    // dropped and the walk goes on.
    if (calendar == nullptr) return 0;
    const RResult result = OpenOnServerOf(*connection_, href, *calendar);
    // OpenOnServerOf opens the calendar on the home's server at this href.
    if (result != 0 || calendars_.AddTail(calendar) != 0) {
        // Not listed: nobody would release it later.
        calendar->Release();
        return result != 0 ? result : R_E_OUT_OF_MEMORY;
    }
    current = calendar;
    (void)NoteListed(calendar);
    return 0;
}

bool RCalDAVCalendarHome::NoteListed(RCalDAVCalendar* calendar) {
    // This is a linear search by pointer; the listing is expected to stay small.
    for (RCalDAVCalendar* listed : lastListing_) {
        if (listed == calendar) return false;
    }
    lastListing_.push_back(calendar);
    return true;
}

int RCalDAVCalendarHome::GetCalendarCount() {
    Guard guard(mutex_);
    return calendars_.count;
}

RCalDAVCalendar* RCalDAVCalendarHome::GetAt(int index) {
    Guard guard(mutex_);
    // Index 0 is the calendar whose href came first, since calendars are only ever appended with
    // AddTail.
    if (index < 0 || index >= calendars_.count) return nullptr;
    return static_cast<RCalDAVCalendar*>(calendars_.PayloadAt(index));
}

RCalDAVCalendar* RCalDAVCalendarHome::FindByHref(const char* href) {
    Guard guard(mutex_);
    if (href == nullptr) return nullptr;
    for (RListNode* node = calendars_.head; node != nullptr; node = node->next) {
        auto* calendar = static_cast<RCalDAVCalendar*>(node->payload);
        CStringA path;
        calendar->GetHref(&path);
        // Hrefs must match exactly, so "/cal" and "/cal/" count as two different calendars.
        if (path == CStringA(href)) return calendar;
    }
    return nullptr;
}
