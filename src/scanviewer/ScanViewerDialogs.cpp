// SPDX-License-Identifier: LicenseRef-Quor
// The scan viewer's questions and alerts (each shown while its state holds and clearing it
// whatever closed it), the import, the library actions, the unit question and the resets.
#include "scanviewer/ScanViewerView.h"

#include "library/LibraryStore.h"
#include "ortho/OrthodonticMarkupEditing.h"
#include "scanlibrary/IOSContourStore.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "scanlibrary/ScanSession.h"
#include "scanviewer/ScanViewerScene.h"
#include "scanviewer/ScanViewerSheets.h"
#include "shell/OpenPanel.h"

#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace quor::scanviewer {

namespace {

// Turns the viewer's state into one dialog at a time and carries out the answers. Methods that ask
// something set a flag or value in m_state and schedule a refresh; presentDueDialog takes the
// first state that holds and shows its box or sheet. When a box closes, the chosen action runs
// first, then the state is cleared, then a refresh is asked for. m_dialog and m_dialogKey tell
// which dialog is open, and the two sheets are closed from outside by that key. The remaining
// methods import, open and attach scans, apply a unit scale and undo placements or analysis
// through the library store, the session and the controller.
QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// The box starts without buttons, so the caller adds them and then opens it. It deletes itself on
// close: the caller must not delete it, nor use the pointer after that.
QMessageBox* ScanViewerView::makeQuestion(const QString& title, const QString& text)
{
    // The title also leads the dialog, the sentence under it: window titles of sheets are not
    // shown everywhere, and a question without a sentence showed nothing but its buttons.
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::NoButton, this);
    box->setInformativeText(text);
    box->setObjectName(QStringLiteral("scanViewerQuestion"));
    // Window modality blocks this window's input while the box is up, and leaves other windows of
    // the program usable.
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

// The order of the branches is the order of priority. If a load failure and a unit prompt are both
// due, the failure is shown and the prompt keeps waiting in m_state for a later call.
void ScanViewerView::presentDueDialog()
{
    // Returning here leaves the state untouched, so a question raised behind another dialog or in
    // a hidden view is not lost. It is also what keeps a second box from opening over the first.
    if (m_dialog || !isVisible())
        return;
    const auto* s = session();
    using Action = std::function<void()>;
    // One answer of the box. The action is kept until the box has finished and does not run during
    // the click itself.
    struct Button {
        QString title;
        QMessageBox::ButtonRole role;
        Action action;
    };
    // The first due dialog in the window's order; `clear` resets its state however it closes.
    QString title, text, key;
    std::vector<Button> buttons;
    // Runs after every way of closing the box. A state that stayed set would bring the same
    // question up again at the next call.
    Action clear;
    // The two sheets are built elsewhere and connect their own finish handlers, so they leave
    // before the common box code below.
    if (m_state.showScanLibrary) {
        presentLibrarySheet();
        return;
    }
    if (m_state.showAttach) {
        presentAttachSheet();
        return;
    }
    if (m_library.lastError()) {
        key = QStringLiteral("failure");
        title = QStringLiteral("Не удалось открыть скан");
        text = q(*m_library.lastError());
        buttons = {{QStringLiteral("Выбрать другой файл"), QMessageBox::AcceptRole,
                    [this] {
                        // The panel blocks in its own event loop, so it waits for a zero timer. By
                        // then the finish handler has released m_dialog and run `clear`; opened
                        // directly, the panel could start an import whose new error that same
                        // `clear` would then wipe.
                        m_library.clearLastError();
                        QTimer::singleShot(0, this, [this] { openScanPanel(); });
                    }},
                   {QStringLiteral("OK"), QMessageBox::RejectRole, [] {}}};
        clear = [this] { m_library.clearLastError(); };
    } else if (const auto& failure = m_library.saveFailure()) {
        // A change that was not saved is no file to replace: it is named, and read.
        key = QStringLiteral("saveFailure");
        // Title and reason are copied into strings here, so the box does not depend on the store
        // keeping the failure.
        title = q(failure->title);
        text = q(failure->reason);
        buttons = {{QStringLiteral("OK"), QMessageBox::RejectRole, [] {}}};
        clear = [this] { m_library.clearSaveFailure(); };
    } else if (m_library.pendingSingleModelWarning()) {
        key = QStringLiteral("single");
        title = QStringLiteral("Найден только один элемент");
        text = QStringLiteral("ScanView открыл единственную найденную 3D-модель. Для анализа прикуса нужны верхняя, "
                              "нижняя и bite-модели.");
        buttons = {{QStringLiteral("Продолжить"), QMessageBox::RejectRole, [] {}}};
        clear = [this] { m_library.clearPendingSingleModelWarning(); };
    } else if (m_library.pendingDuplicate()) {
        key = QStringLiteral("duplicate");
        title = QStringLiteral("Этот скан уже есть в библиотеке");
        text = QStringLiteral("Quor сравнил содержимое файлов, а не только их название.");
        // A copy, because the button's action runs long after this method has returned and must
        // not depend on what the store holds by then.
        const scans::ScanRecord existing = *m_library.pendingDuplicate();
        // The location is taken now, at the click's dialog, so the copy imports what was pending.
        const std::optional<std::filesystem::path> pendingURL = m_library.pendingDuplicateURL();
        buttons = {{QStringLiteral("Открыть существующий"), QMessageBox::AcceptRole,
                    [this, existing] { m_library.openScan(existing); }},
                   {QStringLiteral("Импортировать копию"), QMessageBox::AcceptRole,
                    [this, pendingURL] {
                        // Without a path nothing is imported and the box simply closes. The `true`
                        // goes with the user's choice of a copy; startScanImport passes `false`
                        // for an ordinary import.
                        if (pendingURL && !pendingURL->empty())
                            m_library.importScan(*pendingURL, true);
                    }},
                   {QStringLiteral("Отмена"), QMessageBox::RejectRole, [] {}}};
        clear = [this] { m_library.clearPendingDuplicate(); };
    } else if (m_state.deleteFailure) {
        key = QStringLiteral("deleteFailure");
        title = QStringLiteral("Не удалось удалить скан");
        text = q(*m_state.deleteFailure);
        buttons = {{QStringLiteral("OK"), QMessageBox::RejectRole, [] {}}};
        clear = [this] { m_state.deleteFailure.reset(); };
    } else if (m_state.exportFailure) {
        key = QStringLiteral("exportFailure");
        title = QStringLiteral("Не удалось экспортировать");
        text = q(*m_state.exportFailure);
        buttons = {{QStringLiteral("OK"), QMessageBox::RejectRole, [] {}}};
        clear = [this] { m_state.exportFailure.reset(); };
    } else if (m_state.showClearMeasurements) {
        // This question sets no text. The title, which makeQuestion also uses as the main text, is
        // all the user reads above the buttons.
        key = QStringLiteral("measurements");
        title = QStringLiteral("Удалить все измерения?");
        buttons = {{QStringLiteral("Удалить все"), QMessageBox::DestructiveRole,
                    [this] { m_controller.clearMeasurements(); }},
                   {QStringLiteral("Отмена"), QMessageBox::RejectRole, [] {}}};
        clear = [this] { m_state.showClearMeasurements = false; };
    } else if (m_state.showClearOrthodonticAnalysis) {
        key = QStringLiteral("orthodontic");
        title = QStringLiteral("Очистить ортодонтический анализ?");
        text = QStringLiteral("Будут удалены размеры зубов, результаты Bolton, анализ места и размеры дуг для этого "
                              "скана.");
        buttons = {{QStringLiteral("Очистить"), QMessageBox::DestructiveRole, [this] { clearOrthodonticAnalysis(); }},
                   {QStringLiteral("Отмена"), QMessageBox::RejectRole, [] {}}};
        clear = [this] { m_state.showClearOrthodonticAnalysis = false; };
    } else if (m_state.showResetAlignment) {
        // Asking changes nothing yet: the models move in restoreImportPositions, after the
        // destructive button is chosen.
        key = QStringLiteral("reset");
        title = QStringLiteral("Вернуть исходные координаты моделей?");
        text = QStringLiteral("Модели вернутся к положению при импорте с подтверждённым масштабом. Совмещения с КТ "
                              "будут сброшены, привязки к исследованиям сохранятся.");
        buttons = {{QStringLiteral("Вернуть исходное"), QMessageBox::DestructiveRole,
                    [this] { restoreImportPositions(); }},
                   {QStringLiteral("Отмена"), QMessageBox::RejectRole, [] {}}};
        clear = [this] { m_state.showResetAlignment = false; };
    } else if (m_state.unitPrompt) {
        key = QStringLiteral("unit");
        // The prompt is copied into the action, since applyUnitScale empties m_state.unitPrompt as
        // its first step.
        const ScanUnitPrompt prompt = *m_state.unitPrompt;
        title = QStringLiteral("Проверьте единицы модели");
        text = q(unitPromptMessage(prompt.dimension));
        // The second and third buttons have the same effect: no scale is applied and `clear` drops
        // the prompt.
        buttons = {{q(unitScaleButtonTitle(prompt.suggestedScale)), QMessageBox::AcceptRole,
                    [this, prompt] { applyUnitScale(prompt.suggestedScale); }},
                   {QStringLiteral("Оставить миллиметры"), QMessageBox::AcceptRole, [] {}},
                   {QStringLiteral("Отмена"), QMessageBox::RejectRole, [] {}}};
        clear = [this] { m_state.unitPrompt.reset(); };
    } else if (m_state.pendingRegistration) {
        key = QStringLiteral("registration");
        title = QStringLiteral("Применить совмещение IOS и КТ?");
        text = q(registrationQualitySummary(*m_state.pendingRegistration));
        buttons = {{QStringLiteral("Применить"), QMessageBox::AcceptRole, [this] { applyPendingRegistration(); }},
                   {QStringLiteral("Оставить исходное"), QMessageBox::DestructiveRole,
                    [this] { keepOriginalRegistration(); }}};
        // Closing without an answer keeps the former placement.
        clear = [this] {
            if (m_state.pendingRegistration)
                keepOriginalRegistration();
        };
    } else if (m_state.pendingBiteAlignment) {
        key = QStringLiteral("bite");
        // A reference into m_state, good for building the text here. It is not captured by the
        // actions, which run later.
        const auto& a = m_state.pendingBiteAlignment->assessment;
        title = QStringLiteral("Применить найденное положение прикусных сканов?");
        text = q(biteProposalMessage(a.coverage, a.rms, a.maximum));
        // proposeBiteAlignment puts the proposed transforms on the models before it sets this
        // state, so the question is asked over a preview and declining has to undo it.
        buttons = {{QStringLiteral("Применить"), QMessageBox::AcceptRole, [this] { applyPendingBiteAlignment(); }},
                   {QStringLiteral("Оставить исходное"), QMessageBox::DestructiveRole,
                    [this] { keepOriginalBitePosition(); }}};
        clear = [this] {
            if (m_state.pendingBiteAlignment)
                keepOriginalBitePosition();
        };
    } else if (m_state.showDeleteRecord) {
        key = QStringLiteral("delete");
        // The action keeps its own copy of the record, so it does not read the optional that
        // `clear` resets.
        const scans::ScanRecord record = *m_state.showDeleteRecord;
        title = QStringLiteral("Удалить скан из библиотеки?");
        text = q(deleteRecordMessage(record.attachments.size()));
        buttons = {{QStringLiteral("Удалить"), QMessageBox::DestructiveRole,
                    [this, record] {
                        // A failed deletion is told with the store's sentence.
                        if (auto result = m_library.deleteScan(record); !result)
                            m_state.deleteFailure = result.error();
                    }},
                   {QStringLiteral("Отмена"), QMessageBox::RejectRole, [] {}}};
        // Resets the question alone. A deleteFailure stored by the action just before survives and
        // becomes the next due dialog.
        clear = [this] { m_state.showDeleteRecord.reset(); };
    } else {
        // Nothing is due, so no box is made and m_dialog stays null.
        return;
    }
    (void)s;
    QMessageBox* box = makeQuestion(title, text);
    // Ties each button to its action by pointer, so answers are told apart without relying on
    // titles, roles or result codes.
    std::map<QAbstractButton*, Action> actions;
    for (auto& button : buttons)
        actions.emplace(box->addButton(button.title, button.role), std::move(button.action));
    m_dialog = box;
    m_dialogKey = key;
    // Shared by the two handlers below. It stays empty if the box closes without a click, and then
    // no action runs.
    auto chosen = std::make_shared<Action>();
    // A click just notes the answer. Running it here would have the action work while m_dialog
    // still points to the open box.
    connect(box, &QMessageBox::buttonClicked, this, [actions, chosen](QAbstractButton* button) {
        if (auto it = actions.find(button); it != actions.end())
            *chosen = it->second;
    });
    // The order matters. m_dialog is released first so another dialog may follow, the action runs
    // while its state is still set, and `clear` comes after it. For a deletion that fails:
    // deleteScan returns an error, deleteFailure is set, showDeleteRecord is reset, and the
    // refresh follows with the failure due.
    connect(box, &QDialog::finished, this, [this, chosen, clear] {
        m_dialog = nullptr;
        m_dialogKey.clear();
        if (*chosen)
            (*chosen)();
        if (clear)
            clear();
        scheduleRefresh();
    });
    // open() returns at once, unlike exec(). The handlers therefore outlive this call and capture
    // its locals by value.
    box->open();
}

// The key set here is how openLibraryRecord recognises this sheet when it has to close it.
void ScanViewerView::presentLibrarySheet()
{
    auto* sheet = makeLibrarySheet(*this);
    m_dialog = sheet;
    m_dialogKey = QStringLiteral("library");
    // The flag is dropped on finish and not on opening, so it is reset whether the user closes the
    // sheet or openLibraryRecord does.
    connect(sheet, &QDialog::finished, this, [this] {
        m_dialog = nullptr;
        m_dialogKey.clear();
        m_state.showScanLibrary = false;
        scheduleRefresh();
    });
    sheet->open();
}

// Follows the same course as the library sheet, with its own key, by which attachScanToSeries
// finds it.
void ScanViewerView::presentAttachSheet()
{
    auto* sheet = makeAttachSheet(*this);
    m_dialog = sheet;
    m_dialogKey = QStringLiteral("attach");
    connect(sheet, &QDialog::finished, this, [this] {
        m_dialog = nullptr;
        m_dialogKey.clear();
        m_state.showAttach = false;
        scheduleRefresh();
    });
    sheet->open();
}

// Records the wish without opening anything. If another dialog is up, the flag waits until
// presentDueDialog can act on it.
void ScanViewerView::openLibrary()
{
    m_state.showScanLibrary = true;
    scheduleRefresh();
}

void ScanViewerView::openAttach()
{
    m_state.showAttach = true;
    scheduleRefresh();
}

void ScanViewerView::askClearMeasurements()
{
    m_state.showClearMeasurements = true;
    scheduleRefresh();
}

// The record is stored by value until the question is answered; a second request before the box is
// shown replaces the first. The library is not touched here.
void ScanViewerView::askDeleteRecord(const scans::ScanRecord& record)
{
    m_state.showDeleteRecord = record;
    scheduleRefresh();
}

void ScanViewerView::askResetAlignment()
{
    m_state.showResetAlignment = true;
    scheduleRefresh();
}

// Stores the text without scheduling a refresh, unlike the methods around it.
void ScanViewerView::setScanSearch(const std::string& text)
{
    m_state.scanSearch = text;
}

void ScanViewerView::openScanPanel()
{
    // The pattern is `*`, so no file is filtered out by its name. The formats are listed for the
    // reader.
    const QString filter = QStringLiteral("Выберите STL, PLY, OBJ, ZIP, RAR, папку или exocad HTML (*)");
    QString path;
    // When askPath is set it supplies the path and no panel is shown. An empty answer means the
    // same as a cancelled panel.
    if (askPath) {
        path = askPath(QStringLiteral("Открыть скан"), QString(), filter, false);
    } else {
        // The shell's panel, which lets a folder or a file be chosen, with this mode's words.
        QFileDialog panel(this);
        shell::OpenPanel::prepare(panel);
        panel.setWindowTitle(QStringLiteral("Открыть скан"));
        panel.setNameFilter(filter);
        if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty())
            path = panel.selectedFiles().front();
    }
    // A cancelled panel, an accepted one without a selection and an empty answer from askPath all
    // end here, before the library is touched.
    if (path.isEmpty())
        return;
    startScanImport(path.toStdString());
}

