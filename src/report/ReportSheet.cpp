// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ReportSheet.h"

#include "report/ReportPDF.h"
#include "report/ReportPages.h"
#include "report/ReportPagesPreview.h"
#include "report/ReportSheetParts.h"

#include "desktop/UserDefaults.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorStatus.h"
#include "ui/QuorTextField.h"
#include "ui/Symbols.h"

#include <QtCore/QTimer>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

namespace quor::report {

using sheetparts::label;

namespace {

/// Edits re-lay the pages once typing pauses this long (one frame-ish), not per key.
constexpr int kPreviewDelayMS = 120;

/// The notes editor: 14 pt text in the primary colour, with no background of its own.
class NotesEditor : public QPlainTextEdit {
public:
    NotesEditor()
    {
        setFrameShape(QFrame::NoFrame);
        setFont(ui::uiFont(14));
        // Together with the transparent base colour this lets the rounded fill painted by
        // NotesField show through the editor.
        viewport()->setAutoFillBackground(false);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Text, ui::Palette::quorText());
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
    }
};

/// A frame around the editor, so the rounded field is drawn outside its text area.
class NotesField : public QWidget {
public:
    explicit NotesField(QPlainTextEdit* editor)
    {
        auto* layout = new QVBoxLayout(this);
        // The inset keeps the editor's square corners clear of the field's rounded ones.
        layout->setContentsMargins(6, 6, 6, 6);
        // Adding the editor to the layout makes it a child of this field, which then deletes it.
        layout->addWidget(editor);
        editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::Palette::white(0.12), 1.0));
        painter.setBrush(ui::Palette::white(0.09));
        // Half a pixel of inset puts the 1-wide outline on pixel centres, so it stays sharp and is
        // not cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
};

} // namespace

ReportSheet::ReportSheet(ReportData content, desktop::UserDefaults& defaults, QWidget* parent)
    : QDialog(parent), m_data(std::move(content)), m_defaults(defaults)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Отчёт по исследованию"));
    // The height can come out below 720 on a low screen; the width stays 940.
    setFixedSize(sheetparts::sheetSize(QSize(940, 720), parent));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::Palette::quorSurfaceRaised());
    setPalette(palette);
    // Both values have to be read before makeForm() runs, because it copies them into the text
    // fields.
    m_clinic = m_defaults.value(QString::fromLatin1(kClinicKey)).toString();
    m_doctor = m_defaults.value(QString::fromLatin1(kDoctorKey)).toString();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeToolbar());
    column->addWidget(new ui::QuorHairline);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(makeForm());
    auto* divider = new QWidget;
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, ui::Palette::white(0.07));
    divider->setPalette(dividerPalette);
    body->addWidget(divider);
    m_preview = new ReportPagesPreview;
    // The stretch gives the preview all the width that the form and divider leave: 940 - 298 - 1 =
    // 641, which makes a page scale of 593 / 595, just under full size.
    body->addWidget(m_preview, 1);
    column->addLayout(body, 1);

    m_previewTimer = new QTimer(this);
    // Single shot, so a pause in typing brings one refresh and the timer then rests until the next
    // edit.
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(kPreviewDelayMS);
    connect(m_previewTimer, &QTimer::timeout, this, &ReportSheet::refreshPreview);
    // The first pages are built directly, without waiting for the timer, so the sheet opens with
    // its preview filled.
    refreshPreview();
}

QWidget* ReportSheet::makeToolbar()
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    auto* symbol = new QLabel;
    symbol->setPixmap(QPixmap::fromImage(
        ui::Symbols::image(QStringLiteral("doc.text"), 14, sheetparts::secondaryText(), QFont::Medium, devicePixelRatioF())));
    row->addWidget(symbol);
    row->addWidget(label(QStringLiteral("Отчёт по исследованию"), ui::uiFont(16, QFont::DemiBold),
                         ui::Palette::quorText()));
    // The stretch takes up the spare width and pushes the buttons to the right edge.
    row->addStretch(1);

    auto* print = new ui::QuorButton(QStringLiteral("Печать"), ui::QuorButtonKind::ghost);
    print->setIcon(QStringLiteral("printer"));
    print->setCompact(true);
    connect(print, &ui::QuorButton::clicked, this, &ReportSheet::printReport);
    auto* save = new ui::QuorButton(QStringLiteral("Сохранить PDF…"), ui::QuorButtonKind::primary);
    save->setIcon(QStringLiteral("square.and.arrow.down"));
    save->setCompact(true);
    connect(save, &ui::QuorButton::clicked, this, &ReportSheet::saveReport);
    auto* close = new ui::QuorButton(QStringLiteral("Закрыть"), ui::QuorButtonKind::ghost);
    close->setCompact(true);
    // Escape in a QDialog also ends in reject(), so the button and the key close the sheet the
    // same way.
    connect(close, &ui::QuorButton::clicked, this, &QDialog::reject);
    row->addWidget(print);
    row->addWidget(save);
    row->addWidget(close);
    // A shortcut on the sheet is active for the whole window by default, so it also works while
    // the cursor is in a text field.
    auto* shortcut = new QShortcut(QKeySequence::Save, this);
    connect(shortcut, &QShortcut::activated, this, &ReportSheet::saveReport);
    return bar;
}

