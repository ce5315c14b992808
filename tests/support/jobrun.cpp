/*
 * Runs one archive job to its end for the caller: the script prepares the responder, which is then
 * attached to the worker before the job starts in its own thread, with a limit of 120000 ms.
 */
#include "jobrun.h"

#include "cprogressinfo.h"
#include "filearchive.h"
#include "scriptedresponder.h"
#include "workerrunner.h"

namespace jobrun {

namespace {

Outcome runJob(FileArchive &worker, const Script &script, const std::function<void()> &job)
{
    ScriptedResponder responder;
    if (script)
        script(responder);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    Outcome outcome;
    outcome.finished = runner.runInWorker(job, 120000);
    // A complaint from the responder fails the run even when the worker itself reports success.
    outcome.failed = worker.hasFailed() || !responder.failures().isEmpty();
    outcome.errors = responder.errorTexts() + responder.failures();
    return outcome;
}

} // namespace

Outcome compress(const CompressParams &job, const Script &script)
{
    CProgressInfo progress;
    FileArchive worker(&progress);
    worker.setCompressParams(job);
    // The lambda may capture locals by reference because runJob() takes and runs it within this
    // call.
    return runJob(worker, script, [&] { worker.compress(worker.compressParams()); });
}

Outcome extract(const ExtractParams &job, const Script &script)
{
    CProgressInfo progress;
    FileArchive worker(&progress);
    worker.setExtractParams(job);
    return runJob(worker, script, [&] { worker.extract(worker.extractParams()); });
}

} // namespace jobrun
