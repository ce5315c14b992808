#pragma once

// The module's objects (class factories and context-menu handlers) that are still alive: the module
// may be unloaded only when there are none. Shared by every thread of the loading program.
void liveObjectCreated() noexcept;
void liveObjectDestroyed() noexcept;
bool hasLiveObjects() noexcept;
