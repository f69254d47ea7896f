// SPDX-License-Identifier: LicenseRef-Quor
#include "scanviewer/ScanViewerView.h"

#include "ScanLibraryFixture.h"
#include "support/ExocadPageFixture.h"
#include "library/LibraryStore.h"
#include "scanlibrary/ScanSession.h"
#include "scans/ScanMeasurementEngine.h"
#include "scanviewer/ScanViewerScene.h"
#include "scanviewer/ScanViewerTexts.h"
#include "scanviewer/ScanViewerToolbar.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <fstream>
#include <functional>

namespace quor::scanviewer {

/// Reaches the window's state where a test must stand in for a job's start.
class ScanViewerTestAccess {
public:
    // Hands out the view's own state by mutable reference. A flag written here is what the next
    // refresh reads, which is how tests raise a question without the action that would normally
    // lead to it.
    static ScanViewerState& state(ScanViewerView& view) { return view.m_state; }
    // Reports an occlusion result as a finished job would. The caller passes generation and record
    // itself, so a test can report a matching result, a late one or one from another run.
    static void completeOcclusion(ScanViewerView& view, std::optional<scans::ScanOcclusionAnalyzer::Result> result,
                                  const core::Uuid& generation, const core::Uuid& record)
    {
        view.completeOcclusion(std::move(result), generation, record);
    }
    // Returns the per-model placements for a series without installing them: a test that wants
    // them in effect assigns them to `state.ctFrame` itself.
    static std::map<core::Uuid, scans::Float4x4> ctFrameFor(ScanViewerView& view, const std::string& series)
    {
        return view.ctFrameFor(series);
    }
    static void installRegistrationHook(ScanViewerView& view) { view.installRegistrationHook(); }
    // True while `m_afterSceneShown` is set, that is, while work is parked until the scene has
    // drawn. The bite check test samples this at the moment the session changes and again after
    // the check has reported.
    static bool holdsWorkForTheScene(const ScanViewerView& view) { return static_cast<bool>(view.m_afterSceneShown); }
    // Reports a registration result for one jaw. Generation and record are separate arguments
    // because the view must turn a result down when either is out of date, and the tests vary them
    // one at a time.
    static void completeRegistration(ScanViewerView& view, const ScanRegistrationResult& result,
                                     const core::Uuid& generation, const core::Uuid& record,
                                     scans::ScanModelRole role)
    {
        view.completeRegistration(result, generation, record, role);
    }
};

namespace {

using scans::ScanModelRole;

// Fixture with a real, shown ScanViewerView on top of the scan library of its base. Tests act on
// the view or send it events, call settle() to let it catch up, then read its state, its message
// text or the dialog it presents.
class ScanViewerWindow : public test::ScanLibraryFixture {
protected:
    ScanViewerWindow() : m_cts(library::LibraryStore::Services{})
    {
        // The view is built on `m_cts` and the base's `m_store`, so both must exist before it and
        // outlive it.
        m_view = std::make_unique<ScanViewerView>(m_cts, *m_store);
        // Shown at a fixed size because tests check visibility, send drops at (600, 400), the
        // middle of this window, and turn world points into widget pixels.
        m_view->resize(1200, 800);
        m_view->show();
        settle();
    }
    // Closes what is still open, then destroys the view while `m_cts` and the base's store are
    // alive; a test that stopped at a failed assertion may leave a dialog on screen.
    ~ScanViewerWindow() override
    {
        // The cast is to QDialog, not QMessageBox, so the library sheet is closed too.
        // topLevelWidgets() returns a list of its own, so closing dialogs does not disturb the
        // loop.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QDialog*>(w))
                box->reject();
        m_view.reset();
    }

    // Brings the window up to date with events already queued and with state a test wrote
    // directly. It does not wait for background work: use waitUntil() for that first, then
    // settle().
    void settle()
    {
        // Several passes, because handling one event can queue another. The count is fixed, so a
        // window that keeps posting events cannot hang a test.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Comes last so that the dialog and panels reflect everything the events above changed,
        // without depending on a refresh still being scheduled.
        m_view->refreshNow();
    }
    // Settles first, so a flag set just before the call already has its dialog. Returns null when
    // nothing is presented and also when the dialog is no message box, such as the library sheet.
    QMessageBox* question()
    {
        settle();
        return qobject_cast<QMessageBox*>(m_view->presentedDialog());
    }
    /// Presses the button titled `title` of the question on screen.
    void answer(const QString& title)
    {
        QMessageBox* box = question();
        // A fatal assertion in a helper leaves only the helper: the calling test is marked failed
        // but goes on with its next line.
        ASSERT_TRUE(box) << title.toStdString();
        // Buttons are found by their exact visible text, so a changed caption fails here with the
        // title that was looked for.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == title) {
                // Nothing may touch `box` or its button list after the click, since the click can
                // close the box. That is why the method settles and returns at once instead of
                // finishing the loop.
                button->click();
                settle();
                return;
            }
        FAIL() << "no button " << title.toStdString() << " in " << box->windowTitle().toStdString();
    }
    /// Answers the questions of an import (the single-model alert, the unit question).
    void dismissImportQuestions()
    {
        // Four rounds at most: enough for the questions of one import, and a question that keeps
        // coming back ends the loop instead of hanging the test.
        for (int i = 0; i < 4; ++i) {
            QMessageBox* box = question();
            if (!box)
                return;
            // Keeping millimetres leaves the models at the coordinates written in the STL, which
            // later clicks and distances count on. A box that is neither of the two expected kinds
            // has no "Продолжить" and fails in answer().
            if (box->windowTitle() == QStringLiteral("Проверьте единицы модели"))
                answer(QStringLiteral("Оставить миллиметры"));
            else
                answer(QStringLiteral("Продолжить"));
        }
    }
    /// An upper and a lower jaw of 40 mm (no unit question), open.
    void openJaws()
    {
        // The upper jaw lies at z = 0 facing up and the lower at z = -10 facing down. The view
        // from above therefore meets the upper jaw first and the view from below the lower one,
        // with 10 mm between them.
        m_sources.write("jaws/upper.stl", bigTriangle(0));
        m_sources.write("jaws/lower.stl", bigTriangle(-10, true));
        // The folder is imported as a whole, so both files become models of one scan and the
        // library holds one record.
        importAndWait(m_sources / "jaws");
        waitUntil([this] { return !m_store->isLoading(); });
        settle();
        dismissImportQuestions();
    }
    /// A triangle facing up, or down as a lower jaw's underside does.
    static std::string bigTriangle(float z, bool facingDown = false)
    {
        // std::to_string writes six decimals, so 0.25 becomes "0.250000" and quarter millimetres
        // reach the file exactly.
        const std::string zs = std::to_string(z);
        const std::string a = "vertex 40 0 " + zs + "\n", b = "vertex 0 40 " + zs + "\n";
        // Swapping `a` and `b` reverses the winding, so the vertex order agrees with the stated
        // normal: (0,0), (40,0), (0,40) runs counter-clockwise seen from above and faces +z. The
        // area is 40 * 40 / 2 = 800 mm².
        return std::string("solid t\nfacet normal 0 0 ") + (facingDown ? "-1" : "1") + "\nouter loop\nvertex 0 0 " + zs
            + "\n" + (facingDown ? b + a : a + b) + "endloop\nendfacet\nendsolid t\n";
    }

