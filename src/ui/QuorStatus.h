// SPDX-License-Identifier: LicenseRef-Quor
// The four-level status with its colours, and the views that show a state or a value.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>

namespace quor::ui {

/// A four-level status: good, warning, danger, not determined.
enum class QuorStatus { good, warn, danger, unknown };

/// The status colour: `quorSuccess`, `quorWarning`, `quorDanger`, `quorNeutral`.
QColor statusColour(QuorStatus status);

/// An 8 pt status dot beside a sentence that wraps over as many lines as it needs;
/// the dot stays beside the first line.
class QuorStatusNote : public QWidget {
    Q_OBJECT
public:
    QuorStatusNote(QuorStatus status, QString text, double size = 13, QWidget* parent = nullptr);
    void setStatus(QuorStatus status);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuorStatus m_status;
    QString m_text;
    double m_size;
};

/// A status note at 12 pt on small glass with 14 x 8 pt insets.
class QuorStatusRow : public QWidget {
    Q_OBJECT
public:
    QuorStatusRow(QuorStatus status, const QString& text, QWidget* parent = nullptr);
    QuorStatusNote* note() const { return m_note; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuorStatusNote* m_note;
};

/// A 24 pt reading pill: a status dot (or the caller's icon), a one-line value at
/// 12 pt medium and the AI badge when `ai`. Never truncates: the pill widens.
class QuorReading : public QWidget {
    Q_OBJECT
public:
    using IconPainter = std::function<void(QPainter&, const QRectF& box)>;
    /// With a status dot (`QuorStatusReading`).
    QuorReading(QuorStatus status, QString text, bool ai = false, QWidget* parent = nullptr);
    /// With the caller's icon in a `iconWidth`-wide box.
    QuorReading(IconPainter icon, double iconWidth, QString text, bool ai = false, QWidget* parent = nullptr);
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconPainter m_icon;
    double m_iconWidth;
    QString m_text;
    bool m_ai;
};

/// The small upper-case caption above a group of controls: 11 pt semibold
/// monospaced with 1.4 pt letter spacing; lighter on glass.
class QuorSectionLabel : public QWidget {
    Q_OBJECT
public:
    QuorSectionLabel(const QString& text, bool onGlass = false, QWidget* parent = nullptr);
    const QString& shownText() const { return m_shown; }
    /// A new caption (captions that follow a value).
    void setText(const QString& text);
    QColor colour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_shown;
    bool m_onGlass;
};

/// The 1 pt separator line in `quorDivider`, as wide as offered.
class QuorHairline : public QWidget {
    Q_OBJECT
public:
    explicit QuorHairline(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A numeric readout as rich text: the value at `size` monospaced in `quorText`, then
/// the unit (directly after "°", else after a blank) at max(size - 1, 11) in
/// `quorTextSecondary`.
QString readoutText(const QString& value, const QString& unit, double size);

} // namespace quor::ui