// The `false` marks an ordinary import. Importing a known duplicate as a copy goes through the
// answer in presentDueDialog, which passes `true`.
void ScanViewerView::startScanImport(const std::filesystem::path& path)
{
    // Asked while another import or opening loads, the store runs it after that one.
    m_library.importScan(path, false);
    scheduleRefresh();
}

void ScanViewerView::openLibraryRecord(const scans::ScanRecord& record)
{
    m_state.showScanLibrary = false;
    // The key is compared so that no other open question gets closed. done() emits finished
    // directly, so the sheet's handler has released m_dialog before the scan is opened.
    if (m_dialog && m_dialogKey == QStringLiteral("library"))
        static_cast<QDialog*>(m_dialog.data())->done(QDialog::Accepted);
    m_library.openScan(record);
    scheduleRefresh();
}

void ScanViewerView::attachScanToSeries(const std::string& seriesID, const std::string& patientName)
{
    // The attachment is made first; then the flag is dropped and the sheet closed, if it is the
    // one open.
    m_library.attachToSeries(seriesID, patientName);
    m_state.showAttach = false;
    if (m_dialog && m_dialogKey == QStringLiteral("attach"))
        static_cast<QDialog*>(m_dialog.data())->done(QDialog::Accepted);
    scheduleRefresh();
}