    /// Where the world point `at` is seen in the scene.
    static QPointF viewPoint(ScanSceneGpuView* scene, scans::Float3 at)
    {
        const auto [x, y] = projectToView(scene->camera(), scene->aspect(), at);
        // Projected coordinates run from -1 to 1 with y upwards, widget pixels from 0 with y
        // downwards. So x = 0 gives half the width, y = 1 gives 0 and y = -1 gives the full
        // height.
        return {(x + 1.0f) * 0.5 * scene->width(), (1.0f - y) * 0.5 * scene->height()};
    }
    /// A left click (dragged by `drag` points before the release) where the world point `at` is seen.
    static void clickAt(ScanSceneGpuView* scene, scans::Float3 at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                        QPointF drag = {})
    {
        // Computed once from the camera as it is now: set the standard view before calling, and
        // note that a camera turned by the drag does not shift the release point.
        const QPointF point = viewPoint(scene, at);
        // The events go straight to the scene with sendEvent, so each is handled before the next
        // is built and the result can be checked right after the call.
        QMouseEvent press(QEvent::MouseButtonPress, point, scene->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QCoreApplication::sendEvent(scene, &press);
        const QPointF end = point + drag;
        if (!drag.isNull()) {
            // A move carries no button of its own but still lists the left one as held; without
            // that list the scene would see a hover instead of a drag.
            QMouseEvent move(QEvent::MouseMove, end, scene->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(scene, &move);
        }
        // The list of held buttons describes the state after the event, so it is empty on the
        // release.
        QMouseEvent release(QEvent::MouseButtonRelease, end, scene->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                            modifiers);
        QCoreApplication::sendEvent(scene, &release);
    }

    // Declared before `m_view`: members are destroyed in reverse order, so this store outlives the
    // view built on it.
    library::LibraryStore m_cts;
    std::unique_ptr<ScanViewerView> m_view;
};

TEST_F(ScanViewerWindow, EmptyStateHasNoToolbarAndTheLibraryButtonOpensTheSheet)
{
    EXPECT_EQ(m_view->centre(), ScanCentre::empty);
    EXPECT_FALSE(m_view->toolbarWidget()->isVisible());
    m_view->openLibrary();
    settle();
    ASSERT_TRUE(m_view->presentedDialog());
    // The sheet must be presented as a dialog of its own; question() would not find it because it
    // is no message box.
    EXPECT_FALSE(qobject_cast<QMessageBox*>(m_view->presentedDialog()));
    static_cast<QDialog*>(m_view->presentedDialog())->reject();
    settle();
    // Rejecting the dialog directly, without going through the view, must still clear the flag
    // that asked for it.
    EXPECT_FALSE(m_view->state().showScanLibrary);
}

// Two questions come one after the other, and the second is only looked for once the first is
// answered. The scaling must come from the answer, not from the import itself.
TEST_F(ScanViewerWindow, ASmallSingleModelAsksForTheUnitAndScalesOnlyWhenConfirmed)
{
    // A 1 mm triangle: the single-model alert, then the centimetre question.
    m_sources.write("tiny.stl", test::triangleSTL());
    importAndWait(m_sources / "tiny.stl");
    QMessageBox* box = question();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Найден только один элемент"));
    answer(QStringLiteral("Продолжить"));
    box = question();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Проверьте единицы модели"));
    answer(QStringLiteral("Считать сантиметрами (×10)"));
    // Confirming centimetres puts a scale of 10 into the model's transform, so the 1 mm triangle
    // is placed as a 10 mm one.
    EXPECT_EQ(m_store->currentSession()->models().front().transform, scans::uniformScale(10));
    EXPECT_EQ(m_view->centre(), ScanCentre::scene);
    EXPECT_TRUE(m_view->toolbarWidget()->isVisible());
    ASSERT_TRUE(m_view->sceneView());
}

// Covers the path from a detected duplicate through the question to a second record. The copy to
// import is the one pending when the button is pressed.
TEST_F(ScanViewerWindow, ADuplicateImportsTheCopyThatWasPendingAtTheAnswer)
{
    m_sources.write("first/jaw.stl", bigTriangle(0));
    importAndWait(m_sources / "first" / "jaw.stl");
    waitUntil([this] { return !m_store->isLoading(); });
    dismissImportQuestions();
    // The same geometry and file name from another folder, which the store must recognise as a
    // scan it already has.
    m_sources.write("second/jaw.stl", bigTriangle(0));
    m_view->startScanImport(m_sources / "second" / "jaw.stl");
    // The duplicate turns up in the course of the import, so the test waits for it before it looks
    // for the question.
    waitUntil([this] { return m_store->pendingDuplicate().has_value(); });
    QMessageBox* box = question();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Этот скан уже есть в библиотеке"));
    answer(QStringLiteral("Импортировать копию"));
    // Both conditions are needed: the second record must be there and the import must have ended
    // before the pending duplicate is checked.
    waitUntil([this] { return m_store->records().size() == 2 && !m_store->isLoading(); });
    EXPECT_FALSE(m_store->pendingDuplicate());
}

TEST_F(ScanViewerWindow, AScanDroppedWhileAnotherLoadsIsImportedAfterIt)
{
    // Plays a complete file drop. `data` is a local that both events point to, which works because
    // sendEvent returns only after the event was handled.
    const auto drop = [this](const std::filesystem::path& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        // The application passes a drop only to the widget that took the drag's entry.
        QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view.get(), &enter);
        EXPECT_TRUE(enter.isAccepted()) << file;
        QDropEvent event(QPointF(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view.get(), &event);
        EXPECT_TRUE(event.isAccepted()) << file;
    };
    // The second is dropped as soon as the first starts loading.
    const auto second = m_sources.write("second/lower.stl", bigTriangle(-10, true));
    // Declared outside the slot so that it outlives every call of it; the slot captures it by
    // reference and is disconnected before the test ends.
    bool dropped = false;
    const auto connection = QObject::connect(m_store.get(), &scanlibrary::ScanLibraryStore::isLoadingChanged, [&] {
        // The signal comes for both edges of loading, hence the isLoading() check. std::exchange
        // sets the flag before drop() runs, so the slot is already spent if the second import
        // makes it run again.
        if (m_store->isLoading() && !std::exchange(dropped, true))
            drop(second);
    });
    drop(m_sources.write("first/upper.stl", bigTriangle(0)));
    waitUntil([&dropped] { return dropped; });
    QObject::disconnect(connection);
    // One record with loading ended is a possible state between the two imports, so the count is
    // part of the condition.
    waitUntil([this] { return m_store->records().size() == 2 && !m_store->isLoading(); });
    EXPECT_FALSE(m_store->lastError());
    ASSERT_TRUE(m_store->currentSession());
    // The scan imported last is the one left open, which shows that the second waited for the
    // first instead of replacing it.
    EXPECT_EQ(m_store->currentSession()->record().title, "lower");
    // The second came after the first: both asked once, both made once.
    std::vector<std::string> titles;
    for (const auto& record : m_store->records())
        titles.push_back(record.title);
    // Sorted because the order of the records is not what is tested here; only that each scan is
    // there exactly once.
    std::ranges::sort(titles);
    EXPECT_EQ(titles, (std::vector<std::string>{"lower", "upper"}));
}

TEST_F(ScanViewerWindow, AFailedDeletionIsToldWithTheStoresSentence)
{
    openJaws();
    scans::ScanRecord outside = m_store->records().front();
    // Only the local copy is altered, so the record in the store keeps its real folder. ".." names
    // a place that is not a scan's own folder, and the deletion must fail on it.
    outside.folderName = "..";
    m_view->askDeleteRecord(outside);
    QMessageBox* box = question();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Удалить скан из библиотеки?"));
    EXPECT_EQ(box->text(), box->windowTitle());
    EXPECT_EQ(box->informativeText(), QStringLiteral("Копия скана в библиотеке Quor будет удалена."));
    answer(QStringLiteral("Удалить"));
    box = question();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Не удалось удалить скан"));
    EXPECT_FALSE(box->informativeText().isEmpty());
    answer(QStringLiteral("OK"));
    // The failed deletion must leave the library's record in place.
    EXPECT_EQ(m_store->records().size(), 1u);
}

TEST_F(ScanViewerWindow, EveryQuestionShowsItsTitleInItsBody)
{
    // Window titles are not shown everywhere: a question whose title stood only there
    // (the measurements' one has no sentence) showed nothing but its buttons.
    openJaws();
    // One question: how to raise it through the state, the title and sentence it must show, and
    // the button that dismisses it.
    struct Case {
        std::function<void(ScanViewerState&)> ask;
        QString title;
        QString sentence;
        QString dismiss;
    };
    const std::vector<Case> cases = {
        {[](ScanViewerState& s) { s.showClearMeasurements = true; }, QStringLiteral("Удалить все измерения?"), {},
         QStringLiteral("Отмена")},
        {[](ScanViewerState& s) { s.showClearOrthodonticAnalysis = true; },
         QStringLiteral("Очистить ортодонтический анализ?"),
         QStringLiteral("Будут удалены размеры зубов, результаты Bolton, анализ места и размеры дуг для этого скана."),
         QStringLiteral("Отмена")},
        {[](ScanViewerState& s) { s.deleteFailure = "нет доступа"; }, QStringLiteral("Не удалось удалить скан"),
         QStringLiteral("нет доступа"), QStringLiteral("OK")},
    };
    for (const Case& c : cases) {
        // Sets the state directly instead of leading up to each question; question() then
        // refreshes and finds the dialog.
        c.ask(ScanViewerTestAccess::state(*m_view));
        QMessageBox* box = question();
        ASSERT_TRUE(box) << c.title.toStdString();
        EXPECT_EQ(box->windowTitle(), c.title);
        EXPECT_EQ(box->text(), c.title);
        // The first case has a null `sentence`, which compares equal to an empty text: that
        // question must show a title and nothing below it.
        EXPECT_EQ(box->informativeText(), c.sentence) << c.title.toStdString();
        answer(c.dismiss);
        // question() refreshes again, so this also proves that the dismissal cleared the flag;
        // otherwise the same box would be back.
        EXPECT_FALSE(question()) << c.title.toStdString();
    }
}

// Follows the panel's sentences through refusals and successes. Each refused pick must leave the
// expected next point unchanged, which the pick after it shows.
TEST_F(ScanViewerWindow, OrthodonticMarkupRefusesAndPlacesWithItsSentences)
{
    openJaws();
    m_view->toggleOrthodonticAnalysis();
    settle();
    ASSERT_TRUE(m_view->orthodonticPanel());
    EXPECT_EQ(m_view->messageText(), "Выберите в панели: зуб, линию доступного места или ориентир дуги");
    const auto& models = m_store->currentSession()->models();
    // Looked up by role because the models stand in file order, which puts "lower" before "upper".
    const auto upper = std::ranges::find(models, ScanModelRole::upper, [](const auto& m) { return m.record.role; })->id;
    const auto lower = std::ranges::find(models, ScanModelRole::lower, [](const auto& m) { return m.record.role; })->id;
    m_view->handleOrthodonticPick({upper, {1, 1, 0}});
    EXPECT_EQ(m_view->messageText(), "Сначала выберите элемент разметки в правой панели");

    // Tooth 55 has no jaw: nothing happens at all.
    m_view->selectOrthodonticTooth(55);
    // The same sentence as before the call, since a tooth without a jaw must not even replace the
    // message.
    EXPECT_EQ(m_view->messageText(), "Сначала выберите элемент разметки в правой панели");
    EXPECT_FALSE(m_view->sceneController().orthodonticActiveTarget());

    m_view->selectOrthodonticTooth(11);
    EXPECT_EQ(m_view->messageText(), "Зуб 11: поставьте мезиальную точку");
    // A pick on the wrong jaw is refused and not stored: the next pick on the upper jaw still
    // counts as the mesial point, and the distal one is asked for after it.
    m_view->handleOrthodonticPick({lower, {1, 1, 0}});
    EXPECT_EQ(m_view->messageText(), "Зуб 11 относится к «Верхняя челюсть». Выберите точку на соответствующей модели.");
    m_view->handleOrthodonticPick({upper, {1, 1, 0}});
    EXPECT_EQ(m_view->messageText(), "Зуб 11: поставьте дистальную точку");
    // From (1, 1) to (9, 1) is 8 mm, the width reported below.
    m_view->handleOrthodonticPick({upper, {9, 1, 0}});
    EXPECT_EQ(m_view->messageText(), "Зуб 11: 8.00 мм. Выберите следующий зуб.");
    // A third pick on a complete tooth is refused, so the distal point stays at x = 9 and does not
    // move to 20.
    m_view->handleOrthodonticPick({upper, {20, 1, 0}});
    EXPECT_EQ(m_view->messageText(), "Зуб 11 уже измерен. Нажмите «Разметить заново», чтобы изменить точки.");
    const auto tooth = m_store->currentSession()->orthodonticAnalysis().measurement(11);
    ASSERT_TRUE(tooth.mesial && tooth.distal);
    EXPECT_EQ(tooth.distal->x, 9.0f);
    // Saved at once.
    EXPECT_EQ(reopened()->records().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folderOf(selected()) / "orthodontic-analysis.json"));

    // A line of two points is not finished.
    m_view->beginSpacePath(scans::OrthodonticJaw::upper);
    m_view->handleOrthodonticPick({upper, {1, 1, 0}});
    EXPECT_EQ(m_view->messageText(), "Верхняя челюсть: точка 1 добавлена. Продолжайте линию или нажмите «Завершить».");
    m_view->handleOrthodonticPick({upper, {5, 1, 0}});
    // Finishing with two points is refused but keeps both points and the active line, so the next
    // pick continues the same line.
    m_view->finishSpacePath(scans::OrthodonticJaw::upper);
    EXPECT_EQ(m_view->messageText(), "Для линии доступного места нужно не менее трёх точек");
    EXPECT_FALSE(m_store->currentSession()->orthodonticAnalysis().upperArch->isSpacePathComplete);
    m_view->handleOrthodonticPick({upper, {5, 5, 0}});
    m_view->finishSpacePath(scans::OrthodonticJaw::upper);
    EXPECT_EQ(m_view->messageText(), "Верхняя челюсть: доступное место 8.00 мм");
    EXPECT_FALSE(m_view->sceneController().orthodonticActiveTarget());

    // Closing clears the line and the target but keeps the remembered tooth.
    m_view->selectOrthodonticTooth(11);
    m_view->closeOrthodonticAnalysis();
    EXPECT_FALSE(m_view->messageText());
    EXPECT_EQ(m_view->state().selectedOrthodonticTooth, 11);
    EXPECT_EQ(m_view->sceneController().tool(), ScanTool::navigate);
}

TEST_F(ScanViewerWindow, TheBiteCheckOfAnOpenedScanWaitsForItsFirstFrameOnScreen)
{
    // Shown, the check waits for the scene's first frame of the scan; hidden, no frame comes
    // and it starts at once. Either way it reports: each bite model lies 0.25 mm above its
    // upper jaw, which confirms the position.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        const std::string folder = shown ? "shown" : "hidden";
        // The second round lies 5 mm higher so that its files differ from those of the first;
        // identical ones would be taken for a duplicate and raise a question.
        const float z = shown ? 0.0f : 5.0f;
        m_sources.write(folder + "/upper.stl", bigTriangle(z));
        m_sources.write(folder + "/lower.stl", bigTriangle(z - 10, true));
        m_sources.write(folder + "/bite_left.stl", bigTriangle(z + 0.25f));
        // Set before the import, because whether the check is held back is decided while the scan
        // is being opened.
        m_view->setVisible(shown);
        settle();
        // Empty until a session was seen. An import that never signalled thus differs from one
        // that signalled and held nothing.
        std::optional<bool> heldAtTheChange;
        const auto watch = QObject::connect(m_store.get(), &scanlibrary::ScanLibraryStore::currentSessionChanged,
                                            m_view.get(), [this, &heldAtTheChange] {
                                                // Sampled inside the signal, because in the shown
                                                // round the parked work is gone again by the time
                                                // the message appears. A change that leaves no
                                                // session records nothing.
                                                if (m_store->currentSession())
                                                    heldAtTheChange = ScanViewerTestAccess::holdsWorkForTheScene(*m_view);
                                            });
        importAndWait(m_sources / folder);
        // The gap is 0.25 mm in both rounds, since the bite model is written at z + 0.25 and the
        // upper jaw at z.
        const std::string confirmed = confirmedBiteText(0.25f, 1.0f);
        // Waits for the sentence and not just for the end of loading, because the check reports
        // only after the scan is open.
        waitUntil([this, &confirmed] { return m_view->messageText() == confirmed; });
        QObject::disconnect(watch);
        // An empty optional equals neither true nor false, so this also fails if no session change
        // was seen.
        EXPECT_EQ(heldAtTheChange, shown);
        EXPECT_FALSE(ScanViewerTestAccess::holdsWorkForTheScene(*m_view));
    }
}

TEST_F(ScanViewerWindow, RestoreWaitsWhileAPreviewIsPending)
{
    openJaws();
    auto& session = *m_store->currentSession();
    scans::Float4x4 moved;
    // Only the translation column is set: the model is moved 3 mm along x, which the restore must
    // later undo.
    moved.columns[3] = {3, 0, 0, 1};
    session.mutableModels().front().transform = moved;
    // An empty proposal is enough: its presence alone marks a preview as pending and the view as
    // not idle.
    ScanViewerTestAccess::state(*m_view).pendingBiteAlignment = ScanAlignmentProposal{};
    EXPECT_FALSE(m_view->isIdle());
    m_view->restoreImportPositions();
    // While the preview is open the restore does nothing at all: the moved transform stays and no
    // status is reported, so the user is not told of a restore that did not happen.
    EXPECT_EQ(session.models().front().transform, moved);
    EXPECT_FALSE(session.statusMessage());
    ScanViewerTestAccess::state(*m_view).pendingBiteAlignment.reset();
    // The same call succeeds once the preview is gone, which shows that the preview was the only
    // thing in its way.
    m_view->restoreImportPositions();
    EXPECT_EQ(session.models().front().transform, scans::Float4x4::identity());
    EXPECT_EQ(session.statusMessage(), "Восстановлено положение моделей при импорте");
}

// A result must match both the current generation and the current record. The test breaks the
// generation first, then lets a matching result through, then breaks the record.
TEST_F(ScanViewerWindow, AStaleRegistrationResultMovesNothing)
{
    openJaws();
    auto& session = *m_store->currentSession();
    const core::Uuid record = session.record().id;
    ScanRegistrationResult result;
    // Lifts the jaw by 5 mm, a shift that is easy to tell from the identity every model starts
    // with.
    result.transform.columns[3] = {0, 0, 5, 1};
    ScanViewerTestAccess::installRegistrationHook(*m_view);
    // Leaving (and coming back) renews the generation: a late result changes nothing.
    const core::Uuid generation = m_view->state().registrationGeneration;
    m_view->cancelJobs();
    ScanViewerTestAccess::completeRegistration(*m_view, result, generation, record, ScanModelRole::upper);
    for (const auto& model : session.models())
        EXPECT_EQ(model.transform, scans::Float4x4::identity());
    EXPECT_FALSE(m_view->state().pendingRegistration);
    // The current generation for the current record does move the jaw and asks; the jaw's
    // marker moves with it, the CT's stays.
    auto& controller = m_view->sceneController();
    controller.startRegistration();
    controller.selectRegistrationRole(ScanModelRole::upper);
    // The source is the point on the jaw and the target the one on the CT. They differ by 4 mm
    // while the result moves by 5, so a marker that moved wrongly cannot match by chance.
    controller.appendRegistrationSource({10, 10, 0});
    controller.appendRegistrationTarget({10, 10, 4});
    // The generation is read at the call, after the cancelling above, so this result is the
    // current one.
    ScanViewerTestAccess::completeRegistration(*m_view, result, m_view->state().registrationGeneration, record,
                                               ScanModelRole::upper);
    ASSERT_TRUE(m_view->state().pendingRegistration);
    for (const auto& model : session.models())
        EXPECT_EQ(model.transform.columns[3].z, model.record.role == ScanModelRole::upper ? 5.0f : 0.0f);
    const auto markers = m_view->ctRegistrationMarkers();
    ASSERT_EQ(markers.size(), 2u);
    // The jaw's point at z = 0 follows the preview to 5, while the CT's point below keeps its z of
    // 4.
    EXPECT_EQ(markers[0].point, (scans::Float3{10, 10, 5}));
    EXPECT_EQ(markers[1].point, (scans::Float3{10, 10, 4}));
    answer(QStringLiteral("Оставить исходное"));
    EXPECT_EQ(m_view->messageText(), "Совмещение не применено");

    // After another scan was opened, a result for the first one changes nothing of the new one.
    ScanSceneGpuView* scene = m_view->sceneView();
    ASSERT_TRUE(scene);
    // Other heights than openJaws() uses, so the files are new to the library and become a second
    // scan.
    m_sources.write("other/upper.stl", bigTriangle(3));
    m_sources.write("other/lower.stl", bigTriangle(-3));
    importAndWait(m_sources / "other");
    waitUntil([this] { return !m_store->isLoading(); });
    dismissImportQuestions();
    // Fetched anew because the import replaced the current session; `session` refers to the former
    // one and is not used from here on.
    auto& other = *m_store->currentSession();
    ASSERT_NE(other.record().id, record);
    // The scene's one view now shows the new scan.
    EXPECT_EQ(m_view->sceneView(), scene);
    EXPECT_EQ(scene->session(), &other);
    EXPECT_EQ(m_view->sceneController().sceneView(), scene);
    // This time the generation is current and only the record is the old one, so the record check
    // alone has to stop the result.
    ScanViewerTestAccess::completeRegistration(*m_view, result, m_view->state().registrationGeneration, record,
                                               ScanModelRole::upper);
    for (const auto& model : other.models())
        EXPECT_EQ(model.transform, scans::Float4x4::identity());
    EXPECT_FALSE(m_view->state().pendingRegistration);
}

TEST_F(ScanViewerWindow, OcclusionAsksForRolesThenTakesOnlyTheMapsOfItsResult)
{
    // A single model cannot fill both the upper and the lower role, so the analysis has nothing to
    // compare.
    m_sources.write("one/jaw.stl", bigTriangle(0));
    importAndWait(m_sources / "one" / "jaw.stl");
    waitUntil([this] { return !m_store->isLoading(); });
    dismissImportQuestions();
    m_view->analyseOcclusion();
    EXPECT_EQ(m_view->messageText(),
              "Для анализа окклюзии назначьте моделям роли «Верхняя челюсть» и «Нижняя челюсть»");
    // The panel is opened along with the sentence, as the place where roles are assigned; no run
    // is started.
    EXPECT_TRUE(m_view->state().showObjectPanel);
    EXPECT_FALSE(m_view->state().isAnalysingOcclusion);
}

TEST_F(ScanViewerWindow, AnOcclusionResultMergesItsMapsIntoTheCurrentModels)
{
    openJaws();
    auto& session = *m_store->currentSession();
    const core::Uuid record = session.record().id;
    m_view->analyseOcclusion();
    EXPECT_TRUE(m_view->state().isAnalysingOcclusion);
    // Read after analyseOcclusion(), because the result must carry the generation of the run that
    // is in progress.
    const core::Uuid generation = m_view->state().occlusionGeneration;
    // While it ran, a model was hidden; the result (computed on the old list) brings a map.
    session.mutableModels().front().isVisible = false;
    scans::ScanOcclusionAnalyzer::Result result;
    // The list is copied and made visible again, so it looks as it did before the model was
    // hidden. Taking it over whole would undo what the user did during the run.
    result.models = session.models();
    for (auto& model : result.models)
        model.isVisible = true;
    // One distance for each of the triangle's three vertices. Only the last model gets a map, so
    // the merge has to find the right one.
    result.models.back().occlusionDistances = std::vector<float>(3, 0.05f);
    result.minimumDistance = 0.05f;
    result.contactSurfaceAreaMM2 = 10.0f;
    // 10 of 800 mm² is 1.25 %, shown as 1.2% in the sentence below.
    result.evaluatedSurfaceAreaMM2 = 800.0f;
    ScanViewerTestAccess::completeOcclusion(*m_view, std::nullopt, core::Uuid::random(), record); // stale: ignored
    EXPECT_TRUE(m_view->state().isAnalysingOcclusion);
    ScanViewerTestAccess::completeOcclusion(*m_view, result, generation, record);
    // The model hidden during the run stays hidden although the result lists it as visible: only
    // the maps are taken over.
    EXPECT_FALSE(session.models().front().isVisible);
    EXPECT_TRUE(session.models().back().occlusionDistances);
    EXPECT_TRUE(session.showOcclusionMap());
    EXPECT_EQ(m_view->messageText(), "Контакты найдены: минимальное расстояние 0.05 мм · участки контакта 1.2%");
    EXPECT_FALSE(m_view->state().isAnalysingOcclusion);
    EXPECT_TRUE(m_view->state().showObjectPanel);
    // A second run started and then left: its late result maps nothing.
    session.mutableModels().back().occlusionDistances.reset();
    m_view->analyseOcclusion();
    // Read before cancelJobs(), which is what makes the result reported afterwards a late one.
    const core::Uuid left = m_view->state().occlusionGeneration;
    m_view->cancelJobs();
    EXPECT_FALSE(m_view->state().isAnalysingOcclusion);
    ScanViewerTestAccess::completeOcclusion(*m_view, result, left, record);
    EXPECT_FALSE(session.models().back().occlusionDistances);
}

TEST_F(ScanViewerWindow, AReopenedRegisteredScanIsDrawnWhereItsLinkPlacesIt)
{
    openJaws();
    m_store->attachToSeries("1.2.3", "Иванов");
    scans::Float4x4 link;
    link.columns[3] = {0, 0, 30, 1};
    // Only the upper jaw gets a stored link, 30 mm along z; the lower one serves as the control
    // that must stay put.
    ASSERT_TRUE(m_store->updateAttachmentTransform("1.2.3", ScanModelRole::upper, scans::transformArray(link)));
    // Opened again so that the models start at their import placement and the link comes from the
    // stored record.
    openAndWait(selected());
    settle();
    auto& state = ScanViewerTestAccess::state(*m_view);
    // Installs the frame by hand, as the start of a CT job would; ctScanModels() and ctPlacement()
    // below are checked with it in place.
    state.ctFrame = ScanViewerTestAccess::ctFrameFor(*m_view, "1.2.3");
    // The upper jaw at link x import placement, the lower one (no stored registration) as it is.
    const auto& models = m_store->currentSession()->models();
    const auto drawn = m_view->ctScanModels();
    ASSERT_EQ(drawn.size(), 2u);
    for (const auto& model : drawn) {
        // Matched by id, so the test does not depend on the order in which the drawn models are
        // listed.
        const auto role = std::ranges::find(models, model.id, &scans::LoadedScanModel::id)->record.role;
        EXPECT_EQ(model.transform.columns[3].z, role == ScanModelRole::upper ? 30.0f : 0.0f);
    }
    // A registration preview and the link it stores stay in that frame: the stored link is the
    // CT placement relative to the import placement.
    const auto upper = std::ranges::find(m_store->currentSession()->models(), ScanModelRole::upper,
                                         [](const auto& m) { return m.record.role; });
    ScanRegistrationResult result;
    // A shift along x only. It can be told apart from the link's 30 mm along z, so the values
    // below show whether both were combined or one replaced the other.
    result.transform.columns[3] = {1, 0, 0, 1};
    ScanViewerTestAccess::completeRegistration(*m_view, result, state.registrationGeneration, selected().id,
                                               ScanModelRole::upper);
    EXPECT_EQ(m_view->ctPlacement(*upper).columns[3].x, 1.0f);
    EXPECT_EQ(m_view->ctPlacement(*upper).columns[3].z, 30.0f);
    // The link to be stored must hold both shifts, x = 1 and z = 30. With the preview's part
    // alone, reopening the scan would lose the earlier 30 mm.
    const auto stored = m_view->roleTransformFromImport(ScanModelRole::upper);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->columns[3].x, 1.0f);
    EXPECT_EQ(stored->columns[3].z, 30.0f);
}

