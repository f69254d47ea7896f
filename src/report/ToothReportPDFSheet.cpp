// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ToothReportPDFSheet.h"

#include "report/ReportPDF.h"
#include "report/ReportPagesPreview.h"
#include "report/ReportSheet.h"
#include "report/ToothReportPages.h"
#include "report/ReportSheetParts.h"

#include "desktop/UserDefaults.h"
#include "library/LibraryFormatting.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorCheckbox.h"
#include "ui/QuorStatus.h"
#include "ui/QuorTextField.h"

#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

namespace quor::report {

using sheetparts::label;

// `defaults` is kept by reference and written while the user types, so it must outlive the dialog.
// The construction order matters: the stored texts and the ticked set are read by the builders,
// and refresh() uses widgets that the builders and this constructor create.
ToothReportPDFSheet::ToothReportPDFSheet(ToothReportData report, desktop::UserDefaults& defaults, QWidget* parent)
    : QDialog(parent), m_data(std::move(report)), m_defaults(defaults)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Экспорт в PDF"));
    setFixedSize(sheetparts::sheetSize(QSize(960, 740), parent));
    sheetparts::paintBackground(*this, ui::Palette::quorSurfaceRaised());
    // Loaded before makeSettings(), which fills the two text fields from these members.
    m_clinic = m_defaults.value(QString::fromLatin1(ReportSheet::kClinicKey)).toString();
    m_doctor = m_defaults.value(QString::fromLatin1(ReportSheet::kDoctorKey)).toString();
    // The set holds indices into m_data.planes. They stay valid because the planes are not altered
    // after construction; exportData() filters a copy.
    for (std::size_t i = 0; i < m_data.planes.size(); ++i)
        m_included.insert(i);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeTopBar());
    column->addWidget(new ui::QuorHairline);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(makeSettings());
    body->addWidget(sheetparts::verticalDivider());
    m_preview = new ReportPagesPreview;
    // The stretch gives the preview all the width left over by the fixed settings panel.
    body->addWidget(m_preview, 1);
    column->addLayout(body, 1);
    // Must stay last: refresh() dereferences both buttons, the empty note and the preview, and
    // gives them their first state.
    refresh();
}

// Creates m_print and m_save, which refresh() later switches on and off. The widgets are made
// without a parent; the row layout hands them to `bar`, which then owns them.
QWidget* ToothReportPDFSheet::makeTopBar()
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    row->addWidget(sheetparts::symbol(QStringLiteral("doc.richtext"), devicePixelRatioF()));
    row->addWidget(label(QStringLiteral("Экспорт в PDF"), ui::uiFont(16, QFont::DemiBold), ui::Palette::quorText()));
    row->addWidget(label(m_data.toothLabel, ui::uiFont(13), sheetparts::secondaryText()));
    row->addStretch(1);
    m_print = new ui::QuorButton(QStringLiteral("Печать"), ui::QuorButtonKind::ghost);
    m_print->setIcon(QStringLiteral("printer"));
    m_print->setCompact(true);
    connect(m_print, &ui::QuorButton::clicked, this, &ToothReportPDFSheet::printReport);
    m_save = new ui::QuorButton(QStringLiteral("Сохранить PDF…"), ui::QuorButtonKind::primary);
    m_save->setIcon(QStringLiteral("square.and.arrow.down"));
    m_save->setCompact(true);
    connect(m_save, &ui::QuorButton::clicked, this, &ToothReportPDFSheet::saveReport);
    auto* back = new ui::QuorButton(QStringLiteral("Назад к срезам"), ui::QuorButtonKind::ghost);
    back->setCompact(true);
    connect(back, &ui::QuorButton::clicked, this, &QDialog::reject);
    row->addWidget(m_print);
    row->addWidget(m_save);
    row->addWidget(back);
    // The shortcut calls saveReport() directly and so bypasses the button's disabled state. That
    // is why saveReport() checks for an empty selection itself.
    auto* shortcut = new QShortcut(QKeySequence::Save, this);
    connect(shortcut, &QShortcut::activated, this, &ToothReportPDFSheet::saveReport);
    return bar;
}

