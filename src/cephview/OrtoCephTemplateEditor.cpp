// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephTemplateEditor.h"

#include "cephview/OrtoCephSheet.h"
#include "desktop/QtText.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorCheckbox.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorSegmented.h"
#include "ui/QuorTextField.h"
#include "ui/Symbols.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedLayout>

#include <algorithm>

namespace quor::cephview {
namespace {

using ceph::CephLandmark;
using L = CephLandmark;

using desktop::qText;

// Lets the user build or change a template: a title, a set of picked points and a list of metric
// rows. The title, points and rows are edited in member fields, and the setters for points,
// metrics, section, author and search end in refresh, which brings the widgets and the list up to
// date. Ticks in the list travel back through a queued call to setPointOn or setMetricOn. Points
// that the chosen metrics need are derived from the rows each time and are not stored among the
// picked ones. The m_filling flag separates changes made by the code from those made by the user.
// Saving hands a finished template to the owner's callback, which can refuse it with an error.
struct SectionSpec {
    const char* header;
    std::vector<L> landmarks;
};

// The order here is the order of the list on screen. A landmark left out of these sections gets no
// row, yet pointCount still counts it when a chosen metric needs it.
const std::vector<SectionSpec>& pointSectionSpecs()
{
    static const std::vector<SectionSpec> specs{
        {"Скелетные", {L::S,  L::Sp, L::Cl, L::N,  L::SOr, L::RO, L::Cr, L::Te, L::Or, L::Po,  L::Ba,  L::Pt, L::Cd, L::DC, L::Ar,
                       L::Rt, L::Go, L::Mt, L::Me, L::Gn,  L::Pog, L::Pm, L::D,  L::B,  L::A,   L::ANS, L::PNS, L::Co, L::Xi}},
        {"Зубные", {L::U1E, L::U1V, L::U1A, L::L1E, L::L1V, L::L1A, L::U4, L::L4, L::U6, L::L6, L::U6D, L::L6D}},
        {"Мягкие ткани", {L::Ad, L::Ns, L::Prn, L::Sl, L::Cm, L::Sn, L::Ls, L::Li, L::PogS}},
    };
    return specs;
}

QString pointLabel(L landmark)
{
    return qText(ceph::cephDisplayCode(landmark)) + QStringLiteral(" · ") + qText(ceph::cephLandmarkTitle(landmark));
}

} // namespace

OrtoCephTemplateEditor::OrtoCephTemplateEditor(std::optional<Template> original, OnSave onSave,
                                               std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), m_original(std::move(original)), m_onSave(std::move(onSave)), m_onCancel(std::move(onCancel))
{
    // The fields are filled before buildForm, which puts m_title into the title field and takes
    // the heading and the save button's text from m_original.
    if (m_original) {
        m_title = qText(m_original->title);
        m_pointIDs = m_original->pointIDs;
        m_rows = m_original->rows;
    }
    buildForm();
    refresh();
}

QString OrtoCephTemplateEditor::heading() const
{
    return m_original ? QStringLiteral("Изменить шаблон") : QStringLiteral("Создать шаблон");
}

QString OrtoCephTemplateEditor::saveTitle() const
{
    return m_original ? QStringLiteral("Сохранить") : QStringLiteral("Сохранить и применить");
}

void OrtoCephTemplateEditor::setTitle(const QString& title)
{
    m_title = title;
    // Equal text is not written back, which leaves the cursor alone and avoids a needless change
    // signal.
    if (m_titleField && m_titleField->text() != title)
        m_titleField->setText(title);
}

void OrtoCephTemplateEditor::setSection(Section section)
{
    // refresh sets the segmented control from m_section, and that control's signal leads back
    // here. The equal section ends such a round trip.
    if (section == m_section)
        return;
    // The section is stored before the search is cleared, because setQuery already refreshes the
    // list and must do so for the new section.
    m_section = section;
    setQuery({}); // a new section starts without a search
    refresh();
}

void OrtoCephTemplateEditor::setAuthor(ceph::OrtoCephMethod author)
{
    m_author = author;
    refresh();
}

void OrtoCephTemplateEditor::setSelectedMetricsOnly(bool on)
{
    m_selectedOnly = on;
    refresh();
}

void OrtoCephTemplateEditor::setQuery(const QString& query)
{
    // The query is stored before the field is written. The field's signal then finds the same text
    // in m_query and does not call setQuery a second time.
    m_query = query;
    if (m_search && m_search->text() != query)
        m_search->setText(query);
    refresh();
}

ceph::CephLandmarkSet OrtoCephTemplateEditor::neededLandmarks() const { return ceph::templateRowLandmarks(m_rows); }

std::size_t OrtoCephTemplateEditor::pointCount() const
{
    // The union is taken by code, so a point both picked and needed counts once: two picked and
    // two needed with one in common give 3.
    std::set<std::string> codes = m_pointIDs;
    for (const L landmark : neededLandmarks())
        codes.emplace(ceph::cephLandmarkCode(landmark));
    return codes.size();
}

QString OrtoCephTemplateEditor::countsText() const
{
    return QStringLiteral("Точки: %1  ·  Показатели: %2").arg(pointCount()).arg(m_rows.size());
}

std::vector<OrtoCephTemplateEditor::PointSection> OrtoCephTemplateEditor::pointSections() const
{
    const ceph::CephLandmarkSet needed = neededLandmarks();
    std::vector<PointSection> sections;
    for (const SectionSpec& spec : pointSectionSpecs()) {
        PointSection section{QString::fromUtf8(spec.header), {}};
        for (const L landmark : spec.landmarks) {
            const QString label = pointLabel(landmark);
            // The search looks at the point's label only; the section header plays no part in it.
            if (!cephSearchMatches(label, m_query))
                continue;
            // The two reasons for a tick are kept apart. When the metric that needs a point is
            // removed, the tick goes too, unless the user also picked the point.
            const bool isNeeded = needed.contains(landmark);
            const bool picked = m_pointIDs.contains(std::string(ceph::cephLandmarkCode(landmark)));
            section.items.push_back({landmark, label, isNeeded || picked, isNeeded});
        }
        // A section with no matches is dropped with its header, so an empty result leaves the list
        // truly empty.
        if (!section.items.empty())
            sections.push_back(std::move(section));
    }
    return sections;
}

QString OrtoCephTemplateEditor::metricTitle(const std::string& metricID)
{
    const auto& catalogue = ceph::catalogueByID();
    const auto found = catalogue.find(metricID);
    // A row may name a metric the catalogue does not have; its bare ID then serves as the title.
    if (found == catalogue.end())
        return qText(metricID);
    return qText(found->second.id) + QStringLiteral(" · ") + qText(found->second.name);
}

std::vector<OrtoCephTemplateEditor::MetricItem> OrtoCephTemplateEditor::metricItems() const
{
    // With the "selected only" filter on, the rows come from the template itself, whatever their
    // author, and m_author is ignored.
    const std::vector<Row>& candidates = m_selectedOnly ? m_rows : ceph::methodTemplateRows(m_author);
    std::vector<MetricItem> items;
    for (const Row& row : candidates) {
        const QString title = metricTitle(row.metricID);
        if (!cephSearchMatches(qText(row.metricID) + QLatin1Char(' ') + title, m_query))
            continue;
        // The tick compares the whole row ID, not just the metric. Another author's variant of a
        // chosen metric therefore stays unticked and gets the note below instead.
        MetricItem item{row, title, std::nullopt, std::ranges::find(m_rows, row.id(), &Row::id) != m_rows.end()};
        const auto sameMetric = std::ranges::find(m_rows, row.metricID, &Row::metricID);
        const auto& catalogue = ceph::catalogueByID();
        // The second line has one use at a time: the author in the "selected only" view, else the
        // variant already chosen, else the norm.
        if (m_selectedOnly) {
            item.secondLine = qText(row.author);
        } else if (sameMetric != m_rows.end() && sameMetric->id() != row.id()) {
            item.secondLine = QStringLiteral("Уже выбран вариант: ") + qText(sameMetric->author);
        } else if (const auto metric = catalogue.find(row.metricID); metric != catalogue.end()) {
            // This is a copy, so putting the row's own norm into it leaves the shared catalogue
            // unchanged. A row that uses the sex norm keeps the catalogue's values.
            ceph::CephMetric shown = metric->second;
            if (!row.usesSexNorm) {
                shown.norm = row.norm;
                shown.sd = row.sd;
                shown.normNote = row.normNote;
            }
            // A metric without a norm text gets no second line and so a lower row.
            if (const auto norm = shown.normText(true))
                item.secondLine = QStringLiteral("Норма: ") + qText(*norm);
        }
        items.push_back(std::move(item));
    }
    return items;
}

void OrtoCephTemplateEditor::setPointOn(L landmark, bool on)
{
    const std::string code(ceph::cephLandmarkCode(landmark));
    // The points form a set, so repeating the same change has no further effect.
    if (on)
        m_pointIDs.insert(code);
    else
        m_pointIDs.erase(code);
    refresh();
}

void OrtoCephTemplateEditor::setMetricOn(const Row& row, bool on)
{
    // The template holds at most one row per metric added here, so the search goes by metric ID,
    // not row ID. If A's variant is chosen and B's is ticked, B's row replaces it at the same
    // position and the number of metrics stays the same.
    const auto sameMetric = std::ranges::find(m_rows, row.metricID, &Row::metricID);
    if (on) {
        if (sameMetric != m_rows.end())
            *sameMetric = row; // another author's variant takes its place
        else
            m_rows.push_back(row);
    } else if (sameMetric != m_rows.end()) {
        m_rows.erase(sameMetric);
    }
    refresh();
}

void OrtoCephTemplateEditor::save()
{
    const QByteArray title = m_title.toUtf8();
    // An edited template keeps its ID, so the owner can tell it from a new one, which gets a
    // random ID. Only m_pointIDs goes in as the points; those needed by the rows are left to be
    // derived from them.
    Template result{m_original ? m_original->id : core::Uuid::random(), ceph::cephTrimmedTitle(title.toStdString()),
                    m_pointIDs, m_rows};
    if (!m_onSave)
        return;
    // On failure the editor keeps all its input and shows the message, so the user can correct it
    // and save again. On success nothing more happens here; closing is up to the callback.
    if (auto saved = m_onSave(result); !saved) {
        m_error = qText(saved.error().message());
        refresh();
    }
}

void OrtoCephTemplateEditor::cancel()
{
    if (m_onCancel)
        m_onCancel();
}

void OrtoCephTemplateEditor::buildForm()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(cephSheetLabel(heading(), 22, QFont::DemiBold, ui::Palette::quorText(), this));

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(cephSheetLabel(QStringLiteral("Название"), 13, QFont::Normal, ui::Palette::quorText(), this));
    ui::QuorTextField::Options options;
    options.autofocus = true;
    m_titleField = new ui::QuorTextField(QStringLiteral("Например, контроль лечения"), options, this);
    m_titleField->setAccessibleName(QStringLiteral("Название шаблона"));
    // The text is set before the signal is connected, so filling the field does not count as an
    // edit.
    m_titleField->setText(m_title);
    titleRow->addWidget(m_titleField, 1);
    column->addLayout(titleRow);
    connect(m_titleField, &ui::QuorTextField::textChanged, this, [this](const QString& text) { m_title = text; });