TEST_F(ScanViewerWindow, AnExocadPageShowsItsFiveControls)
{
    test::SceneWriter writer;
    writer.meshes = {test::named("Broken")};
    const test::Bytes page = test::exocadPage({test::base64(writer.bytes())});
    // Binary mode keeps the bytes as they are. The stream is a temporary that closes at the end of
    // this statement, so the file is complete before it is imported.
    std::ofstream(m_sources / "page.html", std::ios::binary)
        .write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    importAndWait(m_sources / "page.html");
    waitUntil([this] { return !m_store->isLoading(); });
    settle();
    ASSERT_EQ(m_view->centre(), ScanCentre::exocad);
    auto* toolbar = static_cast<ScanViewerToolbar*>(m_view->toolbarWidget());
    // Compared as a whole list, so an extra control or another order fails as well; the mesh
    // scene's toolbar is only checked for containing its controls.
    EXPECT_EQ(toolbar->controlHelps(), (QStringList{QStringLiteral("Ракурс"), QStringLiteral("Сбросить вид"),
                                                    QStringLiteral("Объекты"), QStringLiteral("Прикрепить к КТ"),
                                                    QStringLiteral("Экспорт PNG")}));
    m_view->flipObjectPanel();
    settle();
    // The flag flips as for any scan, but no panel is built from it while a page is shown.
    EXPECT_TRUE(m_view->state().showObjectPanel);
    EXPECT_FALSE(m_view->objectsPanel()); // shown only for mesh scans
    EXPECT_FALSE(question());             // no unit question and no single-model alert for a page
}