// Builds the left panel and creates m_emptyNote. It runs while m_preview is still null, so nothing
// in here may trigger refresh().
QWidget* ToothReportPDFSheet::makeSettings()
{
    auto* panel = new QWidget;
    panel->setFixedWidth(278);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addWidget(new ui::QuorSectionLabel(QStringLiteral("Серии в отчёте")));
    auto* list = new QVBoxLayout;
    list->setSpacing(4);
    for (std::size_t i = 0; i < m_data.planes.size(); ++i) {
        const auto& series = m_data.planes[i];
        auto* caption = new QWidget;
        auto* lines = new QVBoxLayout(caption);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        lines->addWidget(label(series.name, ui::uiFont(13), ui::Palette::quorText()));
        lines->addWidget(label(QString::fromStdString(library::formatSliceCount(
                                   static_cast<std::int64_t>(series.thumbs.size()))),
                               ui::uiFont(11), sheetparts::secondaryText()));
        // Starts ticked to agree with m_included, which the constructor has already filled with
        // every index.
        auto* box = new ui::QuorCheckbox(true, caption);
        // `i` is captured by value because the handler runs long after the loop variable is gone.
        connect(box, &ui::QuorCheckbox::toggled, this, [this, i](bool on) { setIncluded(i, on); });
        list->addWidget(box);
    }
    layout->addLayout(list);
    m_emptyNote = new ui::QuorStatusNote(ui::QuorStatus::warn, QStringLiteral("Выберите хотя бы одну серию."), 11);
    layout->addWidget(m_emptyNote);
    layout->addSpacing(4);
    layout->addWidget(new ui::QuorHairline);
    layout->addSpacing(4);
    layout->addWidget(new ui::QuorSectionLabel(QStringLiteral("Реквизиты")));
    auto* clinic = new ui::QuorTextField(QStringLiteral("Организация"));
    clinic->setObjectName(QStringLiteral("reportClinic"));
    // The text is set before the signal is connected. A textChanged sent by this call would
    // otherwise write the stored value back and reach refresh() before the preview exists.
    clinic->setText(m_clinic);
    connect(clinic, &ui::QuorTextField::textChanged, this, [this](const QString& text) {
        // The member is updated before refresh(), because exportData() reads it to build the
        // pages.
        m_clinic = text;
        m_defaults.setValue(QString::fromLatin1(ReportSheet::kClinicKey), text);
        refresh();
    });
    layout->addWidget(clinic);
    auto* doctor = new ui::QuorTextField(QStringLiteral("Автор"));
    doctor->setObjectName(QStringLiteral("reportDoctor"));
    doctor->setText(m_doctor);
    connect(doctor, &ui::QuorTextField::textChanged, this, [this](const QString& text) {
        m_doctor = text;
        m_defaults.setValue(QString::fromLatin1(ReportSheet::kDoctorKey), text);
        refresh();
    });
    layout->addWidget(doctor);
    layout->addStretch(1);
    // The 12 in this text is typed by hand, while the page breaks come from kToothThumbsPerPage.
    // Changing that constant means changing this sentence too.
    auto* note = label(QStringLiteral("Первая страница — локатор, как построены срезы и предупреждения; дальше — "
                                      "выбранные серии по 12 срезов на страницу."),
                       ui::uiFont(11), sheetparts::tertiaryText());
    note->setWordWrap(true);
    layout->addWidget(note);
    return panel;
}

// Copies the whole report, then puts back only the ticked planes. QImage shares its pixels between
// copies, so this stays cheap enough to run at each keystroke.
ToothReportData ToothReportPDFSheet::exportData() const
{
    ToothReportData result = m_data;
    result.clinicName = m_clinic;
    result.doctorName = m_doctor;
    result.planes.clear();
    // Walking the planes rather than the set of ticks keeps the report order: with 0 and 2 ticked
    // of three, the result holds planes 0 and 2 in that order, whichever was ticked last.
    for (std::size_t i = 0; i < m_data.planes.size(); ++i)
        if (m_included.contains(i))
            result.planes.push_back(m_data.planes[i]);
    return result;
}

// An index past the last series is ignored. Ticking a series twice changes nothing in the set, but
// the pages are still rebuilt.
void ToothReportPDFSheet::setIncluded(std::size_t index, bool on)
{
    if (index >= m_data.planes.size())
        return;
    if (on)
        m_included.insert(index);
    else
        m_included.erase(index);
    refresh();
}

QString ToothReportPDFSheet::suggestedFileName(const QString& toothLabel, const QDateTime& now)
{
    QString label = toothLabel;
    label.replace(QLatin1Char(' '), QLatin1Char('_'));
    // The date is taken after conversion to UTC, so it can differ from the local one: at 01:00 in
    // a zone three hours ahead, the name carries the previous day.
    return QStringLiteral("Отчёт_зуб_") + label + QLatin1Char('_') + now.toUTC().date().toString(Qt::ISODate);
}

// Pages are built afresh from the current ticks and texts, not taken from the preview.
void ToothReportPDFSheet::printReport()
{
    if (m_included.empty())
        return;
    ReportPDF::print(toothReportPages(exportData()), this);
}

void ToothReportPDFSheet::saveReport()
{
    if (m_included.empty())
        return;
    ReportPDF::save(toothReportPages(exportData()), suggestedFileName(m_data.toothLabel, QDateTime::currentDateTime()),
                    this);
}

// Brings the buttons, the note and the preview in line with m_included and the typed texts;
// whatever changes those must call it. The preview uses the same toothReportPages(exportData())
// call as printing and saving, so they all get the same pages. With no series ticked it still
// shows the information page.
void ToothReportPDFSheet::refresh()
{
    const bool any = !m_included.empty();
    m_print->setEnabled(any);
    m_save->setEnabled(any);
    m_emptyNote->setVisible(!any);
    m_preview->setPages(toothReportPages(exportData()));
}

} // namespace quor::report
