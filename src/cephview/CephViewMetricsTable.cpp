// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephViewMetricsTable.h"

#include "ceph/CephAvailability.h"
#include "ceph/CephCatalogue.h"
#include "cephview/CephView.h"
#include "cephview/CephViewWidgets.h"
#include "desktop/QtText.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorControl.h"
#include "ui/QuorSegmented.h"
#include "ui/ScrollAreaStyle.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <variant>

namespace quor::cephview {

namespace {

using desktop::qText;

// Turns the placed points into a table of measurements with norms, deviations and notes.
// cephMetricsContent() computes everything the table shows from the view state, without touching
// widgets. refresh() compares that content with what was last built: a change in row ids, notes or
// the sex picker's presence rebuilds the widgets, while changed values are handed to the existing
// rows in the same order. The free cephMetric functions derive colour, number and sentence from a
// single metric, so a row's dot and its help text rest on the same limits. Clicks go back to the
// view, whose changed signal starts the next refresh().
QString needsText(const ceph::CephMetric& metric)
{
    QStringList labels;
    for (const ceph::CephLandmark landmark : metric.needs)
        labels.push_back(qText(ceph::cephDisplayCode(landmark)));
    return labels.join(QStringLiteral(", "));
}

/// An amber dot beside a wrapping note.
QWidget* noteRow(const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(6);
    auto* dot = new QWidget(row);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background: rgb(255, 196, 0); border-radius: 4px;"));
    layout->addWidget(dot, 0, Qt::AlignTop);
    QLabel* label = cephLabel(text, 11, QFont::Normal, ui::Palette::quorText(), row);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

/// One metric: code, band dot, value, name, trend and the norm or the missing points.
class MetricRow final : public ui::QuorControl {
public:
    MetricRow(CephView& view, QWidget* parent) : ui::QuorControl(parent), m_view(view)
    {
        setFixedHeight(24);
        setPressScales(false);
        // Uses the metric held at the time of the click, so a row that has been given new values
        // opens the landmark missing now.
        connect(this, &ui::QuorControl::clicked, this, [this] { m_view.openFirstMissingLandmark(m_metric); });
    }
    void setMetric(const ceph::CephMetric& metric)
    {
        // Skips the repaint when nothing changed. The help test lets the first call through even
        // if the metric equals the default-constructed one, as the texts have not been set by
        // then.
        if (metric == m_metric && !help().isEmpty())
            return;
        m_metric = metric;
        const QString status = cephMetricStatusText(metric);
        setHelp(status);
        setAccessibleName(status);
        update();
    }

protected:
    void paintFace(QPainter& painter) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        if (hoverProgress() > 0.0)
            painter.fillPath(ui::roundedRect(QRectF(rect()), 6), ui::Palette::white(0.05 * hoverProgress()));
        const QColor secondary = ui::Palette::quorTextTertiary();
        const QColor white = ui::Palette::quorText();
        const double h = height();
        // Columns have fixed widths so that rows line up: the code starts at 6, the dot at 6 + 64
        // + 6 = 76, the value at 90 and the name at 90 + 48 + 6 = 144.
        double x = 6;
        painter.setFont(ui::uiFont(11, QFont::Bold, true));
        painter.setPen(secondary);
        painter.drawText(QRectF(x, 0, 64, h), Qt::AlignLeft | Qt::AlignVCenter, qText(m_metric.id));
        x += 64 + 6;
        painter.setPen(Qt::NoPen);
        // Without a band the colour is transparent: no dot is seen, but its space remains and the
        // columns stay aligned.
        painter.setBrush(cephMetricBandColour(cephMetricBand(m_metric)));
        painter.drawEllipse(QRectF(x, h / 2 - 4, 8, 8));
        x += 8 + 6;
        painter.setFont(ui::uiFont(12, QFont::Normal, true));
        painter.setPen(m_metric.value ? white : secondary);
        painter.drawText(QRectF(x, 0, 48, h), Qt::AlignRight | Qt::AlignVCenter, cephMetricValueText(m_metric));
        x += 48 + 6;

        // The right part first, so the name takes what is left.
        const bool missing = !m_metric.value && !m_metric.blockedReason && !m_metric.needs.empty();
        QString right;
        QString symbol;
        QFont rightFont = ui::uiFont(11, QFont::Normal, !missing);
        if (missing) {
            right = QStringLiteral("поставить ") + needsText(m_metric);
            symbol = QStringLiteral("exclamationmark.circle");
        } else {
            right = qText(m_metric.normText(false).value_or(std::string()));
            if (m_metric.blockedReason)
                symbol = QStringLiteral("nosign");
            else if (!m_metric.value)
                symbol = QStringLiteral("exclamationmark.circle");
        }
        const double symbolWidth = symbol.isEmpty() ? 0.0 : 14.0;
        const double available = width() - 6 - x;
        const QFontMetricsF rightMetrics(rightFont);
        // The right text gets at most 45% of the space after the value. In a row 280 px wide that
        // space is 280 - 6 - 144 = 130, so the limit is 58.5 px and longer text is elided.
        const double rightWidth = std::min(rightMetrics.horizontalAdvance(right), std::max(0.0, available * 0.45));
        const double rightX = width() - 6 - symbolWidth - rightWidth;
        // The trend's 22 px are reserved even when there is no trend. With a 30 px norm and no
        // symbol in a 280 px row, rightX is 244, trendX is 216 and the name gets 216 - 6 - 144 =
        // 66 px.
        const double trendX = rightX - 6 - 22;
        painter.setFont(ui::uiFont(11));
        painter.setPen(secondary);
        const QRectF nameBox(x, 0, std::max(0.0, trendX - 6 - x), h);
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(painter.font()).elidedText(qText(m_metric.name), Qt::ElideRight, nameBox.width()));
        if (const auto trend = ceph::cephSdTrend(m_metric)) {
            painter.setFont(ui::uiFont(11, QFont::DemiBold, true));
            painter.setPen(white);
            painter.drawText(QRectF(trendX, 0, 22, h), Qt::AlignLeft | Qt::AlignVCenter, qText(*trend));
        }
        painter.setFont(rightFont);
        painter.setPen(missing ? white : secondary);
        painter.drawText(QRectF(rightX, 0, rightWidth, h), Qt::AlignRight | Qt::AlignVCenter,
                         rightMetrics.elidedText(right, Qt::ElideRight, rightWidth));
        if (!symbol.isEmpty())
            ui::Symbols::paint(painter, QRectF(width() - 6 - symbolWidth, 0, symbolWidth, h), symbol, 10, secondary);
    }

private:
    CephView& m_view;
    ceph::CephMetric m_metric;
};

} // namespace