TEST_F(ScanViewerWindow, AnUnsavedRegistrationIsToldAndNotRated)
{
    openJaws();
    auto& state = ScanViewerTestAccess::state(*m_view);
    // Result, role and series are set together because they make up one pending registration;
    // applying it needs all three.
    state.pendingRegistration = ScanRegistrationResult{};
    state.pendingRegistrationRole = ScanModelRole::upper;
    state.registrationSeriesUID = "1.2.3"; // the scan has no link to that series
    m_view->applyPendingRegistration();
    EXPECT_EQ(m_view->messageText(), "Не удалось сохранить совмещение с КТ");
    // The preview is dropped even though saving failed, so the view does not stay blocked by it.
    EXPECT_FALSE(state.pendingRegistration);

    m_store->attachToSeries("1.2.3", "Иванов");
    // Set up again, since the attempt above consumed the pending result; with a link to the series
    // present it can now be saved.
    state.pendingRegistration = ScanRegistrationResult{};
    state.pendingRegistrationRole = ScanModelRole::lower;
    state.registrationSeriesUID = "1.2.3";
    m_view->applyPendingRegistration();
    // The default result carries no surface rating, so the sentence says so and asks for a check
    // by eye.
    EXPECT_EQ(m_view->messageText(), "Нижняя челюсть. Оценка по поверхности недоступна. Совмещение приблизительное. "
                                     "Перед применением проверьте положение на экране.");
    ASSERT_EQ(selected().attachments.size(), 1u);
    // The transform is stored under the role that was registered, and the other jaw's stays empty.
    EXPECT_TRUE(selected().attachments.front().lowerTransform);
    EXPECT_FALSE(selected().attachments.front().upperTransform);
}

