// What the administrator chooses in the installer's one dialog.
#pragma once

// The service name is read back from the dialog with at most this many
// characters; it serves as the internal and the display name.
constexpr int SERVICE_NAME_MAX = 254;

struct service_settings {
    char name[SERVICE_NAME_MAX + 1];
    int interact_with_desktop;
    int start_automatically;
};

// "Tolvane32", no desktop interaction, started on demand.
void default_service_settings(service_settings* settings);
