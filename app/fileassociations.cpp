#include "fileassociations.h"

void migrateGlobalRegistration()
{
    // No file-type registration is carried out yet, so "globalRegistered" is left as it is: clearing
    // it would drop a registration that a later start has to carry over.
}