TEST_F(ScanViewerWindow, ACTViewClickBesideTheModelIsToldAndThePairOrderHolds)
{
    openJaws();
    auto& controller = m_view->sceneController();
    // This order is required: registration first, then the jaw, then point placement. The
    // sentences below name the jaw chosen here.
    controller.startRegistration();
    controller.selectRegistrationRole(ScanModelRole::upper);
    controller.beginPointPlacement();
    m_view->handleRegistrationMiss();
    EXPECT_EQ(m_view->messageText(), "Щелчок мимо модели «Верхняя челюсть». Выберите точку на её поверхности");
    // The jaw's point is still the one expected: a CT point now is the wrong order.
    m_view->handleRegistrationPick({100, 0, 0}, true);
    EXPECT_EQ(m_view->messageText(), "Выберите точку на модели «Верхняя челюсть»");
    m_view->handleRegistrationPick({10, 10, 0}, false);
    // The jaw's point is set now, so the same miss asks for the CT's surface instead.
    m_view->handleRegistrationMiss();
    EXPECT_EQ(m_view->messageText(), "Щелчок мимо поверхности КТ. Выберите соответствующую точку на поверхности КТ");
    // Of two misses, one refused pick and one accepted pick, only the accepted one left a point.
    EXPECT_EQ(controller.registrationSource().size(), 1u);
    EXPECT_TRUE(controller.registrationTarget().empty());
    // While the view is being turned a click places nothing, and a miss says nothing either.
    m_view->returnToNavigation();
    // The text is kept and compared instead of spelled out: what matters is that the miss leaves
    // it alone.
    const auto turning = m_view->messageText();
    m_view->handleRegistrationMiss();
    EXPECT_EQ(m_view->messageText(), turning);
}