std::optional<int> cephMetricBand(const ceph::CephMetric& metric)
{
    // Written as a negated comparison so that a NaN deviation is rejected along with zero and
    // negative ones, before it is used as a divisor.
    if (!metric.value || !metric.norm || !(metric.sd > 0.0))
        return std::nullopt;
    // Distance from the norm in standard deviations, regardless of direction. With norm 80 and SD
    // 2, a value of 82 gives 1.0 and band 0, 76 gives 2.0 and band 1, and 85 gives 2.5 and band 2;
    // both limits belong to the lower band.
    const double k = std::abs(*metric.value - *metric.norm) / metric.sd;
    if (k <= 1.0)
        return 0;
    return k <= 2.0 ? 1 : 2;
}

QColor cephMetricBandColour(std::optional<int> band)
{
    if (!band)
        return Qt::transparent;
    switch (*band) {
    case 0: return {153, 242, 153};
    case 1: return {255, 196, 0};
    // Band 2 lands here, as would any other number.
    default: return {220, 50, 50};
    }
}

QString cephMetricValueText(const ceph::CephMetric& metric)
{
    if (!metric.value)
        return QStringLiteral("—");
    // Millimetre values carry an explicit sign, so 1.5 reads "+1.5"; other units show a sign only
    // when negative. The comparison depends on the unit being spelled exactly like this in the
    // catalogue.
    return QString::asprintf(metric.unit == "мм" ? "%+.1f" : "%.1f", *metric.value);
}

