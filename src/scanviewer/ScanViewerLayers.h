// SPDX-License-Identifier: LicenseRef-Quor
// Small layers of the scan viewer window: the status pill with its spinner and the
// message capsule near the bottom.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

namespace quor::scanviewer {

/// A 38-point glass pill with a small spinner and a 13-point text.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    explicit StatusPill(QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QString m_text;
    int m_timer = 0;
    double m_phase = 0.0;
};

/// The one-sentence message: 13-point medium text, centred lines, on a small glass capsule;
/// it lets pointer events through.
class MessageCapsule : public QWidget {
    Q_OBJECT
public:
    explicit MessageCapsule(QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    /// The capsule's size when at most `maxWidth` wide.
    QSize sizeFor(int maxWidth) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace quor::scanviewer
