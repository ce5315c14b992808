#pragma once

// Carries a machine-wide registration of the archive file types over to the current user.
void migrateGlobalRegistration();
