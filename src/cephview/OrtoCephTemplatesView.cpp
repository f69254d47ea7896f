// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephTemplatesView.h"

#include "ceph/OrtoCephAnalysis.h"
#include "cephview/OrtoCephTemplateEditor.h"
#include "desktop/QtText.h"
#include "ui/CancelAsDefault.h"
#include "ui/Palette.h"
#include "ui/QuorPanelButton.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>

namespace quor::cephview {
namespace {

using desktop::qText;

} // namespace

// Builds the list page once and then opens the page the route asks for. `library` is kept by
// reference and must outlive the sheet; `current` is copied, so later changes to the store do not
// alter it.
OrtoCephTemplatesView::OrtoCephTemplatesView(Route route, OrtoCephTemplateLibrary& library,
                                             std::optional<Template> current,
                                             std::function<void(const Template&)> onApply,
                                             std::function<void()> onClose, QWidget* parent)
    : OrtoCephSheet(parent), m_route(route), m_library(library), m_current(std::move(current)),
      m_onApply(std::move(onApply)), m_onClose(std::move(onClose))
{
    setFixedSize(540, 512);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    auto* pagesHost = new QWidget(this);
    m_pages = new QStackedLayout(pagesHost);
    outer->addWidget(pagesHost);

    m_listPage = new QWidget(pagesHost);
    auto* column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(cephSheetLabel(QStringLiteral("Свои шаблоны"), 22, QFont::DemiBold, ui::Palette::quorText(),
                                     m_listPage));
    m_note = cephSheetLabel({}, 13, QFont::Normal, ui::Palette::quorTextSecondary(), m_listPage);
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    m_list = new QListWidget(m_listPage);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: rgba(255,255,255,13); border-radius: 9px; }"
                                         "QListWidget::item { padding: 4px; }"));
    m_list->setItemDelegate(cephTwoLineDelegate(m_list));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_list, 1);
    m_empty = cephEmptyState(QStringLiteral("list.bullet.rectangle"), QStringLiteral("Нет сохранённых шаблонов"),
                             QStringLiteral("Добавьте шаблон через меню «Анализ»."), m_listPage);
    column->addWidget(m_empty, 1);
    m_message = cephSheetLabel({}, 13, QFont::Normal, ui::Palette::quorDanger(), m_listPage);
    m_message->setWordWrap(true);
    column->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    m_remove = new ui::QuorPanelButton(QStringLiteral("Удалить…"), {}, m_listPage);
    m_edit = new ui::QuorPanelButton(QStringLiteral("Изменить…"), {}, m_listPage);
    auto* closeButton = new ui::QuorPanelButton(QStringLiteral("Закрыть"), {}, m_listPage);
    m_apply = new ui::QuorPanelButton(QStringLiteral("Применить"), {}, m_listPage);
    m_apply->setProminent(true);
    buttons->addWidget(m_remove);
    buttons->addWidget(m_edit);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);
    m_pages->addWidget(m_listPage);

    connect(m_remove, &ui::QuorControl::clicked, this, &OrtoCephTemplatesView::askRemoval);
    connect(m_edit, &ui::QuorControl::clicked, this, &OrtoCephTemplatesView::edit);
    connect(closeButton, &ui::QuorControl::clicked, this, &OrtoCephTemplatesView::close);
    connect(m_apply, &ui::QuorControl::clicked, this, &OrtoCephTemplatesView::apply);
    // The row index is valid for `templates()` because `refreshList` adds the rows in that order.
    // Row -1, meaning no current row, clears the selection.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_filling)
            return;
        const auto& templates = m_library.templates();
        setSelectedID(row >= 0 && std::size_t(row) < templates.size() ? std::optional(templates[std::size_t(row)].id)
                                                                       : std::nullopt);
    });
    // The library can change through another sheet too, so the list follows its signals and not
    // just this sheet's own actions.
    connect(&m_library, &OrtoCephTemplateLibrary::templatesChanged, this, [this] { refreshList(); });
    connect(&m_library, &OrtoCephTemplateLibrary::loadErrorChanged, this, [this] { refreshList(); });

    // Return and Escape go to the editor while one exists and to the list otherwise. The check
    // runs at each key press, since editors come and go during the life of the sheet.
    setDefaultAction([this] {
        if (m_editor)
            m_editor->save();
        else
            apply();
    });
    setCancelAction([this] {
        if (m_editor)
            m_editor->cancel();
        else
            close();
    });

    if (m_route == Route::create)
        showEditor(std::nullopt);
    else
        showList();
}

