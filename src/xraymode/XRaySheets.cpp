// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRaySheets.h"

#include "library/PatientNames.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorCheckbox.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorSegmented.h"
#include "ui/QuorStatus.h"
#include "ui/QuorTextField.h"
#include "xraymode/XRayPalette.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace quor::xraymode {

using ui::Palette;

namespace {

// Seconds from the Unix epoch to 2001-01-01 00:00 UTC: 11,323 days of 86,400 seconds. The patient
// editor adds it to show a stored birth date and subtracts it to save one, so both directions must
// use the same value.
constexpr double kSheetSecondsFrom1970To2001 = 978'307'200.0;

// Window setup shared by both dialogs. Only the width is fixed; the height stays free, which the
// notes editor needs when it calls adjustSize() after its chart opens or closes.
void darkSheet(QDialog* sheet, const QString& title)
{
    sheet->setWindowTitle(title);
    sheet->setModal(true);
    sheet->setFixedWidth(400);
    sheet->setAutoFillBackground(true);
    applyDarkPalette(sheet);
}

QLabel* sheetTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::uiFont(18, QFont::DemiBold));
    return label;
}

// Drops white space at both ends only; "  A 12 " becomes "A 12", and text of nothing but spaces
// becomes an empty string.
std::string trimmedText(const QString& text)
{
    return text.trimmed().toStdString();
}

} // namespace

