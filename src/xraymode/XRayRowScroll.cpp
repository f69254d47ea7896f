// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRayRowScroll.h"

#include <QtCore/QEvent>
#include <QtWidgets/QScrollBar>

namespace quor::xraymode {

// Keeps a row of controls at its size hint and fits the scroll area's height around it. fitRow
// does the work and runs at construction, on every resize of the area and whenever the row's
// layout asks for a new size. It records in m_scrolls whether the row is too wide, and sizeHint
// reads that to add the bar's height.
XRayRowScroll::XRayRowScroll(QWidget* row, QWidget* parent) : QScrollArea(parent), m_row(row)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    // A thin indicator in the dark screen's colours rather than the platform's bar,
    // so that it fits under the row without a band of its own.
    horizontalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { height: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:horizontal { background: rgba(255, 255, 255, 64); border-radius: 3px; min-width: 20px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }"));
    setWidget(row);
    // Must follow setWidget, which turns the widget's background filling on.
    row->setAutoFillBackground(false);
    // Controls appearing or hiding change the row's natural width.
    row->installEventFilter(this);
    fitRow();
}

QSize XRayRowScroll::sizeHint() const
{
    const QSize row = m_row->sizeHint();
    return {row.width(), row.height() + (m_scrolls ? horizontalScrollBar()->sizeHint().height() : 0)};
}

QSize XRayRowScroll::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void XRayRowScroll::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitRow();
}

bool XRayRowScroll::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_row && event->type() == QEvent::LayoutRequest)
        fitRow();
    return QScrollArea::eventFilter(watched, event);
}

void XRayRowScroll::fitRow()
{
    const QSize natural = m_row->sizeHint();
    if (m_row->size() != natural)
        m_row->resize(natural);
    // A row 600 wide in an area of 500 scrolls and adds the bar's height; at 600 or more it does
    // not.
    const bool scrolls = natural.width() > width();
    const int height = natural.height() + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0);
    // setFixedHeight can cause another resize and so another fitRow. Acting only on a change lets
    // that second pass end here.
    if (scrolls != m_scrolls || maximumHeight() != height) {
        m_scrolls = scrolls;
        setFixedHeight(height);
        updateGeometry();
    }
}

} // namespace quor::xraymode
