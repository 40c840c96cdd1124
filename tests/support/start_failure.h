// Why a program could not be started, for a test's failure message. The
// panel, svcrig and grant ask for administrator rights in their manifests.
// Wine ignores the manifest, so the tests that start them pass from an
// ordinary process there; Windows refuses such a start
// (ERROR_ELEVATION_REQUIRED) unless the tests themselves run elevated. The
// tests that depend on this call it where they start the program.
#pragma once

#include <string>

namespace testsupport {

std::string start_failure(unsigned long error);

}  // namespace testsupport
