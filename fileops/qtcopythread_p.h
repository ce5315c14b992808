#pragma once

#include <QtGlobal>

#include <functional>

// For tests only: called in the copy worker's thread after each step of a file copy, with the
// request's id and the bytes done so far. A test holds the worker in the middle of a file with it, or
// stretches a copy. An empty function removes it.
using CopyStepHook = std::function<void(int id, qint64 done)>;
void setCopyStepHook(CopyStepHook hook);

// Runs the hook, if one is set.
void runCopyStepHook(int id, qint64 done);
