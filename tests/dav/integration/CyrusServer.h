#pragma once
// A private Cyrus IMAP server with CalDAV for the tests, under a temporary folder on free ports
// of 127.0.0.1. Cyrus refuses to run as root, so a root test run hands the folder to the
// `cyrus` user and cyrmaster drops to it; another user runs it as itself.
#include <string>

#include "tests/dav/integration/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace orvane::test {

// Whether Cyrus is installed.
bool CyrusAvailable();

// Lays out Cyrus in `folder` with user alice (password "secret"), starts it on `server` and logs
// alice in once over IMAP, which makes her mailbox and with it her calendar home. Returns an
// empty text or what went wrong; server.Port() is the HTTP port.
std::string StartCyrus(const TempFolder& folder, ServerProcess& server);

}  // namespace orvane::test