TEST_F(ScanViewerWindow, AFailedSaveSaysWhatWasNotSaved)
{
    openJaws();
    m_store->attachToSeries("1.2.3", "Иванов");
    // From here on the library's index cannot be replaced.
    std::filesystem::remove(root() / "index.json");
    // A folder in the place of the index file makes every later save of the index fail, while the
    // scan already open stays usable.
    std::filesystem::create_directory(root() / "index.json");
    const auto lower = std::ranges::find(m_store->currentSession()->models(), ScanModelRole::lower,
                                         [](const auto& m) { return m.record.role; })->id;
    auto& state = ScanViewerTestAccess::state(*m_view);
    struct Case {
        std::function<void()> act;
        QString title;
    };
    // The cases run in this order on the same window, so each must leave no question and no
    // half-made change for the next.
    const std::vector<Case> cases = {
        {[&] { m_view->setModelRoleFromPanel(lower, ScanModelRole::additional); },
         QStringLiteral("Не удалось сохранить роль модели")},
        {[&] { m_view->attachScanToSeries("4.5.6", "Петров"); }, QStringLiteral("Не удалось сохранить связь с КТ")},
        {[&] {
             // The link to "1.2.3" was saved before the index was blocked, so this fails on
             // writing and not for want of a link.
             state.pendingRegistration = ScanRegistrationResult{};
             state.pendingRegistrationRole = ScanModelRole::upper;
             state.registrationSeriesUID = "1.2.3";
             m_view->applyPendingRegistration();
         },
         QStringLiteral("Не удалось сохранить совмещение с КТ")},
    };
    for (const Case& c : cases) {
        c.act();
        QMessageBox* box = question();
        ASSERT_TRUE(box) << c.title.toStdString();
        EXPECT_EQ(box->windowTitle(), c.title);
        EXPECT_EQ(box->text(), c.title);
        // The reason must name the file that could not be written, so the user can find what is in
        // the way.
        EXPECT_TRUE(box->informativeText().contains(QStringLiteral("index.json"))) << box->informativeText().toStdString();
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("OK"));
        answer(QStringLiteral("OK"));
        EXPECT_FALSE(question()) << c.title.toStdString();
    }
    EXPECT_EQ(m_view->messageText(), "Не удалось сохранить совмещение с КТ");
    // The failed changes must not remain in memory either: the role is the old one, and the link
    // to "4.5.6" is not there.
    EXPECT_EQ(std::ranges::find(selected().models, lower, &scans::ScanModelRecord::id)->role, ScanModelRole::lower);
    EXPECT_EQ(selected().attachments.size(), 1u);
}

TEST_F(ScanViewerWindow, StlExportWritesTheSelectedModelAndTellsAFailure)
{
    openJaws();
    QString suggested;
    QString target = QString::fromStdString((m_sources.path() / "out.stl").string());
    // Stands in for the save dialog. It captures by reference, so changing `target` between
    // exports changes the answer, and the name offered can be checked.
    m_view->askPath = [&](const QString&, const QString& name, const QString&, bool) {
        suggested = name;
        return target;
    };
    m_view->exportSTL();
    EXPECT_EQ(suggested, QStringLiteral("lower.stl")); // the first model: file order puts "lower" first
    EXPECT_TRUE(std::filesystem::exists(m_sources.path() / "out.stl"));
    // With an explicit selection the export follows it; the call before had none and took the
    // first model.
    m_view->sceneController().setSelectedModelID(
        std::ranges::find(m_store->currentSession()->models(), ScanModelRole::upper,
                          [](const auto& m) { return m.record.role; })
            ->id);
    // A folder stands where the file should go: the write fails.
    std::filesystem::create_directories(m_sources.path() / "taken.stl");
    target = QString::fromStdString((m_sources.path() / "taken.stl").string());
    m_view->exportSTL();
    EXPECT_EQ(suggested, QStringLiteral("upper.stl"));
    QMessageBox* box = question();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Не удалось экспортировать"));
    // One sentence that names the file and the reason, and nothing of the write beside it.
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Не удалось сохранить файл «taken.stl»: на месте файла уже есть другой файл, папка или "
                             "ссылка."));
    // A name with a leading dot would be a partial file that the failed write left beside the
    // target.
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(m_sources.path()))
        if (entry.path().filename().string().starts_with("."))
            hidden.push_back(entry.path().filename().string());
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(hidden.empty()) << hidden.front();
}

// The save panel on Linux keeps a typed name as it is: a model sent to the lab as
// "Нижняя 12.05" had no ".stl", and the picture no ".png".
TEST_F(ScanViewerWindow, ExportsTypedWithoutTheirExtensionAreWrittenWithIt)
{
    openJaws();
    QString target;
    m_view->askPath = [&](const QString&, const QString&, const QString&, bool) { return target; };
    // The name has a dot of its own: ".05" must not pass for an extension, so ".stl" is added
    // after it.
    target = QString::fromStdString((m_sources.path() / "Нижняя 12.05").string());
    m_view->exportSTL();
    EXPECT_TRUE(std::filesystem::is_regular_file(m_sources.path() / "Нижняя 12.05.stl"));
    // The extension counts in capitals too, so no second one is appended.
    target = QString::fromStdString((m_sources.path() / "Вид.STL").string());
    m_view->exportSTL();
    EXPECT_TRUE(std::filesystem::is_regular_file(m_sources.path() / "Вид.STL"));
    target = QString::fromStdString((m_sources.path() / "Вид скана").string());
    m_view->exportPNG();
    // Loading the picture proves more than that the file exists: it must be a readable image under
    // the completed name.
    EXPECT_FALSE(QImage(QString::fromStdString((m_sources.path() / "Вид скана.png").string())).isNull());
    // Nothing may be written under the names as they were typed, neither instead of the completed
    // ones nor beside them.
    EXPECT_FALSE(std::filesystem::exists(m_sources.path() / "Нижняя 12.05"));
    EXPECT_FALSE(std::filesystem::exists(m_sources.path() / "Вид скана"));
}

TEST_F(ScanViewerWindow, ArticulatorOpensInHalfMillimetresAndClosesTheBite)
{
    openJaws();
    m_view->toggleArticulator();
    settle();
    ASSERT_TRUE(m_view->state().articulatorActive);
    EXPECT_EQ(m_view->messageText(), "Виртуальный окклюдатор: приблизительная ось рассчитана автоматически");
    // 12.26 / 0.5 = 24.52, which rounds to 25 steps or 12.5 mm. Rounding down would give 12.0, so
    // the value tells the two apart.
    m_view->setArticulatorOpening(12.26);
    EXPECT_EQ(m_view->state().articulatorOpening, 12.5);
    EXPECT_EQ(m_view->messageText(), "Виртуальный окклюдатор · открытие 12.5 мм");
    const auto& models = m_store->currentSession()->models();
    // A reference into the session's models, so the checks before and after closing read the same
    // model as it is at that time.
    const auto& lower = *std::ranges::find(models, ScanModelRole::lower, [](const auto& m) { return m.record.role; });
    EXPECT_NE(lower.transform, scans::Float4x4::identity());
    // Closing the bite puts the lower jaw back where it was before the articulator moved it.
    m_view->closeArticulator(true);
    EXPECT_EQ(lower.transform, scans::Float4x4::identity());
    EXPECT_FALSE(m_view->messageText());
    EXPECT_FALSE(m_store->currentSession()->articulatorActive());
}

