// SPDX-License-Identifier: LicenseRef-Quor
// A text-only button drawn like a link, with an optional busy spinner.
#pragma once

#include "ui/QuorControl.h"

namespace quor::ui {

struct LinkButtonLook {
    QColor colour;
    bool underline = false;
    double opacity = 1;
};
LinkButtonLook linkButtonLook(bool quiet, bool enabled, bool busy, bool hovered);

/// The title at 14 pt medium in the accent (quiet: `quorTextTertiary`), underlined
/// under the pointer while enabled; a spinner before it while busy. At least 30 pt
/// tall. Busy does not block presses.
class QuorLinkButton : public QuorControl {
    Q_OBJECT
public:
    explicit QuorLinkButton(QString title, bool quiet = false, QWidget* parent = nullptr);
    void setBusy(bool busy);
    void setQuiet(bool quiet);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintFace(QPainter& painter) override;
    double faceOpacity() const override { return linkButtonLook(m_quiet, isEnabled(), m_busy, false).opacity; }

private:
    QString m_title;
    bool m_quiet;
    bool m_busy = false;
};

} // namespace quor::ui