    m_sections = new ui::QuorSegmented({{QStringLiteral("Точки"), 0}, {QStringLiteral("Показатели"), 1}}, 0, {}, this);
    m_sections->setAccessibleName(QStringLiteral("Раздел"));
    column->addWidget(m_sections);
    connect(m_sections, &ui::QuorSegmented::changed, this, [this] {
        setSection(m_sections->selection().toInt() == 0 ? Section::points : Section::metrics);
    });

    m_filterBar = new QWidget(this);
    auto* filters = new QHBoxLayout(m_filterBar);
    filters->setContentsMargins(0, 0, 0, 0);
    m_authorCaption = cephSheetLabel(QStringLiteral("Анализ"), 13, QFont::Normal, ui::Palette::quorText(), m_filterBar);
    m_authorPicker = new QComboBox(m_filterBar);
    // The entries follow allOrtoCephMethods, and the handler below turns an index back into a
    // method through the same list. refresh selects by int(m_author), so the enum values must
    // match the positions in that list.
    for (const ceph::OrtoCephMethod method : ceph::allOrtoCephMethods())
        m_authorPicker->addItem(qText(ceph::methodTitle(method)), int(method));
    m_authorPicker->setAccessibleName(QStringLiteral("Анализ"));
    filters->addWidget(m_authorCaption);
    filters->addWidget(m_authorPicker);
    filters->addStretch(1);
    m_selectedOnlyBox = new ui::QuorCheckbox(false, QStringLiteral("Только выбранные"), m_filterBar);
    filters->addWidget(m_selectedOnlyBox);
    column->addWidget(m_filterBar);
    connect(m_authorPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Without the m_filling check, refresh selecting the current author would call setAuthor,
        // which calls refresh again. An index of -1 means no selection and must not reach the
        // array.
        if (!m_filling && index >= 0)
            setAuthor(ceph::allOrtoCephMethods()[std::size_t(index)]);
    });
    connect(m_selectedOnlyBox, &ui::QuorCheckbox::toggled, this, [this](bool on) { setSelectedMetricsOnly(on); });

    m_search = new ui::QuorSearchField(QStringLiteral("Найти точку"), this);
    column->addWidget(m_search);
    connect(m_search, &ui::QuorSearchField::textChanged, this, [this](const QString& text) {
        if (text != m_query)
            setQuery(text);
    });

    auto* listArea = new QWidget(this);
    auto* stack = new QStackedLayout(listArea);
    // Both widgets stay shown in the same place, so fillList only has to show or hide the empty
    // block over the list.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_list = new QListWidget(listArea);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: rgba(255,255,255,13); border-radius: 9px; }"));
    m_list->setItemDelegate(cephTwoLineDelegate(m_list));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_empty = cephEmptyState(QStringLiteral("magnifyingglass"), QStringLiteral("Ничего не найдено"), {}, listArea);
    // The block shares the list's area, so it must let clicks and the wheel through.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(m_empty);
    stack->addWidget(m_list);
    column->addWidget(listArea, 1);
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // fillList sets check states itself, and each of those also emits this signal. Without
        // this return they would be taken for the user's ticks.
        if (m_filling)
            return;
        // The state and key are copied out now, because the item may be deleted by a rebuild
        // before the queued call runs.
        const bool on = item->checkState() == Qt::Checked;
        const int key = item->data(Qt::UserRole).toInt();
        // The list is rebuilt by the change: not inside the item's own signal.
        QMetaObject::invokeMethod(
            this,
            [this, on, key] {
                // The key means different things by section: in the points list it is the
                // landmark's value, in the metrics list a position in metricItems.
                if (m_section == Section::points) {
                    setPointOn(L(key), on);
                    return;
                }
                // The items are computed again with the current filters, which gives the same
                // order as the list on show. The range check covers a list that has become shorter
                // in the meantime.
                const auto items = metricItems();
                if (key >= 0 && std::size_t(key) < items.size())
                    setMetricOn(items[std::size_t(key)].row, on);
            },
            Qt::QueuedConnection);
    });

    m_errorLabel = cephSheetLabel({}, 13, QFont::Normal, ui::Palette::quorDanger(), this);
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);

    auto* footer = new QHBoxLayout;
    m_counts = cephSheetLabel({}, 13, QFont::Normal, ui::Palette::quorTextSecondary(), this);
    footer->addWidget(m_counts);
    footer->addStretch(1);
    auto* cancelButton = new ui::QuorPanelButton(QStringLiteral("Отмена"), {}, this);
    auto* saveButton = new ui::QuorPanelButton(saveTitle(), {}, this);
    saveButton->setProminent(true);
    footer->addWidget(cancelButton);
    footer->addWidget(saveButton);
    column->addLayout(footer);
    connect(cancelButton, &ui::QuorControl::clicked, this, &OrtoCephTemplateEditor::cancel);
    connect(saveButton, &ui::QuorControl::clicked, this, &OrtoCephTemplateEditor::save);
}