QWidget* ReportSheet::makeForm()
{
    auto* form = new QWidget;
    form->setFixedWidth(298);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addWidget(new ui::QuorSectionLabel(QStringLiteral("Реквизиты")));
    auto* clinic = new ui::QuorTextField(QStringLiteral("Организация"));
    // Filled before the signal is connected. The other way round, setting the stored text would
    // write it back and call schedulePreview() while m_previewTimer is still null, since the
    // constructor creates the timer after the form.
    clinic->setText(m_clinic);
    connect(clinic, &ui::QuorTextField::textChanged, this, [this](const QString& text) {
        m_clinic = text;
        // Stored on every change and not on closing, so the text is kept however the sheet is
        // left. The member is set first because effectiveData() reads the member, not the stored
        // value.
        m_defaults.setValue(QString::fromLatin1(kClinicKey), text);
        schedulePreview();
    });
    layout->addWidget(clinic);
    auto* doctor = new ui::QuorTextField(QStringLiteral("Автор"));
    // As with the organisation, the text goes in before the handler is connected.
    doctor->setText(m_doctor);
    connect(doctor, &ui::QuorTextField::textChanged, this, [this](const QString& text) {
        m_doctor = text;
        m_defaults.setValue(QString::fromLatin1(kDoctorKey), text);
        schedulePreview();
    });
    layout->addWidget(doctor);
    layout->addSpacing(4);
    layout->addWidget(new ui::QuorSectionLabel(QStringLiteral("Примечания")));
    auto* editor = new NotesEditor;
    editor->setObjectName(QStringLiteral("reportNotes"));
    // This signal carries no text, so the handler fetches it from the editor. The raw pointer is
    // sound because the connection ends when the editor, its sender, is destroyed. Nothing is
    // written to the defaults here.
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] {
        m_notes = editor->toPlainText();
        schedulePreview();
    });
    layout->addWidget(new NotesField(editor), 1);
    auto* note = label(QStringLiteral("Организация и автор запоминаются. Примечания пишутся для этого отчёта и не "
                                      "сохраняются. Снимки, измерения и модели имплантов собраны из текущего "
                                      "исследования. Отчёт — не медицинское заключение."),
                       ui::uiFont(11), sheetparts::tertiaryText());
    note->setWordWrap(true);
    layout->addWidget(note);
    return form;
}

ReportData ReportSheet::effectiveData() const
{
    // The three fields are overwritten even when they are empty, so clearing a field clears it in
    // the report and does not bring back a value held in m_data.
    ReportData effective = m_data;
    effective.clinicName = m_clinic;
    effective.doctorName = m_doctor;
    effective.notes = m_notes;
    return effective;
}

QString ReportSheet::suggestedFileName(const QString& seriesShortID, const QDateTime& now)
{
    // The date is the UTC one and can differ from the local day: at 01:30 on 2 March in a zone
    // three hours ahead of UTC, the name carries 1 March.
    return QStringLiteral("Отчёт_") + seriesShortID + QLatin1Char('_') + now.toUTC().date().toString(Qt::ISODate);
}

void ReportSheet::printReport()
{
    // The pages are built afresh from the current fields and not taken from the preview, which may
    // lag behind the last keystroke by the timer's delay.
    ReportPDF::print(reportPages(effectiveData()), this);
}

void ReportSheet::saveReport()
{
    // Built afresh for the same reason as in printReport(). The file name uses only the series id
    // and the clock, so edits in the form do not change it.
    ReportPDF::save(reportPages(effectiveData()), suggestedFileName(m_data.seriesShortID, QDateTime::currentDateTime()),
                    this);
}

void ReportSheet::schedulePreview()
{
    // Starting a running timer begins its interval again: keys at 0, 100 and 200 ms give a single
    // refresh at about 320 ms.
    m_previewTimer->start();
}

void ReportSheet::refreshPreview()
{
    // setPages() discards all thumbnails, but only the pages in view are drawn again, so an edit
    // in a long report stays cheap.
    m_preview->setPages(reportPages(effectiveData()));
}

} // namespace quor::report