// Filters first and sorts afterwards. The result holds copies, so it stays valid whatever happens
// to `patients` later.
std::vector<xray::XRayPatient> filteredPatients(const std::vector<xray::XRayPatient>& patients, const QString& query,
                                                bool showArchive)
{
    // A query of spaces alone trims to an empty one, which matches each card of the chosen view
    // instead of none.
    const QString q = query.trimmed().toLower();
    const std::string key = library::patientNameKey(q.toStdString());
    std::vector<xray::XRayPatient> kept;
    for (const xray::XRayPatient& patient : patients) {
        // An unset archive flag counts as not archived, so a card belongs to exactly one of the
        // two views, whatever the query is.
        if (patient.archived.value_or(false) != showArchive)
            continue;
        const QString name = QString::fromStdString(patient.name);
        // The name key can be empty although the query is not. find() reports an empty string at
        // position 0 of any name, so without the !key.empty() test such a query would match all
        // cards.
        const bool matches = q.isEmpty() || QString::fromStdString(patient.chartNumber).contains(q, Qt::CaseInsensitive) ||
                             name.contains(q, Qt::CaseInsensitive) ||
                             (!key.empty() && library::patientNameKey(patient.name).find(key) != std::string::npos);
        if (matches)
            kept.push_back(patient);
    }
    // Names can compare equal without being identical: "Карта 7" and "карта 07" give 0. The stable
    // sort leaves such cards in the order of the input, so they don't swap places between
    // rebuilds.
    std::stable_sort(kept.begin(), kept.end(), [](const xray::XRayPatient& a, const xray::XRayPatient& b) {
        return compareNames(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    return kept;
}

// Walks both names run by run, a run being either all digits or all non-digits, and returns at the
// first pair that differs. Callers may rely only on the sign of the result: the string comparisons
// below can return values other than -1, 0 and 1.
int compareNames(const QString& a, const QString& b)
{
    // Runs of digits compare by value, the rest without regard to case, as a file
    // browser orders names (the platform collator's numeric mode is not available
    // in every locale).
    qsizetype i = 0;
    qsizetype j = 0;
    // Returns the index just past the run that starts at `from`. The character at `from` already
    // has the wanted kind, so a run holds at least one character and the main loop always
    // advances.
    const auto run = [](const QString& text, qsizetype from, bool digits) {
        qsizetype end = from;
        while (end < text.size() && text[end].isDigit() == digits)
            ++end;
        return end;
    };
    while (i < a.size() && j < b.size()) {
        const bool digitsA = a[i].isDigit();
        const bool digitsB = b[j].isDigit();
        const qsizetype endA = run(a, i, digitsA);
        const qsizetype endB = run(b, j, digitsB);
        if (digitsA && digitsB) {
            QString numberA = a.mid(i, endA - i);
            QString numberB = b.mid(j, endB - j);
            // Leading zeros don't change the value. The last digit is kept even when it is zero,
            // so "007" becomes "7" and "000" becomes "0", not an empty string.
            while (numberA.size() > 1 && numberA.front() == QLatin1Char('0'))
                numberA.remove(0, 1);
            while (numberB.size() > 1 && numberB.front() == QLatin1Char('0'))
                numberB.remove(0, 1);
            // Without leading zeros the longer number is the larger one: for "9" against "10" the
            // sizes are 1 and 2, and the result is -1. Only equal lengths need the character
            // comparison below. Nothing is converted to an integer, so a long digit run can't
            // overflow.
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size() ? -1 : 1;
            if (const int order = numberA.compare(numberB); order != 0)
                return order;
        } else {
            // Taken for two text runs, and also when one name has digits where the other has text.
            // Case folding comes before the locale's comparison, so "ИВАН" and "иван" are equal
            // here.
            const QString chunkA = a.mid(i, endA - i).toCaseFolded();
            const QString chunkB = b.mid(j, endB - j).toCaseFolded();
            if (const int order = chunkA.localeAwareCompare(chunkB); order != 0)
                return order;
        }
        i = endA;
        j = endB;
    }
    // Reached when at least one name is used up and all runs so far were equal; the name with
    // characters left sorts later. For "К" and "К7" this is 0 - 1 = -1, and for two finished names
    // 0.
    return (a.size() - i > 0) - (b.size() - j > 0);
}

// toggleTooth() writes this form into the teeth field and parseTeeth() reads it back, so the
// separator must stay one the parser accepts. An empty list gives an empty string.
QString teethText(const std::vector<int>& teeth)
{
    QStringList parts;
    for (const int tooth : teeth)
        parts << QString::number(tooth);
    return parts.join(QStringLiteral(", "));
}

// The view works on its own list of patients, taken at construction; later changes to the caller's
// list don't show up in it. The controls built here stay for the life of the view, while rebuild()
// replaces only what is inside m_list.
XRayPatientLibraryView::XRayPatientLibraryView(std::vector<xray::XRayPatient> patients,
                                               std::optional<xray::XRayPatient> activePatient, bool canAttach,
                                               Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_patients(std::move(patients)), m_active(std::move(activePatient)), m_canAttach(canAttach),
      m_callbacks(std::move(callbacks))
{
    setFixedWidth(370);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(new ui::QuorSectionLabel(QStringLiteral("Пациенты"), true, this));
    header->addStretch(1);
    auto* backups = new ui::QuorIconMenu(
        QStringLiteral("ellipsis.circle"), QStringLiteral("Резервные копии библиотеки"), ui::ArrowEdge::bottom,
        [this](ui::QuorMenuList& menu) {
            menu.addItem(menuItem(QStringLiteral("Создать резервную копию…"), QStringLiteral("archivebox")), [this] {
                if (m_callbacks.onBackup)
                    m_callbacks.onBackup();
            });
            menu.addItem(menuItem(QStringLiteral("Восстановить из копии…"), QStringLiteral("arrow.counterclockwise")),
                         [this] {
                             if (m_callbacks.onRestore)
                                 m_callbacks.onRestore();
                         });
        },
        this);
    header->addWidget(backups);
    auto* create = new ui::QuorPanelButton(QStringLiteral("Новый пациент…"), QStringLiteral("person.badge.plus"), this);
    create->setProminent(true);
    create->setHelp(QStringLiteral("Создать карточку пациента"));
    // Each callback is optional. Calling an empty std::function throws std::bad_function_call, so
    // the handlers of this view test theirs first.
    connect(create, &ui::QuorPanelButton::clicked, this, [this] {
        if (m_callbacks.onCreate)
            m_callbacks.onCreate();
    });
    header->addWidget(create);
    column->addLayout(header);
    auto* search = new ui::QuorTextField(QStringLiteral("Имя или номер карты"), this);
    connect(search, &ui::QuorTextField::textChanged, this, &XRayPatientLibraryView::setQuery);
    column->addWidget(search);
    auto* archive = new ui::QuorCheckbox(false, QStringLiteral("Архивные карточки"), this);
    connect(archive, &ui::QuorCheckbox::toggled, this, [this](bool on) {
        m_showArchive = on;
        rebuild();
    });
    column->addWidget(archive);
    auto* attach = new ui::QuorCheckbox(false, QStringLiteral("Прикрепить выбранный снимок"), this);
    // Only stores the choice. The rows read m_attach when they are clicked, so toggling it needs
    // no rebuild.
    connect(attach, &ui::QuorCheckbox::toggled, this, [this](bool on) { m_attach = on; });
    // Must be set before the first rebuild() at the end of the constructor, which dereferences it
    // to switch its visibility.
    m_attachBox = attach;
    column->addWidget(attach);
    column->addWidget(new ui::QuorHairline(this));
    // This row stands outside m_list, so it stays in place whatever the search or the archive
    // switch leaves in the list. It passes no patient and never asks to attach. No parent is given
    // here; addWidget() below gives the row to this view.
    auto* none = new ui::QuorMenuItem(menuItem(QStringLiteral("Без пациента"), QStringLiteral("tray"), !m_active), [this] {
        if (m_callbacks.onSelect)
            m_callbacks.onSelect(std::nullopt, false);
    });
    column->addWidget(none);
    m_list = new QWidget(this);
    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);
    rebuild();
}

// Keeps the text as typed; trimming and lower-casing happen in filteredPatients() on each rebuild.
void XRayPatientLibraryView::setQuery(const QString& query)
{
    m_query = query;
    rebuild();
}

QStringList XRayPatientLibraryView::shownNames() const
{
    return m_shown;
}

// Discards the old list and builds it anew from m_patients, the query and the archive switch. The
// controls connected to it sit outside m_list, so using them never deletes the widget whose signal
// is being handled.
void XRayPatientLibraryView::rebuild()
{
    // The attach choice is hidden in the archive view, where the rows can't be chosen. m_attach
    // keeps its value meanwhile and applies again after switching back.
    m_attachBox->setVisible(m_canAttach && !m_showArchive);
    auto* layout = static_cast<QVBoxLayout*>(m_list->layout());
    // takeAt() hands over the layout item but doesn't delete the widget it manages, so both are
    // deleted here. Deleting the scroll area takes its rows and their connections along. On an
    // empty layout takeAt(0) returns null and the loop ends.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_shown.clear();
    const auto cards = filteredPatients(m_patients, m_query, m_showArchive);
    if (cards.empty()) {
        // The choice of text looks at the whole library, not at the filtered cards: the invitation
        // to create a first card appears only when there are no cards at all, archived ones
        // included.
        auto* empty = new QLabel(m_patients.empty() ? QStringLiteral("Создайте первую карточку пациента.")
                                                    : QStringLiteral("Пациенты не найдены."),
                                 m_list);
        empty->setFont(ui::uiFont(13));
        empty->setContentsMargins(8, 8, 8, 8);
        empty->setStyleSheet(QStringLiteral("color: rgba(242,244,248,204);"));
        layout->addWidget(empty);
        return;
    }
    auto* scroll = new QScrollArea(m_list);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list grows by 36 pixels per card and stops at seven, beyond which it scrolls: 3 cards
    // give 108 pixels, 20 cards give 252. The explicit template argument is needed because size()
    // and the literal 7 have different types.
    scroll->setFixedHeight(static_cast<int>(std::min<std::size_t>(cards.size(), 7)) * 36);
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(2);
    for (const xray::XRayPatient& card : cards) {
        m_shown << QString::fromStdString(card.name);
        auto* row = new QWidget(rows);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(2);
        ui::QuorMenuItem::Options options = menuItem(QString::fromStdString(card.name), QStringLiteral("person.crop.circle"),
                                                     m_active && m_active->id == card.id);
        options.trailing = QString::fromStdString(card.chartNumber);
        // The card is captured by value because `cards` is local and gone by the time of a click.
        // Attaching is requested only if the caller allowed it and the box is ticked at that
        // moment.
        auto* choose = new ui::QuorMenuItem(options, [this, card] {
            if (m_callbacks.onSelect)
                m_callbacks.onSelect(card, m_canAttach && m_attach);
        });
        choose->setHelp(QString::fromStdString(card.name));
        // An archived card can't be chosen, but its edit button stays enabled, so the card can
        // still be changed, including its archive flag.
        choose->setEnabled(!card.archived.value_or(false));
        rowLayout->addWidget(choose, 1);
        auto* edit = new ui::QuorIconButton(QStringLiteral("pencil"), row);
        edit->setHelp(QStringLiteral("Изменить карточку пациента"));
        edit->setAccessibleName(QStringLiteral("Изменить карточку пациента"));
        connect(edit, &ui::QuorIconButton::clicked, this, [this, card] {
            if (m_callbacks.onEdit)
                m_callbacks.onEdit(card);
        });
        rowLayout->addWidget(edit);
        rowsLayout->addWidget(row);
    }
    rowsLayout->addStretch(1);
    // `rows` was created without a parent; setWidget() makes the scroll area its owner, so the
    // next rebuild() deletes it with the area.
    scroll->setWidget(rows);
    layout->addWidget(scroll);
}

// m_patient is a working copy. The dialog changes only the fields it offers, so the id and
// anything else in the record go back to the caller as they came, and cancelling leaves the
// caller's card untouched.
XRayPatientEditor::XRayPatientEditor(xray::XRayPatient patient, bool isNew, bool canAttach, Save onSave, QWidget* parent)
    : QDialog(parent), m_patient(std::move(patient)), m_isNew(isNew), m_canAttach(canAttach), m_onSave(std::move(onSave))
{
    const QString title = isNew ? QStringLiteral("Новый пациент") : QStringLiteral("Карточка пациента");
    darkSheet(this, title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(sheetTitle(title, this));
    ui::QuorTextField::Options nameOptions;
    nameOptions.autofocus = isNew;
    m_name = new ui::QuorTextField(QStringLiteral("ФИО"), nameOptions, this);
    m_name->setText(QString::fromStdString(m_patient.name));
    column->addWidget(m_name);
    m_chart = new ui::QuorTextField(QStringLiteral("Номер карты"), this);
    m_chart->setText(QString::fromStdString(m_patient.chartNumber));
    column->addWidget(m_chart);
    auto* birthRow = new QHBoxLayout;
    birthRow->setSpacing(8);
    // QDateEdit always holds some date, so this checkbox carries the information that a card has
    // none.
    m_includeBirthDate = new ui::QuorCheckbox(m_patient.birthDate.has_value(), QStringLiteral("Дата рождения"), this);
    birthRow->addWidget(m_includeBirthDate);
    m_birthDate = new QDateEdit(this);
    m_birthDate->setCalendarPopup(true);
    // Four-digit years as the Russian interface writes them: a locale's two-digit short
    // format reads a typed "85" as 2085, past today's limit, and so takes no typed date.
    m_birthDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Keeps the picker and typed input from going past today.
    m_birthDate->setMaximumDate(QDate::currentDate());
    // Stored seconds count from 2001: 0 becomes 978,307,200 in Unix time and shows as 01.01.2001.
    // The conversion uses UTC here and in save(), so the day doesn't shift with the computer's
    // time zone. A card without a date starts at today, with the field hidden by refresh().
    m_birthDate->setDate(m_patient.birthDate
                             ? QDateTime::fromSecsSinceEpoch(static_cast<qint64>(m_patient.birthDate->secondsSince2001 +
                                                                                 kSheetSecondsFrom1970To2001),
                                                             QTimeZone::utc())
                                   .date()
                             : QDate::currentDate());
    birthRow->addWidget(m_birthDate);
    birthRow->addStretch(1);
    column->addLayout(birthRow);
    m_attach = new ui::QuorCheckbox(false, QStringLiteral("Прикрепить выбранный снимок"), this);
    // The layout holds the box even when attaching isn't possible; save() also checks m_canAttach
    // and doesn't rely on visibility alone.
    m_attach->setVisible(canAttach);
    column->addWidget(m_attach);
    m_archive = new ui::QuorCheckbox(m_patient.archived.value_or(false), QStringLiteral("Перенести карточку в архив"), this);
    m_archive->setVisible(!isNew);
    // The archive flag goes into the working copy at once, while the other fields are read in
    // save(). It still reaches the caller only through save().
    connect(m_archive, &ui::QuorCheckbox::toggled, this, [this](bool on) { m_patient.archived = on; });
    column->addWidget(m_archive);
    m_failureNote = new ui::QuorStatusNote(ui::QuorStatus::warn, QString(), 12, this);
    column->addWidget(m_failureNote);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new ui::QuorButton(QStringLiteral("Отмена"), ui::QuorButtonKind::ghost, this);
    m_cancel->setCompact(true);
    m_saveButton = new ui::QuorButton(QStringLiteral("Сохранить"), ui::QuorButtonKind::primary, this);
    m_saveButton->setIcon(QStringLiteral("checkmark"));
    m_saveButton->setCompact(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_saveButton);
    column->addLayout(buttons);
    connect(m_cancel, &ui::QuorButton::clicked, this, &XRayPatientEditor::reject);
    connect(m_saveButton, &ui::QuorButton::clicked, this, &XRayPatientEditor::save);
    connect(m_name, &ui::QuorTextField::textChanged, this, &XRayPatientEditor::refresh);
    connect(m_includeBirthDate, &ui::QuorCheckbox::toggled, this, &XRayPatientEditor::refresh);
    // "Сохранить" is the default button: Return in either field saves.
    for (ui::QuorTextField* field : {m_name, m_chart})
        if (auto* line = qobject_cast<QLineEdit*>(field->editor()))
            connect(line, &QLineEdit::returnPressed, this, &XRayPatientEditor::save);
    // Applies the starting state: the date field follows its checkbox, the failure note is hidden,
    // and saving is disabled while the name is empty.
    refresh();
}

// Derives what is visible and enabled from m_saving, m_failure and the current input. Code that
// changes m_saving or m_failure and keeps the sheet open has to call this afterwards.
void XRayPatientEditor::refresh()
{
    m_birthDate->setVisible(m_includeBirthDate->isOn());
    m_failureNote->setVisible(m_failure.has_value());
    if (m_failure)
        m_failureNote->setText(*m_failure);
    m_cancel->setEnabled(!m_saving);
    m_saveButton->setBusy(m_saving);
    m_saveButton->setEnabled(!m_saving && !m_name->text().trimmed().isEmpty());
}

void XRayPatientEditor::save()
{
    // Repeats the button's condition because Return in a field gets here without the button.
    // Without it a second Return during a save would send the card twice.
    if (m_saving || m_name->text().trimmed().isEmpty())
        return;
    m_patient.name = trimmedText(m_name->text());
    m_patient.chartNumber = trimmedText(m_chart->text());
    // Shows the trimmed values, so the fields agree with what is being saved if the sheet stays
    // open after a failure.
    m_name->setText(QString::fromStdString(m_patient.name));
    m_chart->setText(QString::fromStdString(m_patient.chartNumber));
    // Stores the start of the chosen day in UTC: 02.01.2001 is 978,393,600 in Unix time, less the
    // offset 86,400. With the box off, a date the card had before is removed.
    if (m_includeBirthDate->isOn())
        m_patient.birthDate = xray::XRayDate{
            static_cast<double>(m_birthDate->date().startOfDay(QTimeZone::utc()).toSecsSinceEpoch()) - kSheetSecondsFrom1970To2001};
    else
        m_patient.birthDate.reset();
    // Set before m_onSave is called, because the callback may answer before that call returns. Set
    // afterwards, it would overwrite the callback's reset and leave the sheet locked.
    m_saving = true;
    refresh();
    // The answer can arrive after the dialog is destroyed. The QPointer is null by then and the
    // callback returns without touching it.
    QPointer<XRayPatientEditor> self(this);
    m_onSave(m_patient, m_canAttach && m_attach->isOn(), [self](std::optional<std::string> failure) {
        if (!self)
            return;
        // Reset for both outcomes. After a failure refresh() enables the buttons again with the
        // input intact, so the user can retry.
        self->m_saving = false;
        if (failure) {
            self->m_failure = QString::fromStdString(*failure);
            self->refresh();
            return;
        }
        self->accept();
    });
}

// Cancel, Escape and closing the window all end here. While a save is running they are ignored, so
// the sheet is still there to show a failure.
void XRayPatientEditor::reject()
{
    if (!m_saving)
        QDialog::reject();
}

// The text of the teeth field is the sheet's only record of the chosen teeth. refresh() parses it
// to mark the chart, toggleTooth() rewrites it, and save() parses it once more.
XRayImageNotesEditor::XRayImageNotesEditor(const xray::XRayImageNotes& notes,
                                           std::function<void(xray::XRayImageNotes)> save, QWidget* parent)
    : QDialog(parent), m_save(std::move(save))
{
    darkSheet(this, QStringLiteral("Зубы и комментарий"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(sheetTitle(QStringLiteral("Зубы и комментарий"), this));
    m_teeth = new ui::QuorTextField(QStringLiteral("Номера зубов по FDI"), this);
    m_teeth->setText(teethText(notes.teeth));
    column->addWidget(m_teeth);
    m_hint = new ui::QuorStatusNote(ui::QuorStatus::warn, QStringLiteral("Укажите номера через запятую, например 16, 17."),
                                    12, this);
    // The hint keeps its line while hidden: coming and going it would move the fields
    // below under a click already on its way.
    QSizePolicy hintPolicy = m_hint->sizePolicy();
    hintPolicy.setRetainSizeWhenHidden(true);
    m_hint->setSizePolicy(hintPolicy);
    column->addWidget(m_hint);
    auto* disclosure = new ui::QuorButton(QStringLiteral("Выбрать на схеме"), ui::QuorButtonKind::ghost, this);
    disclosure->setCompact(true);
    disclosure->setIcon(QStringLiteral("chevron.right"));
    column->addWidget(disclosure, 0, Qt::AlignLeft);
    auto* chart = new QWidget(this);
    // Fills m_toothButtons, so it has to run before the refresh() at the end of the constructor
    // for the teeth already noted to appear marked.
    buildChart(chart);
    chart->setVisible(false);
    column->addWidget(chart);
    // The chart starts folded. Showing or hiding it changes the height the layout needs, and
    // adjustSize() makes the window follow.
    connect(disclosure, &ui::QuorButton::clicked, this, [this, chart, disclosure] {
        chart->setVisible(!chart->isVisible());
        disclosure->setIcon(chart->isVisible() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
        adjustSize();
    });
    ui::QuorTextField::Options multi;
    multi.multiline = true;
    m_comment = new ui::QuorTextField(QStringLiteral("Комментарий к снимку"), multi, this);
    m_comment->setText(QString::fromStdString(notes.text));
    column->addWidget(m_comment);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new ui::QuorButton(QStringLiteral("Отмена"), ui::QuorButtonKind::ghost, this);
    cancel->setCompact(true);
    m_saveButton = new ui::QuorButton(QStringLiteral("Сохранить"), ui::QuorButtonKind::primary, this);
    m_saveButton->setIcon(QStringLiteral("checkmark"));
    m_saveButton->setCompact(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_saveButton);
    column->addLayout(buttons);
    connect(cancel, &ui::QuorButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &ui::QuorButton::clicked, this, &XRayImageNotesEditor::save);
    connect(m_teeth, &ui::QuorTextField::textChanged, this, &XRayImageNotesEditor::refresh);
    // Only the teeth field saves on Return; the comment is a multiline field and gets no such
    // connection. The cast gives null if the editor isn't a QLineEdit, and the shortcut is then
    // left out.
    if (auto* line = qobject_cast<QLineEdit*>(m_teeth->editor()))
        connect(line, &QLineEdit::returnPressed, this, &XRayImageNotesEditor::save);
    refresh();
}

// Builds both dentitions at once and shows one of them. All buttons exist from the start, so
// refresh() keeps the hidden chart marked too and switching loses nothing.
void XRayImageNotesEditor::buildChart(QWidget* chart)
{
    auto* layout = new QVBoxLayout(chart);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(8);
    auto* dentition = new ui::QuorSegmented({{QStringLiteral("Постоянные"), false}, {QStringLiteral("Временные"), true}},
                                            false, {}, chart);
    layout->addWidget(dentition, 0, Qt::AlignLeft);
    // Expects four rows in a fixed order: two for the upper jaw, then two for the lower. The
    // headings depend on the indexes 0 and 2, so reordering the rows would put teeth under the
    // wrong jaw.
    const auto makeRows = [this](const std::vector<std::vector<int>>& rows, QWidget* parent) {
        auto* block = new QVBoxLayout(parent);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(4);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r == 0)
                block->addWidget(new ui::QuorSectionLabel(QStringLiteral("Верхняя челюсть"), false, parent));
            if (r == 2)
                block->addWidget(new ui::QuorSectionLabel(QStringLiteral("Нижняя челюсть"), false, parent));
            auto* row = new QHBoxLayout;
            row->setSpacing(2);
            for (const int tooth : rows[r]) {
                auto* button = new ui::QuorButton(QLocale().toString(tooth), ui::QuorButtonKind::ghost, parent);
                button->setCompact(true);
                button->setAccessibleName(QStringLiteral("Зуб %1").arg(tooth));
                button->setFixedWidth(38);
                connect(button, &ui::QuorButton::clicked, this, [this, tooth] { toggleTooth(tooth); });
                row->addWidget(button);
                // Remembered with its number so that refresh() can find it. The parent widget owns
                // the button, and the pointer stays valid as long as the chart does.
                m_toothButtons.emplace_back(tooth, button);
            }
            row->addStretch(1);
            block->addLayout(row);
        }
    };
    m_permanent = new QWidget(chart);
    // In FDI numbers the first digit is the quadrant and the second the position counted from the
    // midline, so 16 is the sixth tooth of the upper right quadrant. Permanent teeth use quadrants
    // 1 to 4, temporary ones 5 to 8.
    makeRows({{18, 17, 16, 15, 14, 13, 12, 11}, {21, 22, 23, 24, 25, 26, 27, 28}, {48, 47, 46, 45, 44, 43, 42, 41},
              {31, 32, 33, 34, 35, 36, 37, 38}},
             m_permanent);
    m_temporary = new QWidget(chart);
    makeRows({{55, 54, 53, 52, 51}, {61, 62, 63, 64, 65}, {85, 84, 83, 82, 81}, {71, 72, 73, 74, 75}}, m_temporary);
    m_temporary->setVisible(false);
    layout->addWidget(m_permanent);
    layout->addWidget(m_temporary);
    connect(dentition, &ui::QuorSegmented::selectionChanged, this, [this](const QVariant& value) {
        m_permanent->setVisible(!value.toBool());
        m_temporary->setVisible(value.toBool());
    });
}

// Text that doesn't parse turns on the hint and disables saving and the whole chart, since a click
// there could not be merged into it.
void XRayImageNotesEditor::refresh()
{
    const auto parsed = xray::XRayImageNotes::parseTeeth(m_teeth->text().toStdString());
    m_teeth->setInvalid(!parsed);
    m_hint->setVisible(!parsed);
    m_saveButton->setEnabled(parsed.has_value());
    for (auto& [tooth, button] : m_toothButtons) {
        button->setEnabled(parsed.has_value());
        const bool active = parsed && std::find(parsed->begin(), parsed->end(), tooth) != parsed->end();
        // The cast holds because buildChart() puts nothing but QuorButton objects into
        // m_toothButtons.
        static_cast<ui::QuorButton*>(button)->setKind(active ? ui::QuorButtonKind::primary : ui::QuorButtonKind::ghost);
    }
}

void XRayImageNotesEditor::toggleTooth(int number)
{
    auto parsed = xray::XRayImageNotes::parseTeeth(m_teeth->text().toStdString());
    // Leaves unreadable text as the user typed it instead of replacing it with the clicked tooth
    // alone.
    if (!parsed)
        return;
    auto found = std::find(parsed->begin(), parsed->end(), number);
    if (found != parsed->end())
        parsed->erase(found);
    else
        parsed->push_back(number);
    // Sorting makes the text independent of the order of clicks: "17, 16" plus a click on 18
    // becomes "16, 17, 18", and a click on 16 then leaves "17, 18".
    std::sort(parsed->begin(), parsed->end());
    m_teeth->setText(teethText(*parsed));
}

void XRayImageNotesEditor::save()
{
    // Parsed again because Return in the teeth field gets here even while the button is disabled.
    const auto parsed = xray::XRayImageNotes::parseTeeth(m_teeth->text().toStdString());
    if (!parsed)
        return;
    // Hands the notes over and closes at once. Unlike the patient editor, this sheet waits for no
    // answer and shows no failure. m_save is called without a test, so the caller has to supply
    // it.
    m_save(xray::XRayImageNotes{*parsed, trimmedText(m_comment->text())});
    accept();
}

} // namespace quor::xraymode
