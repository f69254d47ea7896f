// SPDX-License-Identifier: LicenseRef-Quor
// The small glass cards of the comparison screen: loading and failure.
#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

namespace quor::comparisonview {

/// The small indeterminate progress indicator, turning while shown.
class ComparisonSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ComparisonSpinner(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    double m_phase = 0.0;
};

/// "Загрузка исследования…" beside a spinner, on medium glass.
class ComparisonLoadingLabel : public QWidget {
    Q_OBJECT
public:
    explicit ComparisonLoadingLabel(QWidget* parent = nullptr);
};

/// Why opening or loading a study failed, with "Повторить" and, when `onClose` is given,
/// "Закрыть"; at most 320 pt wide on medium glass.
class ComparisonFailureCard : public QWidget {
    Q_OBJECT
public:
    ComparisonFailureCard(const std::string& message, std::function<void()> onRetry, std::function<void()> onClose,
                          QWidget* parent = nullptr);
};

} // namespace quor::comparisonview