TEST_F(ScanViewerWindow, TheSceneToolbarListsItsControls)
{
    openJaws();
    auto* toolbar = static_cast<ScanViewerToolbar*>(m_view->toolbarWidget());
    const QStringList helps = toolbar->controlHelps();
    for (const char* help : {"Линейка", "Плоскость сечения", "Ракурс", "Объекты", "Виртуальный окклюдатор",
                             "Прикрепить к КТ", "Экспорт PNG", "Экспорт STL"})
        EXPECT_TRUE(helps.contains(QString::fromUtf8(help))) << help;
    m_view->toggleSectionPlane();
    settle();
    EXPECT_EQ(m_view->sceneController().tool(), ScanTool::clip);
    EXPECT_TRUE(m_view->state().showObjectPanel);
    ASSERT_TRUE(m_view->objectsPanel());
    // Changing the tool keeps the cut, so the model can be measured while it is cut open.
    m_view->selectTool(ScanTool::ruler);
    EXPECT_TRUE(m_view->sceneController().clippingEnabled());
    // With the plane on but the ruler active, the toggle ends in navigation and does not return to
    // the clip tool.
    m_view->toggleSectionPlane();
    EXPECT_EQ(m_view->sceneController().tool(), ScanTool::navigate);
}

TEST_F(ScanViewerWindow, SurfaceAndInterSurfaceToolsMeasureWhatTheirClicksPick)
{
    openJaws();
    ScanSceneGpuView* scene = m_view->sceneView();
    ASSERT_TRUE(scene);
    auto* session = m_store->currentSession();
    const auto& models = session->models();
    const auto lower = std::ranges::find(models, ScanModelRole::lower, [](const auto& m) { return m.record.role; })->id;
    // The camera is set before any click because clickAt() finds its pixel through it; from above,
    // the upper jaw is the one picked.
    scene->showStandardView(scans::ScanStandardView::top, false);

    // Over the upper jaw's surface (one flat triangle, so the path is straight).
    m_view->selectTool(ScanTool::surface);
    clickAt(scene, {5, 5, 0});
    EXPECT_EQ(m_view->sceneController().pendingPoints().size(), 1u);
    clickAt(scene, {25, 10, 0});
    EXPECT_TRUE(m_view->sceneController().pendingPoints().empty());
    // The path is calculated after the second click returns, so the result has to be waited for.
    waitUntil([&] { return !session->measurements().empty(); });
    EXPECT_FALSE(m_view->sceneController().isCalculatingMeasurement());
    // A copy, so the measurement added later cannot invalidate it by growing the list.
    const auto path = session->measurements().back();
    EXPECT_EQ(path.kind, scans::ScanMeasurementKind::surface);
    // The clicks are 20 mm apart in x and 5 mm in y: the root of 425 is about 20.616, labelled
    // 20.62.
    EXPECT_NEAR(path.value, std::hypot(20.0, 5.0), 1e-3);
    EXPECT_EQ(path.label, "20.62 мм");
    ASSERT_TRUE(scans::ScanMeasurementEngine::evaluate(path, models));

    // From a point of the upper jaw to the nearest point of the lower one, picked from below.
    m_view->selectTool(ScanTool::interSurface);
    clickAt(scene, {10, 10, 0});
    // Seen from above, the upper jaw covers the lower one, so the view is turned for the second
    // pick.
    scene->showStandardView(scans::ScanStandardView::bottom, false);
    // This click only chooses the model. The distance runs to the point nearest the first pick,
    // (10, 10, -10), and not to the clicked (30, 5, -10), hence exactly 10 mm.
    clickAt(scene, {30, 5, -10});
    waitUntil([&] { return session->measurements().size() == 2; });
    const auto gap = session->measurements().back();
    EXPECT_EQ(gap.kind, scans::ScanMeasurementKind::interSurface);
    EXPECT_NEAR(gap.value, 10.0, 1e-3);
    EXPECT_EQ(gap.label, "10.00 мм");
    ASSERT_EQ(gap.points.size(), 2u);
    EXPECT_EQ(gap.points[1].modelID, lower);
    EXPECT_NEAR((gap.points[1].localPosition - scans::Float3{10, 10, -10}).length(), 0.0f, 1e-3f);

    // Inter-surface on one model, surface across two models: nothing, and no sentence.
    clickAt(scene, {30, 5, -10});
    clickAt(scene, {5, 20, -10});
    m_view->selectTool(ScanTool::surface);
    // Starts on the lower jaw; the view is then turned so that the second click lands on the upper
    // one, where no path over one surface can lead.
    clickAt(scene, {30, 5, -10});
    scene->showStandardView(scans::ScanStandardView::top, false);
    clickAt(scene, {10, 10, 0});
    settle();
    EXPECT_EQ(session->measurements().size(), 2u);
    EXPECT_FALSE(m_view->sceneController().isCalculatingMeasurement());
    EXPECT_FALSE(session->statusMessage());
}

TEST_F(ScanViewerWindow, ASurfacePathBetweenSeparatePiecesIsToldAndNotMade)
{
    // The upper "jaw" is two triangles that share nothing.
    m_sources.write("pieces/upper.stl",
                    "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 15 0 0\nvertex 0 40 0\nendloop\n"
                    "endfacet\nfacet normal 0 0 1\nouter loop\nvertex 25 0 0\nvertex 40 0 0\nvertex 40 40 0\n"
                    "endloop\nendfacet\nendsolid t\n");
    m_sources.write("pieces/lower.stl", bigTriangle(-10));
    importAndWait(m_sources / "pieces");
    waitUntil([this] { return !m_store->isLoading(); });
    settle();
    dismissImportQuestions();
    ScanSceneGpuView* scene = m_view->sceneView();
    ASSERT_TRUE(scene);
    scene->showStandardView(scans::ScanStandardView::top, false);
    m_view->selectTool(ScanTool::surface);
    clickAt(scene, {3, 10, 0});
    clickAt(scene, {37, 10, 0});
    auto* session = m_store->currentSession();
    // Waits for the calculation to end and not for a measurement, since none is expected and such
    // a wait would not finish.
    waitUntil([&] { return !m_view->sceneController().isCalculatingMeasurement(); });
    settle();
    EXPECT_TRUE(session->measurements().empty());
    EXPECT_EQ(session->statusMessage(),
              "Не удалось построить путь: выберите две точки на одном непрерывном участке скана");
}

TEST_F(ScanViewerWindow, RulerClicksMeasureWithoutTurningTheViewAndCtrlClickDeletes)
{
    openJaws();
    ScanSceneGpuView* scene = m_view->sceneView();
    ASSERT_TRUE(scene);
    auto* session = m_store->currentSession();
    scene->showStandardView(scans::ScanStandardView::top, false);
    m_view->selectTool(ScanTool::ruler);
    // The ruler picks on the press; dragging on from there does not turn the view.
    const ScanCamera before = scene->camera();
    clickAt(scene, {5, 5, 0}, Qt::NoModifier, {40, 25});
    EXPECT_EQ(scene->camera(), before);
    EXPECT_EQ(m_view->sceneController().pendingPoints().size(), 1u);
    // From (5, 5) to (8, 9) is 3 mm by 4 mm, so the ruler must read 5.00.
    clickAt(scene, {8, 9, 0});
    ASSERT_EQ(session->measurements().size(), 1u);
    EXPECT_EQ(session->measurements()[0].label, "5.00 мм");
    // Ctrl+click beside the line deletes nothing and picks as usual; on the line it deletes.
    clickAt(scene, {30, 5, 0}, Qt::ControlModifier);
    EXPECT_EQ(session->measurements().size(), 1u);
    EXPECT_EQ(m_view->sceneController().pendingPoints().size(), 1u);
    // The middle of the line from (5, 5) to (8, 9), so the click is on the line and not near an
    // end.
    clickAt(scene, {6.5f, 7, 0}, Qt::ControlModifier);
    EXPECT_TRUE(session->measurements().empty());
    // The navigation tool turns the view on a drag.
    m_view->selectTool(ScanTool::navigate);
    // The same drag that left the camera alone under the ruler, so only the tool makes the
    // difference.
    clickAt(scene, {5, 5, 0}, Qt::NoModifier, {40, 25});
    EXPECT_NE(scene->camera().back, before.back);
}

