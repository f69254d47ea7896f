// SPDX-License-Identifier: LicenseRef-Quor
#include "ReportTestData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>

namespace quor::report::test {

// Supplies report tests with made-up report data and with a way to look inside a finished PDF.
// Tests save PDF bytes with writeTemporary and pass the returned path to pdfText or pdfInfo, which
// build a shell command and hand it to run. A file that cannot be opened or a command that cannot
// be started comes back as an empty string, so callers see it as missing text.
ReportData sampleReport(int teeth, int implants, bool findings)
{
    ReportData data;
    data.patient.name = QStringLiteral("Иванова Анна");
    data.scan.dims = QStringLiteral("640 × 640 × 480 вокс");
    data.seriesShortID = QStringLiteral("1A2B3C4D");
    for (int i = 0; i < teeth; ++i)
        data.teeth.push_back({core::Uuid::random(), 11 + i, QStringLiteral("модель")});
    for (int i = 1; i <= implants; ++i) {
        ReportData::ImplantRow row;
        row.index = i;
        row.position = QStringLiteral("Имп-%1").arg(i);
        row.size = QStringLiteral("Ø4.0 × 10 мм");
        row.safety = QStringLiteral("2.9 мм до НЧК · порог 1.0 мм");
        row.safetyLevel = 0;
        row.siteLines = {QStringLiteral("Алгоритм замечаний не выдал")};
        data.implants.push_back(row);
    }
    if (findings)
        data.measurements.push_back({core::Uuid::random(), QStringLiteral("Axial"), QStringLiteral("Линейка"),
                                     QStringLiteral("12.3 мм")});
    return data;
}

std::string run(const std::string& command)
{
    // pclose as the deleter closes the pipe on every return path and waits for the command to end;
    // its exit status is not kept.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string out;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get()))
        out.append(buffer.data(), n);
    return out;
}

std::string writeTemporary(const QByteArray& bytes, const std::string& name)
{
    const QString path = QDir::temp().filePath(QString::fromStdString(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path.toStdString();
}

std::string pdfText(const std::string& path, int first, int last)
{
    std::string range;
    // `last` counts just when `first` is positive: pages 2 to 3 become " -f 2 -l 3".
    if (first > 0)
        range = " -f " + std::to_string(first) + " -l " + std::to_string(last);
    return run("pdftotext -enc UTF-8" + range + " '" + path + "' - 2>/dev/null");
}

std::string pdfInfo(const std::string& path, const std::string& field)
{
    std::istringstream lines(run("pdfinfo '" + path + "' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        // The colon belongs to the match, so a line whose name merely begins with `field` is
        // passed over. "Pages:   4" gives "4" once the padding is removed.
        if (line.rfind(field + ":", 0) == 0) {
            std::string value = line.substr(field.size() + 1);
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    }
    return {};
}

} // namespace quor::report::test
