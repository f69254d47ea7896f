// SPDX-License-Identifier: LicenseRef-Quor
// The stored display presets of the 3-D panes, shared by every pane of a mode.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

namespace quor::desktop {
class UserDefaults;
}

namespace quor::view3d {

/// Reads and writes the preset numbers under "volume3D.tfPreset" (dental panes) and
/// "anatomy.tfPreset" (anatomy panes), default 0, and tells every pane when one of them
/// changes a number, so all panes of a mode follow it. Main thread only.
class Volume3DPresetStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* dentalKey = "volume3D.tfPreset";
    static constexpr const char* anatomyKey = "anatomy.tfPreset";

    /// The program's store over the application's user defaults.
    static Volume3DPresetStore& shared();
    explicit Volume3DPresetStore(desktop::UserDefaults& defaults, QObject* parent = nullptr);

    int value(bool anatomy) const;
    /// Writes the number; `changed` follows when it differs from the stored one.
    void setValue(bool anatomy, int value);

signals:
    void changed(bool anatomy);

private:
    desktop::UserDefaults& m_defaults;
};

} // namespace quor::view3d
