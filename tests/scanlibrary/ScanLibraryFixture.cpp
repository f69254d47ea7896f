// SPDX-License-Identifier: LicenseRef-Quor
#include "ScanLibraryFixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <algorithm>
#include <sstream>

namespace quor::test {

// Builds small STL models and drives a scan library store kept in a temporary folder. Importing
// and opening report back through a callback that sets a flag, and waitUntil runs the Qt event
// loop until that flag is set. The lookups then read what the store and its folder hold.
std::string triangleSTL(float offset)
{
    std::ostringstream text;
    text << "solid t\nfacet normal 0 0 1\nouter loop\nvertex " << offset << " 0 0\nvertex " << offset + 1
         << " 0 0\nvertex " << offset << " 1 0\nendloop\nendfacet\nendsolid t\n";
    return text.str();
}

// m_store is declared after m_library, so the path is ready here and the store is destroyed before
// the folder object.
ScanLibraryFixture::ScanLibraryFixture() : m_store(std::make_unique<scanlibrary::ScanLibraryStore>(m_library.path())) {}

void ScanLibraryFixture::waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20'000) {
            // A non-fatal failure: the calling test goes on after the timeout with whatever state
            // the store has.
            ADD_FAILURE() << "timed out";
            return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

void ScanLibraryFixture::importAndWait(const std::filesystem::path& source, bool allowDuplicate)
{
    bool finished = false;
    m_store->importScan(source, allowDuplicate, std::nullopt, [&finished] { finished = true; });
    waitUntil([&finished] { return finished; });
}

void ScanLibraryFixture::openAndWait(const scans::ScanRecord& record)
{
    bool finished = false;
    m_store->openScan(record, [&finished] { finished = true; });
    waitUntil([&finished] { return finished; });
}

std::unique_ptr<scanlibrary::ScanLibraryStore> ScanLibraryFixture::reopened() const
{
    return std::make_unique<scanlibrary::ScanLibraryStore>(m_library.path());
}

const scans::ScanRecord& ScanLibraryFixture::selected() const
{
    // Static, so that the reference returned when nothing is selected stays valid.
    static const scans::ScanRecord none;
    const auto& records = m_store->records();
    const auto it = std::ranges::find_if(records, [this](const scans::ScanRecord& r) { return r.id == m_store->selectedRecordID(); });
    EXPECT_NE(it, records.end()) << "nothing selected";
    return it == records.end() ? none : *it;
}

std::vector<std::string> ScanLibraryFixture::rootEntries() const
{
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(root()))
        out.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting makes the result repeatable.
    std::ranges::sort(out);
    return out;
}

} // namespace quor::test
