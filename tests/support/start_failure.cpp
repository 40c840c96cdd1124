/*
 * Builds a failure message from a Windows error code; code 740 alone gets an added reason and
 * remedy, and every other code appears as its bare number.
 */
#include "tests/support/start_failure.h"

namespace testsupport {

std::string start_failure(unsigned long error) {
    std::string text = "the program did not start (error " + std::to_string(error) + ")";
    const unsigned long elevation_required = 740;  // ERROR_ELEVATION_REQUIRED, which mingw-w64 lacks
    if (error == elevation_required)
        text += ": it asks for administrator rights in its manifest, which Wine ignores and Windows does not; "
                "run the tests elevated";
    return text;
}

}  // namespace testsupport
