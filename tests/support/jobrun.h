#pragma once

#include "compressparams.h"
#include "extractparams.h"

#include <QStringList>

#include <functional>

class ScriptedResponder;

// One compression or extraction job, run as the progress dialog runs it: in a worker thread of its
// own, its questions answered by a scripted responder that script prepares (none: any question is a
// failure), the job operation called without the start delay.
namespace jobrun {

struct Outcome
{
    bool finished = false;
    bool failed = true;
    // The error texts the job reported, then what the responder found wrong.
    QStringList errors;

    bool succeeded() const { return finished && !failed; }
};

using Script = std::function<void(ScriptedResponder &)>;

Outcome compress(const CompressParams &job, const Script &script = {});
Outcome extract(const ExtractParams &job, const Script &script = {});

} // namespace jobrun