QString cephMetricStatusText(const ceph::CephMetric& metric)
{
    const QString name = qText(metric.name);
    // The checks run from the strongest obstacle down: a blocked metric is not described as
    // lacking points, and a norm that depends on sex is asked for before any comparison is made.
    if (metric.blockedReason)
        return name + QStringLiteral(" не считается: ") + qText(*metric.blockedReason);
    if (!metric.value)
        return name + QStringLiteral(" — не хватает: ") + needsText(metric);
    if (metric.normNote)
        return name + QStringLiteral(". Укажите пол — от него зависит табличное значение");
    if (const auto trend = ceph::cephSdTrend(metric)) {
        const QString text = qText(*trend);
        bool whole = false;
        // The last character is the arrow and the rest must be a whole number. "2↑" gives n = 2
        // and the text "2–3 SD" above the norm. If the rest is not a whole number, the general
        // sentences below are used.
        const long long n = text.left(text.size() - 1).toLongLong(&whole);
        if (whole) {
            const bool above = text.endsWith(QStringLiteral("↑"));
            return name + QStringLiteral(" — ") + (above ? QStringLiteral("больше") : QStringLiteral("меньше")) +
                   QStringLiteral(" табличного значения на ") + QString::number(n) + QStringLiteral("–") +
                   QString::number(n + 1) + QStringLiteral(" SD (тренд ") + text + QStringLiteral(")");
        }
    }
    if (!metric.norm || !(metric.sd > 0.0))
        return name;
    // Same formula and limits as cephMetricBand(); change them together, or the sentence will
    // contradict the dot.
    const double k = std::abs(*metric.value - *metric.norm) / metric.sd;
    if (k <= 1.0)
        return name + QStringLiteral(" — в пределах ±1 SD от табличного значения");
    if (k <= 2.0)
        return name + QStringLiteral(" — отличается от табличного значения на 1–2 SD");
    return name + QStringLiteral(" — отличается от табличного значения больше чем на 2 SD");
}

// Gathers rows, notes and flags in one pass. The order in which notes are added is the order on
// screen, and it matters to refresh(), which compares the lists item by item.
CephMetricsContent cephMetricsContent(const CephView& view)
{
    const CephViewState& s = view.state();
    CephMetricsContent content;
    const ceph::OrtoCephAnalysis analysis = view.analysis();
    const ceph::CephImageScale scale = view.imageScale();
    const std::vector<ceph::CephMetric> all =
        ceph::computeCephMetrics(s.landmarks, s.patientSex, view.unavailableNotes(), scale);
    // All metrics are computed first and the analysis then selects its own.
    content.rows = analysis.metrics(all);
    // The source record is dereferenced on the strength of isImportedImage(), which therefore has
    // to imply that there is one.
    if (view.isImportedImage() && s.sourceRecord->scaleNote)
        content.notes.push_back(*s.sourceRecord->scaleNote);
    for (const std::string& text : ceph::groupCephNotesByText(view.projectionNotes()))
        content.notes.push_back(text + ". Показатели по этим точкам не считаются.");
    ceph::CephPoints analysisPoints;
    // Warnings are limited to points of this analysis, so points left from another one do not
    // raise notes about landmarks this table does not use.
    for (const auto& [landmark, point] : s.landmarks)
        if (analysis.includes(landmark))
            analysisPoints[landmark] = point;
    for (const std::string& warning : ceph::cephMarkupWarnings(analysisPoints, scale))
        content.notes.push_back(warning);
    if (const auto note = view.aiUntouchedNote())
        content.notes.push_back(*note);
    const bool anyMissing = std::any_of(content.rows.begin(), content.rows.end(), [](const ceph::CephMetric& row) {
        // Blocked rows are left out because adding points would not fill them, and the hint below
        // promises exactly that.
        return !row.value && !row.blockedReason;
    });
    // The two hints exclude each other: one needs rows with gaps, the other a template that has no
    // rows at all.
    if (!content.rows.empty() && anyMissing)
        content.notes.push_back("«—» — не хватает точек. Нажмите строку: откроется первая недостающая точка.");
    else if (content.rows.empty() && std::holds_alternative<ceph::OrtoCephTemplate>(s.analysis))
        content.notes.push_back("В этом шаблоне выбраны только точки.");
    content.showsSex = analysis.needsSex();
    content.groups = ceph::cephMetricGroups(content.rows);
    return content;
}

CephViewMetricsTable::CephViewMetricsTable(CephView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::medium, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(glass);
    auto* inner = new QVBoxLayout(glass);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(glass);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(ui::clearScrollAreaStyle());
    scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(10, 10, 10, 10);
    m_column->setSpacing(2);
    // Passes ownership of the content widget to the scroll area.
    scroll->setWidget(m_content);
    inner->addWidget(scroll);
    setFixedWidth(300);
    connect(&m_view, &CephView::changed, this, &CephViewMetricsTable::refresh);
    refresh();
}

