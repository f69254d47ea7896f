// SPDX-License-Identifier: LicenseRef-Quor
#include "support/ConcurrentChild.h"

#include <sys/wait.h>
#include <unistd.h>

namespace quor::test {

// Forks a child that blocks on a pipe until the parent writes one byte or closes its end. The
// constructor forks, release sends the byte, and finish reaps the child; the destructor calls
// finish too.
ConcurrentChild::ConcurrentChild(const std::function<void()>& work)
{
    int go[2];
    if (::pipe(go) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(go[1]);
        char byte = 0;
        // A parent that closes without writing makes read return 0, so the work is skipped.
        const bool released = ::read(go[0], &byte, 1) == 1;
        if (released)
            work();
        ::_exit(released ? 0 : 1);
    }
    ::close(go[0]);
    m_go = go[1];
}

ConcurrentChild::~ConcurrentChild()
{
    finish();
}

void ConcurrentChild::release()
{
    if (m_go < 0)
        return;
    const char byte = 1;
    (void)!::write(m_go, &byte, 1);
    ::close(m_go);
    m_go = -1;
}

bool ConcurrentChild::finish()
{
    if (m_go >= 0) { // never released: the child ends at once
        ::close(m_go);
        m_go = -1;
    }
    if (m_pid <= 0)
        return false;
    int status = 0;
    const bool waited = ::waitpid(m_pid, &status, 0) == m_pid;
    // Keeps a later call, such as the destructor's, from waiting again.
    m_pid = -1;
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace quor::test
