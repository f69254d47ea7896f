// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the settings reader. Input: the settings file's bytes. Whatever the file holds,
// opening it ends, the registered defaults answer for keys it lacks, and writing a value
// and opening the file again end too.
#include "ScratchFolder.h"

#include "desktop/UserDefaults.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quor::desktop::UserDefaults;
    static const quor::fuzz::ScratchFolder scratch("quor-fuzz-settings");
    scratch.clear();
    const std::filesystem::path file = scratch.path() / "quor.ini";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const QString path = QString::fromStdString(file.string());
    const QString written = QStringLiteral("quor/fuzzCheck");
    {
        UserDefaults defaults(path);
        defaults.registerDefaults({{QStringLiteral("implantLength"), 10.0}, {written, 0}});
        for (const char* key : {"implantLength", "implantDiameter", "showPanoMode", "quor.inbox.senderName"}) {
            const QString name = QString::fromLatin1(key);
            (void)defaults.value(name);
            (void)defaults.doubleValue(name);
            (void)defaults.stringListValue(name);
        }
        if (!defaults.hasStoredValue(QStringLiteral("implantLength")) &&
            defaults.doubleValue(QStringLiteral("implantLength")) != 10.0)
            __builtin_trap();
        defaults.setValue(written, 42);
        defaults.sync();
    }
    (void)UserDefaults(path).intValue(written);
    return 0;
}
