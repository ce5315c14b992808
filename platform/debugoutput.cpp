#include "debugoutput.h"

#include <QString>

#include <unistd.h>

namespace shell {

void OutputDebugStringW(const WCHAR *text) noexcept
{
    if (!text)
        return;
    try {
        QByteArray line = QString::fromUtf16(text).toUtf8();
        line.append('\n');
        // One write, so that lines of several threads or processes never interleave; a short or
        // failed write has nowhere to be reported.
        const ssize_t written = ::write(STDERR_FILENO, line.constData(), std::size_t(line.size()));
        (void)written;
    } catch (...) {
        // Out of memory: the line is lost, the caller goes on.
    }
}

} // namespace shell
