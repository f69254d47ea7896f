// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephLengthLabels.h"

#include "ceph/CephLengthSegments.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorControl.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

namespace quor::cephview {
namespace {

/// The small "xmark" of a label: 16 × 16, pressed like the kit's buttons.
class RemoveButton : public ui::QuorControl {
public:
    explicit RemoveButton(QWidget* parent) : ui::QuorControl(parent) { setFixedSize(16, 16); }

protected:
    void paintFace(QPainter& painter) override
    {
        ui::Symbols::paint(painter, QRectF(rect()), QStringLiteral("xmark"), 9,
                           ui::Palette::withOpacity(ui::Palette::quorText(), 0.8), QFont::Bold);
    }
};

} // namespace

// There are no rows and no mask yet, so the layer starts out letting the mouse through; placeRows
// decides this anew each time.
OrtoCephLengthLabels::OrtoCephLengthLabels(QWidget* parent) : OrtoCephTracingLayer(parent)
{
    setMouseTracking(false);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

// Rows are rebuilt only when a text or the number of segments changes. Otherwise, as when a
// segment moves but its text stays the same, the existing widgets are just moved and their buttons
// live on.
void OrtoCephLengthLabels::setSegments(std::vector<ceph::CephLengthSegment> segments, QStringList labels)
{
    // Compared before the moves below replace the old lists.
    const bool sameTexts = labels == m_labels && segments.size() == m_segments.size();
    m_segments = std::move(segments);
    m_labels = std::move(labels);
    if (!sameTexts)
        rebuild();
    placeRows();
}

void OrtoCephLengthLabels::rebuild()
{
    // A click on a row's own button can lead here, when the owner answers onRemove with
    // setSegments. Deferred deletion keeps that button alive until its signal has returned.
    for (QWidget* row : m_rows)
        row->deleteLater();
    m_rows.clear();
    // Never more rows than segments, which lets placeRows index m_segments by row; setSegments
    // rebuilds when the number changes.
    const std::size_t count = std::min(m_segments.size(), std::size_t(m_labels.size()));
    for (std::size_t i = 0; i < count; ++i) {
        const QString text = m_labels.at(qsizetype(i));
        auto* row = new ui::QuorGlass(9, ui::QuorGlassWeight::medium, this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(7, 2, 3, 2);
        layout->setSpacing(4);
        auto* label = new QLabel(text, row);
        label->setFont(ui::uiFont(11, QFont::Bold, true));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ui::Palette::quorMeasure());
        label->setPalette(palette);
        auto* remove = new RemoveButton(row);
        remove->setHelp(QStringLiteral("Убрать отрезок"));
        remove->setPreferAbove(false);
        remove->setAccessibleName(QStringLiteral("Убрать отрезок ") + text);
        // The captured index is a position in the list, not an identity; it is renewed with the
        // rows when the count changes.
        connect(remove, &ui::QuorControl::clicked, this, [this, i] {
            if (m_onRemove)
                m_onRemove(i);
        });
        layout->addWidget(label, 0, Qt::AlignVCenter);
        layout->addWidget(remove, 0, Qt::AlignVCenter);
        // A child added to a parent that is already visible stays hidden until it is shown.
        row->show();
        m_rows.push_back(row);
    }
}

void OrtoCephLengthLabels::placeRows()
{
    QRegion mask;
    const core::Vec2 size{double(width()), double(height())};
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        QWidget* row = m_rows[i];
        row->adjustSize();
        const core::Vec2 place = ceph::cephLengthLabelPosition(m_segments[i].a, m_segments[i].b, size);
        const QSize hint = row->sizeHint();
        // Centres the row on its place: a hint of 60 × 20 at (100, 50) puts the corner at (70,
        // 40).
        row->setGeometry(int(place.x - hint.width() / 2.0), int(place.y - hint.height() / 2.0), hint.width(),
                         hint.height());
        mask += row->geometry();
    }
    // Only the labels take the pointer; elsewhere it reaches the length layer below.
    // (An empty mask would mean no mask at all, so then the layer lets every event pass.)
    setAttribute(Qt::WA_TransparentForMouseEvents, mask.isEmpty());
    if (mask.isEmpty())
        clearMask();
    else
        setMask(mask);
}

// The label places are worked out from the layer's size, so a resize has to move the rows and
// renew the mask with them.
void OrtoCephLengthLabels::resizeEvent(QResizeEvent*) { placeRows(); }

} // namespace quor::cephview
