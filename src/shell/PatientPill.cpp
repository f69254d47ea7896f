// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/PatientPill.h"

#include "library/LibraryStore.h"
#include "library/PatientNames.h"
#include "shell/ShellColors.h"
#include "ui/HoverTooltip.h"
#include "ui/Symbols.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>

#include <cmath>

namespace quor::shell {

namespace {

// Paints a button by hand from the state of a store it only refers to, so the store must outlive
// the widget. Three store signals lead to refresh(), which rewrites the tooltip and accessible
// name, runs or stops the spinner timer and asks for layout and painting. The label text is not
// cached: label(), sizeHint() and paintEvent() go back to the store through currentPatientName(),
// so a change becomes visible only once a signal has caused a refresh.
constexpr int patientPillHeight = 30;
constexpr int patientSideInset = 12;
constexpr int patientPillSpacing = 7;
constexpr int glyphSize = 13;
// Caps only the size hint; painting elides to whatever width the layout really gave.
constexpr int maxTextWidth = 280;

QFont labelFont()
{
    return ui::uiFont(13, QFont::Medium);
}

} // namespace

std::optional<QString> currentPatientName(const library::LibraryStore& store)
{
    const dicom::DicomSeriesPtr series = store.selectedSeries();
    // Both tests must precede front(), which is undefined on an empty list.
    if (!series || series->files().empty())
        return std::nullopt;
    const std::string& name = series->files().front()->metadata().patientName;
    if (name.empty())
        return std::nullopt;
    const std::string shortName = library::shortPatientName(name);
    if (shortName == "—")
        return std::nullopt;
    return QString::fromStdString(shortName);
}

PatientPill::PatientPill(library::LibraryStore& store, QWidget* parent)
    : QAbstractButton(parent), m_store(store), m_spinner(new QTimer(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make one turn in 960 ms; the modulo keeps the angle
        // within 0 to 330.
        m_spinnerAngle = (m_spinnerAngle + 30) % 360;
        update();
    });
    // Must exist before the first refresh(), which dereferences it.
    m_tooltip = ui::hoverTooltip(this, QString());
    connect(&store, &library::LibraryStore::selectedSeriesIDChanged, this, &PatientPill::refresh);
    connect(&store, &library::LibraryStore::patientsChanged, this, &PatientPill::refresh);
    connect(&store, &library::LibraryStore::isLoadingChanged, this, &PatientPill::refresh);
    // The signals report later changes only, so the initial state is taken here.
    refresh();
}

QString PatientPill::label() const
{
    return currentPatientName(m_store).value_or(QStringLiteral("Библиотека"));
}

void PatientPill::refresh()
{
    const std::optional<QString> name = currentPatientName(m_store);
    m_tooltip->setText(name ? *name + QStringLiteral(" — библиотека (Ctrl+L)") : QStringLiteral("Библиотека (Ctrl+L)"), false);
    setAccessibleName(name ? QStringLiteral("Пациент ") + *name + QStringLiteral(". Открыть библиотеку")
                           : QStringLiteral("Открыть библиотеку"));
    if (m_store.isLoading())
        m_spinner->start();
    else
        m_spinner->stop();
    // The hint depends on the name, so the layout has to ask for it again; update() also covers
    // changes that leave the size alone.
    updateGeometry();
    update();
}

QSize PatientPill::sizeHint() const
{
    // A text 100.4 wide gives 24 + 13 + 7 + 100.4 = 144.4, rounded up to 145 so that the fraction
    // does not cause an ellipsis. The widest hint is 44 + 280 = 324.
    const qreal text = std::min<qreal>(QFontMetricsF(labelFont()).horizontalAdvance(label()), maxTextWidth);
    return {static_cast<int>(std::ceil(patientSideInset * 2 + glyphSize + patientPillSpacing + text)), patientPillHeight};
}

void PatientPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlassPlate(painter, QRectF(rect()), patientPillHeight / 2.0, ui::QuorGlassWeight::medium);
    const QRectF glyph(patientSideInset, (patientPillHeight - glyphSize) / 2.0, glyphSize, glyphSize - 2);
    painter.setPen(QPen(ui::QuorPalette::textPrimary(), 1.3));
    painter.setBrush(Qt::NoBrush);
    if (m_store.isLoading()) {
        // The glyph box is 13 by 11; taking 1 off each side leaves an 11 by 11 square, so the arc
        // is circular.
        const QRectF ring = glyph.adjusted(1, 0, -1, 0);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise; the negated start turns the
        // ring clockwise. The 270-degree span leaves a quarter open.
        painter.drawArc(ring, -m_spinnerAngle * 16, 270 * 16);
    } else {
        ui::Symbols::paint(painter, glyph, QStringLiteral("sidebar.left"), 12, ui::QuorPalette::textPrimary());
    }
    painter.setFont(labelFont());
    const qreal x = patientSideInset + glyphSize + patientPillSpacing;
    const QRectF textRect(x, 0, width() - x - patientSideInset, patientPillHeight);
    const QString text = QFontMetricsF(labelFont()).elidedText(label(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

} // namespace quor::shell
