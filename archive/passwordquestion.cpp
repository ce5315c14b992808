/*
 * Holds the installed question as an atomic raw pointer, without owning it.
 */
#include "passwordquestion.h"

#include <atomic>

namespace {
std::atomic<PasswordQuestion *> current{nullptr};
}

void PasswordQuestion::install(PasswordQuestion *question)
{
    current = question;
}

PasswordQuestion *PasswordQuestion::installed()
{
    return current;
}