QSize CephViewMetricsTable::sizeHint() const
{
    // Follows the content up to a ceiling: content 200 px high gives 204, content of 600 gives 520
    // and scrolls.
    return {300, std::min(520, m_content->sizeHint().height() + 4)};
}

void CephViewMetricsTable::rebuild(const CephMetricsContent& content)
{
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // The item does not own its widget, so both are deleted. For the closing stretch widget()
        // is null and the first delete does nothing.
        delete item->widget();
        delete item;
    }
    // These pointers refer to widgets just deleted. The sex row is made again below only if the
    // analysis needs it.
    m_rowWidgets.clear();
    m_sexRow = nullptr;
    for (const std::string& note : content.notes)
        m_column->addWidget(noteRow(qText(note), m_content));
    if (content.showsSex) {
        m_sexRow = new QWidget(m_content);
        auto* row = new QHBoxLayout(m_sexRow);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(6);
        row->addWidget(cephLabel(QStringLiteral("Пол"), 11, QFont::Normal, ui::Palette::quorTextTertiary(), m_sexRow));
        ui::QuorSegmentedStyle style;
        style.font = 11;
        style.hPad = 10;
        style.height = 22;
        const std::optional<ceph::CephSex> sex = m_view.state().patientSex;
        auto* picker = new ui::QuorSegmented(
            {{QStringLiteral("Ж"), QStringLiteral("female")}, {QStringLiteral("М"), QStringLiteral("male")}},
            sex ? QVariant(qText(ceph::cephSexRawValue(*sex))) : QVariant(), style, m_sexRow);
        picker->setOptionHelp({{QStringLiteral("female"), QStringLiteral("Женский: табличное значение Wits 0 мм")},
                               {QStringLiteral("male"), QStringLiteral("Мужской: табличное значение Wits −1 мм")}});
        connect(picker, &ui::QuorSegmented::selectionChanged, this, [this](const QVariant& value) {
            // The option values are the raw names of the sexes, so the text converts straight
            // back; the view then stores it and signals the change.
            m_view.setPatientSex(ceph::cephSexFromRawValue(value.toString().toStdString()));
        });
        row->addWidget(picker);
        row->addStretch(1);
        m_column->addWidget(m_sexRow);
    }
    for (const std::string& group : content.groups) {
        QLabel* title =
            cephLabel(qText(group).toUpper(), 11, QFont::DemiBold, ui::Palette::quorTextTertiary(), m_content, true);
        QFont font = title->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
        title->setFont(font);
        title->setContentsMargins(0, 8, 0, 2);
        m_column->addWidget(title);
        // Rows are added group by group and, within a group, in content order. refresh() walks the
        // same two loops and pairs widgets with metrics by position, so the order must stay the
        // same in both.
        for (const ceph::CephMetric& metric : content.rows) {
            if (metric.group != group)
                continue;
            auto* row = new MetricRow(m_view, m_content);
            row->setMetric(metric);
            m_rowWidgets.push_back(row);
            m_column->addWidget(row);
        }
    }
    m_column->addStretch(1);
}

void CephViewMetricsTable::refresh()
{
    const CephMetricsContent content = cephMetricsContent(m_view);
    std::vector<std::string> ids;
    // Ids are listed in display order, so a reordering counts as a change just like an added or
    // removed metric.
    for (const std::string& group : content.groups)
        for (const ceph::CephMetric& metric : content.rows)
            if (metric.group == group)
                ids.push_back(metric.id);
    // Values are not compared here. If moving a point changes only numbers, the widgets are kept;
    // if it also adds or removes a note, the table is rebuilt.
    if (ids != m_builtIDs || content.notes != m_builtNotes || content.showsSex != m_builtSex) {
        rebuild(content);
        m_builtIDs = ids;
        m_builtNotes = content.notes;
        m_builtSex = content.showsSex;
        // The size hint depends on the content's height, so the parent layout is told to ask for
        // it again.
        updateGeometry();
        return;
    }
    std::size_t i = 0;
    for (const std::string& group : content.groups)
        for (const ceph::CephMetric& metric : content.rows)
            if (metric.group == group && i < m_rowWidgets.size())
                static_cast<MetricRow*>(m_rowWidgets[i++])->setMetric(metric);
}

} // namespace quor::cephview
