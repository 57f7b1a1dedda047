// The user's Wi-Fi configuration on the device's own storage.
#pragma once

// Deletes the user's network_ap.cfg, so the access point comes up with the
// built-in name and key again. 1 when the file was there (a failed removal
// is logged), 0 when there was none.
int AppClearUserNetConfig();