// Drops the editor, if there is one, and returns to the list. The list page must become current
// before `refreshList`, which does nothing while the editor is the current page.
void OrtoCephTemplatesView::showList()
{
    m_editing.reset();
    if (m_editor) {
        m_pages->removeWidget(m_editor);
        // `deleteLater` leaves the destruction to the event loop. The pointer is cleared at once,
        // so the key actions and `showsEditor` already see no editor.
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    // With nothing selected yet, the template in use on the image is preselected. An id the store
    // no longer holds is harmless here: `selectedTemplate` finds nothing and the buttons stay
    // disabled.
    if (!m_selectedID && m_current)
        m_selectedID = m_current->id;
    m_pages->setCurrentWidget(m_listPage);
    refreshList();
}

void OrtoCephTemplatesView::showEditor(std::optional<Template> original)
{
    // This copy is what `save` compares with the stored version, so it has to stay as the template
    // was when the editor opened.
    m_editing = original;
    auto onSave = [this](const Template& templ) -> std::expected<void, OrtoCephTemplateFailure> {
        // A failure goes back to the editor, which shows it and stays open with the user's input.
        if (auto saved = m_library.save(templ, m_editing); !saved)
            return saved;
        if (m_route == Route::library) {
            // Back to the list; leave the editor's own signal handler first.
            QMetaObject::invokeMethod(this, [this] { showList(); }, Qt::QueuedConnection);
            m_pages->setCurrentWidget(m_listPage);
            m_editing.reset();
            // The library's own signal arrived during `save`, while the editor was still the
            // current page, and was ignored. The list therefore has to be refilled here, after the
            // page switch.
            refreshList();
        } else {
            if (!m_applied && m_onApply) {
                // Set before the callback, so that a nested call cannot apply a second time.
                m_applied = true;
                m_onApply(templ);
            }
            close();
        }
        return {};
    };
    auto onCancel = [this] {
        // Queued because this runs inside the editor's `cancel`, and `showList` takes that editor
        // out of the pages.
        if (m_route == Route::library)
            QMetaObject::invokeMethod(this, [this] { showList(); }, Qt::QueuedConnection);
        else
            close();
    };
    m_editor = new OrtoCephTemplateEditor(std::move(original), onSave, onCancel, this);
    m_pages->addWidget(m_editor);
    m_pages->setCurrentWidget(m_editor);
}

void OrtoCephTemplatesView::setSelectedID(std::optional<core::Uuid> id)
{
    m_selectedID = id;
    refreshList();
}

// Looks the id up in the library at each call and returns a copy. The result is thus the version
// the library holds now, and empty once the template has been deleted.
std::optional<ceph::OrtoCephTemplate> OrtoCephTemplatesView::selectedTemplate() const
{
    if (!m_selectedID)
        return std::nullopt;
    const auto& templates = m_library.templates();
    const auto found = std::ranges::find(templates, *m_selectedID, &Template::id);
    return found == templates.end() ? std::nullopt : std::optional(*found);
}

// A failed delete takes precedence over a load error, as it answers the user's latest action. It
// stays until a delete succeeds.
std::optional<QString> OrtoCephTemplatesView::message() const
{
    if (m_error)
        return m_error;
    if (m_library.loadError())
        return qText(*m_library.loadError());
    return std::nullopt;
}

std::optional<QString> OrtoCephTemplatesView::staleNote() const
{
    // Whole templates are compared, not ids, so the note appears both when the template was
    // deleted and when it was edited after being applied.
    if (!m_current || std::ranges::find(m_library.templates(), *m_current) != m_library.templates().end())
        return std::nullopt;
    return QStringLiteral("На снимке используется сохранённая версия «") + qText(m_current->title) + QStringLiteral("».");
}

// Compares contents, not ids. If the image uses a template with 5 metric rows and the stored one
// with the same id now has 6, it can be applied again; an identical one cannot.
bool OrtoCephTemplatesView::canApply() const
{
    const auto selected = selectedTemplate();
    return selected && !(m_current && *selected == *m_current);
}

QString OrtoCephTemplatesView::rowCounts(const Template& templ)
{
    // The first number counts the landmarks the whole analysis requires, not just the hand-picked
    // points. A template with no picked points can therefore still show a number above zero.
    return QStringLiteral("%1 точек · %2 показателей")
        .arg(ceph::OrtoCephAnalysis(templ).requiredLandmarks().size())
        .arg(templ.rows.size());
}

// Rebuilds the rows, notes and button states from the library and the selected id. Since the
// selection is kept as an id, it survives a new sort order: a template that moves from row 0 to
// row 3 after a rename stays selected.
void OrtoCephTemplatesView::refreshList()
{
    if (m_editor && m_pages->currentWidget() == m_editor)
        return;
    const auto& templates = m_library.templates();
    // Clearing the list and setting the current row both emit `currentRowChanged`. Without this
    // flag the handler would overwrite the selected id and call `refreshList` again from within
    // itself.
    m_filling = true;
    m_list->clear();
    int selectedRow = -1;
    for (std::size_t i = 0; i < templates.size(); ++i) {
        auto* item = new QListWidgetItem(qText(templates[i].title), m_list);
        item->setData(kCephSecondLineRole, rowCounts(templates[i]));
        item->setForeground(ui::Palette::quorText());
        item->setToolTip(qText(templates[i].title));
        if (m_selectedID && templates[i].id == *m_selectedID)
            selectedRow = int(i);
    }
    m_list->setCurrentRow(selectedRow);
    m_filling = false;
    m_list->setVisible(!templates.empty());
    m_empty->setVisible(templates.empty());
    const auto note = staleNote();
    m_note->setVisible(note.has_value());
    m_note->setText(note.value_or(QString()));
    const auto text = message();
    m_message->setVisible(text.has_value());
    m_message->setText(text.value_or(QString()));
    const bool selected = selectedTemplate().has_value();
    m_remove->setEnabled(selected);
    m_edit->setEnabled(selected);
    m_apply->setEnabled(canApply());
}

void OrtoCephTemplatesView::apply()
{
    // `canApply` also guarantees that the selection exists, which the dereference below relies on.
    if (!canApply() || m_applied)
        return;
    m_applied = true;
    // The callback receives a reference to a temporary copy, valid only during the call.
    if (m_onApply)
        m_onApply(*selectedTemplate());
    close();
}

void OrtoCephTemplatesView::edit()
{
    if (const auto selected = selectedTemplate())
        showEditor(*selected);
}

void OrtoCephTemplatesView::askRemoval()
{
    // A copy is taken before the dialog opens, because `exec` runs an event loop in which the list
    // may change. What gets deleted is the template named in the question, and `remove` refuses if
    // it has changed by then.
    const auto pending = selectedTemplate();
    if (!pending)
        return;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Удалить шаблон?"),
                    QStringLiteral("«") + qText(pending->title) +
                        QStringLiteral("» будет удалён из списка. На снимках останется применённая версия."),
                    QMessageBox::NoButton, this);
    QPushButton* removeButton = box.addButton(QStringLiteral("Удалить"), QMessageBox::DestructiveRole);
    ui::addCancelAsDefault(box);
    box.exec();
    if (box.clickedButton() == removeButton)
        confirmRemoval(*pending);
}

// On failure the selection is kept, so the user sees the message beside the template it concerns.
void OrtoCephTemplatesView::confirmRemoval(const Template& templ)
{
    if (auto removed = m_library.remove(templ); removed) {
        m_selectedID.reset();
        m_error.reset();
    } else {
        m_error = qText(removed.error().message());
    }
    refreshList();
}

// Only notifies the host; the sheet does not hide or delete itself.
void OrtoCephTemplatesView::close()
{
    if (m_onClose)
        m_onClose();
}

} // namespace quor::cephview
