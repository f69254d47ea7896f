// SPDX-License-Identifier: LicenseRef-Quor
// The kit's text inputs: the general text field and the search field.
#pragma once

#include "ui/Motion.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace quor::ui {

/// The border and focus ring of a field for its state and focus progress (0...1).
struct FieldChromeLook {
    QColor border;
    double ringOpacity = 0; ///< of `quorAccent`, 3 pt wide, 2 pt outside the field
};
FieldChromeLook fieldChromeLook(bool invalid, double focus);

/// The faint accent ring around a focused field. It lives beside the field in the
/// field's parent (a widget cannot draw outside itself) and follows its geometry.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    explicit FocusRing(QWidget* field);
    void setOpacity(double opacity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    QWidget* m_field;
    double m_opacity = 0;
};

/// A text field: one line (exactly 36 pt tall) or, when `multiline`, one to four
/// wrapped lines (at least 36 pt, growing line by line). The border is red while
/// invalid (and then no ring), accent while focused. `autofocus` takes the keyboard
/// focus each time the field is shown. The text is the caller's: `textChanged` as
/// the user types, `setText` from outside.
class QuorTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool monospaced = false;
        bool invalid = false;
        bool autofocus = false;
        bool multiline = false;
    };
    QuorTextField(const QString& prompt, Options options, QWidget* parent = nullptr);
    explicit QuorTextField(const QString& prompt, QWidget* parent = nullptr) : QuorTextField(prompt, Options(), parent) {}

    QString text() const;
    void setText(const QString& text);
    void setInvalid(bool invalid);
    bool invalid() const { return m_options.invalid; }
    bool focused() const { return m_focused; }
    /// The editor inside (a QLineEdit, or a QPlainTextEdit when multiline).
    QWidget* editor() const { return m_editor; }
    /// The height for `lines` lines of a multiline field (1...4).
    static int multilineHeight(int lines, const QFont& font);

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFocused(bool focused);
    void fitLines();

    Options m_options;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    QWidget* m_editor = nullptr;
    bool m_focused = false;
    Tween m_focus;
    QPointer<FocusRing> m_ring;
};

/// A 30 pt search field: magnifier, text, and a clear button while it holds text
/// ("Очистить поиск"), which empties the text and ends editing.
class QuorSearchField : public QWidget {
    Q_OBJECT
public:
    explicit QuorSearchField(const QString& prompt, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    bool clearButtonShown() const;
    int trailingInset() const;
    bool focused() const { return m_focused; }
    QLineEdit* editor() const { return m_line; }
    /// What the clear button does.
    void clear();

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFocused(bool focused);
    void relayout();

    QLineEdit* m_line;
    QWidget* m_clear;
    bool m_focused = false;
    Tween m_focus;
    QPointer<FocusRing> m_ring;
};

} // namespace quor::ui
