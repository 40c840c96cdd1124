/*
 * Supplies the starting values that WinMain hands to the install dialog.
 */
#include "tools/svcrig/service_settings.h"

#include <cstring>

void default_service_settings(service_settings* settings) {
    std::memset(settings, 0, sizeof *settings);
    std::strcpy(settings->name, "Tolvane32");
}