TEST_F(ScanViewerWindow, APickThroughTheSectionPlaneFindsTheSurfaceBehindTheCut)
{
    openJaws();
    ScanSceneGpuView* scene = m_view->sceneView();
    ASSERT_TRUE(scene);
    const auto& models = m_store->currentSession()->models();
    auto idOf = [&models](ScanModelRole role) {
        return std::ranges::find(models, role, [](const auto& m) { return m.record.role; })->id;
    };
    scene->showStandardView(scans::ScanStandardView::top, false);
    auto& controller = m_view->sceneController();
    m_view->selectTool(ScanTool::ruler);
    // Uncut, the upper jaw above is picked.
    clickAt(scene, {10, 10, 0});
    ASSERT_EQ(controller.pendingPoints().size(), 1u);
    EXPECT_EQ(controller.pendingPoints()[0].modelID, idOf(ScanModelRole::upper));
    // Drops the point of the uncut pick, so the count of one below belongs to the pick through the
    // cut.
    controller.setPendingPoints({});
    // Keeping what lies below z = -5 cuts the upper jaw away: the lower jaw, seen from above
    // from its inner side, is picked through the cut.
    controller.setClippingEnabled(true);
    controller.setClippingAxis(ScanClipAxis::z);
    // The scan reaches from z = -10 to 0, so half of it is -5, between the two jaws.
    controller.setClippingFraction(0.5f);
    controller.setClippingFlipped(true);
    m_view->selectTool(ScanTool::ruler);
    clickAt(scene, {10, 10, -10});
    ASSERT_EQ(controller.pendingPoints().size(), 1u);
    EXPECT_EQ(controller.pendingPoints()[0].modelID, idOf(ScanModelRole::lower));
    // The jaw has not been moved, so its local coordinates equal the world point that was clicked.
    EXPECT_NEAR((controller.pendingPoints()[0].localPosition - scans::Float3{10, 10, -10}).length(), 0.0f, 1e-3f);
}

TEST_F(ScanViewerWindow, CtrlScrollZoomsWithinItsLimitsAndPlainScrollPans)
{
    openJaws();
    ScanSceneGpuView* scene = m_view->sceneView();
    ASSERT_TRUE(scene);
    // A touchpad's scroll of `dy` points.
    auto scroll = [scene](int dy, Qt::KeyboardModifiers modifiers) {
        // Off the centre on purpose: zooming keeps the spot under the pointer, so only an
        // off-centre pointer shifts the camera's target.
        const QPointF at(scene->width() * 0.8, scene->height() * 0.3);
        QWheelEvent event(at, scene->mapToGlobal(at), QPoint(0, dy), QPoint(0, dy * 2), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scene, &event);
    };
    const ScanCamera start = scene->camera();
    // The divisor is 1 + 100 / 200 = 1.5.
    scroll(100, Qt::ControlModifier); // 100 / 200: the scale shrinks by 1.5
    EXPECT_FLOAT_EQ(scene->camera().orthoScale, start.orthoScale / 1.5f);
    EXPECT_NE(scene->camera().target, start.target); // towards the pointer
    // Each step of 400 divides by 1 + 400 / 200 = 3, so twenty of them run far past the limit and
    // the scale must stop at exactly 1.
    for (int i = 0; i < 20; ++i)
        scroll(400, Qt::ControlModifier);
    EXPECT_EQ(scene->camera().orthoScale, 1.0f);
    const ScanCamera closest = scene->camera();
    scroll(400, Qt::ControlModifier);
    // The whole camera is compared: at the limit the target must not creep towards the pointer
    // while the scale stands still.
    EXPECT_EQ(scene->camera(), closest);
    for (int i = 0; i < 20; ++i)
        scroll(-400, Qt::ControlModifier);
    EXPECT_EQ(scene->camera().orthoScale, 10000.0f);
    // Without Ctrl the same scroll moves the view up its own axis and keeps the scale.
    const ScanCamera far = scene->camera();
    scroll(30, Qt::NoModifier);
    EXPECT_EQ(scene->camera().orthoScale, far.orthoScale);
    // Only the direction is checked: the move has a positive part along the camera's up axis as it
    // was before the scroll.
    EXPECT_GT((scene->camera().target - far.target).dot(far.up), 0.0f);
}

TEST_F(ScanViewerWindow, OrthodonticMarkupShowsOnlyWithItsTool)
{
    openJaws();
    const auto& models = m_store->currentSession()->models();
    const auto upper = std::ranges::find(models, ScanModelRole::upper, [](const auto& m) { return m.record.role; })->id;
    m_view->toggleOrthodonticAnalysis();
    settle();
    ASSERT_EQ(m_view->sceneController().tool(), ScanTool::orthodontic);
    m_view->selectOrthodonticTooth(11);
    m_view->handleOrthodonticPick({upper, {5, 5, 0}});
    m_view->handleOrthodonticPick({upper, {12, 5, 0}});
    // Moves the active target on, so the colour sampled below is that of a finished tooth's
    // marker.
    m_view->selectOrthodonticTooth(21); // tooth 11 is complete and no longer the active one
    ScanSceneGpuView* scene = m_view->sceneView();
    ASSERT_TRUE(scene);
    scene->showStandardView(scans::ScanStandardView::top, false);
    settle();
    // Draws a fresh snapshot at each call and reads the pixel under the world point, so it shows
    // the state after the latest settle().
    auto colourAt = [scene](scans::Float3 at) {
        const QPoint p = viewPoint(scene, at).toPoint();
        return scene->snapshot().pixelColor(p);
    };
    const QColor green(48, 209, 88);
    EXPECT_EQ(colourAt({5, 5, 0}), green);
    m_view->closeOrthodonticAnalysis();
    settle();
    // Only "not green" is asked, because the jaw's own shaded surface shows at that pixel once the
    // marker is gone.
    EXPECT_NE(colourAt({5, 5, 0}), green);
}

TEST_F(ScanViewerWindow, TheSectionPlaneCutsTheDrawnFrameAndFlipsAtAnyQuality)
{
    openJaws();
    ScanSceneGpuView* scene = m_view->sceneView();
    ASSERT_TRUE(scene);
    scene->showStandardView(scans::ScanStandardView::top, false);
    auto& controller = m_view->sceneController();
    // A model is drawn light; the backdrop is dark.
    auto drawn = [scene](scans::Float3 at) {
        return scene->snapshot().pixelColor(viewPoint(scene, at).toPoint()).lightness() > 100;
    };
    // One point on each side of the plane at x = 20, both well inside the triangle, so each tells
    // whether its half is drawn.
    const scans::Float3 left{8, 5, 0}, right{28, 5, 0};
    ASSERT_TRUE(drawn(left));
    ASSERT_TRUE(drawn(right));
    m_view->toggleSectionPlane(); // x, at the middle (20 mm): x below 20 is cut away
    settle();
    // Both qualities are run because the cut must hold for either number of samples.
    for (const ScanDisplayQuality quality : {ScanDisplayQuality::full, ScanDisplayQuality::fast}) {
        controller.setQuality(quality);
        EXPECT_EQ(scene->samples(), qualitySamples(quality));
        // Set explicitly because the round before ends flipped; without it the second quality
        // would start with the wrong half cut away.
        controller.setClippingFlipped(false);
        EXPECT_FALSE(drawn(left));
        EXPECT_TRUE(drawn(right));
        controller.setClippingFlipped(true);
        EXPECT_TRUE(drawn(left));
        EXPECT_FALSE(drawn(right));
    }
}

} // namespace
} // namespace quor::scanviewer