void ScanViewerView::checkModelUnits()
{
    const auto* s = session();
    if (!s)
        return;
    // The name is qualified because the member hides the free function of the same name. A check
    // that finds nothing leaves an earlier prompt in place.
    if (auto prompt = scanviewer::checkModelUnits(s->record().kind, s->models()))
        m_state.unitPrompt = prompt;
}

void ScanViewerView::applyUnitScale(float factor)
{
    // Dropped before the scale is tried, so the prompt does not come back even if the store
    // refuses the change.
    m_state.unitPrompt.reset();
    // The scene is rebuilt when the store reports success. After a failure it stays as drawn and
    // the status line says why.
    if (m_library.applyUnitScale(factor)) {
        if (auto* view = sceneView())
            view->rebuildScene(true);
    } else {
        setStatus("Не удалось сохранить масштаб моделей");
    }
    scheduleRefresh();
}

void ScanViewerView::clearOrthodonticAnalysis()
{
    editAnalysis([](scans::OrthodonticModelAnalysis& a) {
        ortho::OrthodonticMarkupEditing::clearAll(a, std::chrono::system_clock::now());
    });
    // The selected tooth and the controller's target belong to the markup just cleared. Left set,
    // they would still refer to it.
    m_state.selectedOrthodonticTooth.reset();
    m_controller.setOrthodonticActiveTarget(std::nullopt);
    setStatus("Ортодонтический анализ очищен");
    saveAnalysisAndRedraw(true);
}

