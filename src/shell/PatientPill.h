// SPDX-License-Identifier: LicenseRef-Quor
// The glass pill beside the window buttons that names the patient and opens the library.
#pragma once

#include <QtWidgets/QAbstractButton>

#include <optional>

class QTimer;

namespace quor::ui {
class HoverTooltipModifier;
}

namespace quor::library {
class LibraryStore;
}

namespace quor::shell {

/// The short name of the selected series' patient (from its first file), or
/// nothing for no selection, no files, an empty name or a name that shortens to "—".
std::optional<QString> currentPatientName(const library::LibraryStore& store);

/// A 30-point glass capsule: a sidebar glyph (a small spinner while the store is
/// loading) and the patient's short name, or "Библиотека" when there is none, cut
/// with an ellipsis at 280 points. Clicking it toggles the library.
class PatientPill : public QAbstractButton {
    Q_OBJECT
public:
    explicit PatientPill(library::LibraryStore& store, QWidget* parent = nullptr);

    /// The label text now shown (name or "Библиотека").
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    library::LibraryStore& m_store;
    QTimer* m_spinner = nullptr;
    ui::HoverTooltipModifier* m_tooltip = nullptr;
    int m_spinnerAngle = 0;
};

} // namespace quor::shell
