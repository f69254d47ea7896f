// SPDX-License-Identifier: LicenseRef-Quor
// The desktop's accessibility settings the kit follows: reduced motion, reduced
// transparency and increased contrast.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace quor::ui {

/// The accessibility settings every kit view reads. Reduced motion comes from the
/// desktop (GNOME's `enable-animations` through GSettings; motion is on when it
/// cannot be read), increased contrast from GNOME's high-contrast switch; Linux has no
/// reduce-transparency setting, so it starts off. Tests and the settings window may
/// change them; `changed` is emitted only on a real change. Main thread.
class Accessibility : public QObject {
    Q_OBJECT
public:
    static Accessibility& instance();

    bool reduceMotion() const { return m_reduceMotion; }
    bool reduceTransparency() const { return m_reduceTransparency; }
    bool increasedContrast() const { return m_increasedContrast; }

    void setReduceMotion(bool on);
    void setReduceTransparency(bool on);
    /// Also switches the palette's dynamic colours to their high-contrast variants.
    void setIncreasedContrast(bool on);

    /// Asks the desktop for its settings again without waiting; the answers arrive
    /// later on the main thread (`changed` then fires if they differ). The first
    /// `instance()` asks once; until the answers come the defaults hold.
    void readDesktopSettings();

signals:
    void changed();

private:
    Accessibility();
    bool m_reduceMotion = false;
    bool m_reduceTransparency = false;
    bool m_increasedContrast = false;
};

/// Parses a GSettings boolean as `gsettings get` prints it ("true"/"false");
/// anything else gives no answer.
std::optional<bool> parseGSettingsBool(const QString& printed);

} // namespace quor::ui