void ScanViewerView::restoreImportPositions()
{
    auto* s = session();
    if (!isIdle() || !s)
        return;
    // The store goes first. If it fails, the articulator, the CT state and the outlines are still
    // untouched and the method can simply stop.
    if (!m_library.restoreOriginalTransforms()) {
        setStatus("Не удалось сохранить исходное положение моделей");
        return;
    }
    // The articulator's setup was calculated from the models as they stood before, so it does not
    // outlast the restored positions.
    if (m_state.articulatorActive)
        closeArticulator(false);
    m_state.displayedCT.reset();
    m_controller.setRegistrationMessage(std::nullopt);
    if (auto* view = sceneView()) {
        view->refreshModelNodes();
        view->refreshOcclusionMaps();
    }
    // The scan's outlines leave the CT slices.
    auto& contours = scanlibrary::IOSContourStore::shared();
    // With no series there are no outlines to remove. The code below counts on models() being
    // present whenever seriesUID() is.
    if (contours.seriesUID()) {
        std::vector<scans::IOSContourModel> kept;
        for (const auto& model : *contours.models()) {
            // Outlines are matched to this scan by model id, so those of other scans on the same
            // series are kept.
            const bool ours = std::ranges::any_of(s->models(), [&](const auto& m) { return m.id == model.id; });
            if (!ours)
                kept.push_back(model);
        }
        // Updates just when something was dropped. Of 5 outlines with 2 from this scan, 3 are kept
        // and the store is updated; of 3 with none from it, 3 remain and the store is left alone.
        if (kept.size() != contours.models()->size())
            contours.update(*contours.seriesUID(), std::move(kept));
    }
    setStatus("Восстановлено положение моделей при импорте");
    scheduleRefresh();
}

} // namespace quor::scanviewer
