// SPDX-License-Identifier: LicenseRef-Quor
// The superimposition panel: blend, display, manual alignment and the user's confirmation.
#pragma once

#include "comparisonview/SuperimpositionState.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;

namespace quor::comparisonview {

class AutoRegistrationSection;
class ComparisonView;
class PointPairSection;

/// A wrapping label of the panel in the primary or the secondary text colour.
QLabel* panelText(const QString& value, double size, bool primary, QWidget* parent,
                  QFont::Weight weight = QFont::Normal);

/// The rounded row fill of the panel's cards and lists (white at 5 %, radius 9).
class PanelCard : public QWidget {
    Q_OBJECT
public:
    explicit PanelCard(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A filled circle or rounded square of one colour.
class PanelDot : public QWidget {
    Q_OBJECT
public:
    PanelDot(int side, double radius, QColor colour, QWidget* parent = nullptr);
    void setColour(const QColor& colour);
    const QColor& colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    QColor m_colour;
};

/// "%+.1f" and the unit ("+75.0 мм", "-40.0°").
std::string manualSliderText(double value, bool degrees);
/// The slider range that keeps a value set elsewhere reachable: min(v, -R) ... max(v, R).
std::pair<double, double> manualSliderRange(double value, double reach);

/// The panel of the superimposed layout. It keeps no state: it steers the workspace's
/// `SuperimpositionState` (every slider drag, reset and confirmation one undo step) and
/// follows it on `refresh`. Main thread only.
class SuperimpositionPanel : public QWidget {
    Q_OBJECT
public:
    explicit SuperimpositionPanel(ComparisonView& view, QWidget* parent = nullptr);
    ~SuperimpositionPanel() override;
    void refresh();

    /// One manual row's value written as a drag would: translations directly, rotations about
    /// the first study's crosshair.
    void setManualValue(int row, double value);
    void beginSliderEdit();
    void endSliderEdit();
    void resetSuperimposition();
    void toggleConfirmation();
    AutoRegistrationSection* autoSection() const { return m_auto; }
    PointPairSection* pointPairSection() const { return m_pairs; }
    QWidget* resetButton() const { return m_reset; }
    QWidget* confirmButton() const { return m_confirm; }

private:
    ComparisonView& m_view;
    std::optional<SuperimpositionState::Snapshot> m_sliderSnapshot;
    struct Row;
    std::vector<std::unique_ptr<Row>> m_rows;
    QLabel* m_blendValue = nullptr;
    QWidget* m_blend = nullptr;
    QWidget* m_display = nullptr;
    QLabel* m_displayHint = nullptr;
    QWidget* m_confirmedNote = nullptr;
    QWidget* m_reset = nullptr;
    QWidget* m_confirm = nullptr;
    AutoRegistrationSection* m_auto = nullptr;
    PointPairSection* m_pairs = nullptr;
};

} // namespace quor::comparisonview
