#pragma once

#include <memory>

#include <QString>

class AuthenticationService;
class QuillbrookApp;
class Settings;

// What the tests that run the whole application share.
namespace AppUnderTest {

// Gives the application's own database service a copy of the school at `source` (a
// database file, with its log files when present), closing that service first. False
// when a copy fails.
bool copySchool(const QString& source);

// A lock over an in-memory secret store that already holds `password` as the master
// password, reading and writing `settings`.
std::unique_ptr<AuthenticationService> lockWithPassword(const QString& password, Settings* settings);

// The application started over the shared database service with `auth` and `settings`:
// no scheduled backup failure, the restore and join sheets never shown, quitting does
// nothing.
std::unique_ptr<QuillbrookApp> started(AuthenticationService* auth, Settings* settings);

} // namespace AppUnderTest