void OrtoCephTemplateEditor::refresh()
{
    // The list is created late in buildForm, so a null list means the form is not ready and the
    // other widgets may not exist yet.
    if (!m_list)
        return;
    const bool metrics = m_section == Section::metrics;
    m_sections->setSelection(metrics ? 1 : 0);
    m_filterBar->setVisible(metrics);
    m_authorCaption->setVisible(!m_selectedOnly);
    m_authorPicker->setVisible(!m_selectedOnly);
    // The flag covers just this one call; fillList raises it again for its own work.
    m_filling = true;
    m_authorPicker->setCurrentIndex(int(m_author));
    m_filling = false;
    m_search->editor()->setPlaceholderText(metrics ? QStringLiteral("Найти показатель") : QStringLiteral("Найти точку"));
    m_search->setAccessibleName(metrics ? QStringLiteral("Поиск показателей") : QStringLiteral("Поиск точек"));
    m_errorLabel->setVisible(m_error.has_value());
    if (m_error)
        m_errorLabel->setText(*m_error);
    m_counts->setText(countsText());
    m_counts->setAccessibleName(QStringLiteral("Выбрано точек: %1. Показателей: %2.").arg(pointCount()).arg(m_rows.size()));
    fillList();
}

void OrtoCephTemplateEditor::fillList()
{
    m_filling = true;
    // Clearing the list loses the scroll position. It is kept here and restored at the end, so
    // that ticking an item far down does not throw the user back to the top.
    const int scroll = m_list->verticalScrollBar() ? m_list->verticalScrollBar()->value() : 0;
    m_list->clear();
    if (m_section == Section::points) {
        for (const PointSection& section : pointSections()) {
            auto* header = new QListWidgetItem(section.header, m_list);
            // Without flags a header cannot be selected or ticked, so its missing key is never
            // read.
            header->setFlags(Qt::NoItemFlags);
            header->setFont(ui::uiFont(12, QFont::DemiBold));
            for (const PointItem& point : section.items) {
                auto* item = new QListWidgetItem(point.label, m_list);
                item->setForeground(ui::Palette::quorText());
                if (point.needed)
                    item->setData(kCephSecondLineRole, QStringLiteral("Нужна для расчёта"));
                item->setData(Qt::UserRole, int(point.landmark));
                // A needed point is shown ticked but disabled: it cannot be unticked while a
                // chosen metric depends on it.
                item->setFlags(point.needed ? Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
                item->setCheckState(point.on ? Qt::Checked : Qt::Unchecked);
            }
        }
    } else {
        const auto items = metricItems();
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto* item = new QListWidgetItem(items[i].title, m_list);
            if (items[i].secondLine)
                item->setData(kCephSecondLineRole, *items[i].secondLine);
            // The position is valid only for this filling of the list; a change of filter, author
            // or query rebuilds it with new positions.
            item->setData(Qt::UserRole, int(i));
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(items[i].on ? Qt::Checked : Qt::Unchecked);
            item->setForeground(ui::Palette::quorText());
        }
    }
    // Headers count as rows too, but pointSections leaves out empty sections, so zero means that
    // nothing matched.
    m_empty->setVisible(m_list->count() == 0);
    // The scroll bar limits the value to its range, so a shorter list simply ends up at its last
    // position.
    if (m_list->verticalScrollBar())
        m_list->verticalScrollBar()->setValue(scroll);
    // The flag is lowered only after the last item is filled, so the next itemChanged is treated
    // as the user's.
    m_filling = false;
}

} // namespace quor::cephview
