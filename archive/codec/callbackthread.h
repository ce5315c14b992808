#pragma once

class QThread;

// The codec library enters our callbacks on threads of its own. A question (password, access,
// existing target) reaches the GUI thread through the worker's blocking signals, which works from
// any thread but one: while the GUI thread itself waits inside the library call that made the
// callback, a blocking hand-over would deadlock, so such a question counts as cancelled.
bool canAskFromHere(const QThread *maker);
