// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/Volume3DPresetStore.h"

#include "desktop/UserDefaults.h"

namespace quor::view3d {

// Keeps one preset number for dental panes and one for anatomy panes in the user defaults, and
// signals `changed` after a write so that panes sharing the store can follow.
Volume3DPresetStore& Volume3DPresetStore::shared()
{
    static Volume3DPresetStore* store = new Volume3DPresetStore(desktop::UserDefaults::standard());
    return *store;
}

Volume3DPresetStore::Volume3DPresetStore(desktop::UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
}

int Volume3DPresetStore::value(bool anatomy) const
{
    const QString key = QString::fromLatin1(anatomy ? anatomyKey : dentalKey);
    return m_defaults.hasStoredValue(key) ? m_defaults.intValue(key) : 0;
}

void Volume3DPresetStore::setValue(bool anatomy, int number)
{
    // `value` returns 0 for a missing key too, so the second test lets a first explicit 0 be
    // written and announced.
    if (value(anatomy) == number && m_defaults.hasStoredValue(QString::fromLatin1(anatomy ? anatomyKey : dentalKey)))
        return;
    m_defaults.setValue(QString::fromLatin1(anatomy ? anatomyKey : dentalKey), number);
    emit changed(anatomy);
}

} // namespace quor::view3d
