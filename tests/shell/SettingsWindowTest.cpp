// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/SettingsWindow.h"

#include "desktop/UserDefaults.h"
#include "library/InboxSwitch.h"
#include "shell/InboxPasswordPrompt.h"
#include "shell/ThirdPartyNotice.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace quor::shell {
namespace {

using library::DefaultFileKind;
using library::DefaultHandlerError;
using library::DefaultHandlerState;

// Drives the settings window and its two tabs through their own widgets, with the rest of the
// program replaced by small fakes. The fixture hands the window a set of callbacks that count
// calls in its fields or answer from them, so a test sets a field, clicks, and reads the result
// from a widget, a counter or the defaults. Opener states are answered at once, while a
// registration stays pending until the test completes it by hand. The defaults live in a scratch
// folder, and the inbox switch works on that same object, so a change made through either can be
// checked in the window.
class SettingsWindowTest : public ::testing::Test {
protected:
    // The callbacks capture `this`, so a window built from them must not outlive the fixture; the
    // tests keep their windows as locals, which go first. `clearScanCache` is left unset here, and
    // the scan cache test relies on that for its case without a section.
    SettingsServices services()
    {
        SettingsServices s;
        s.library.libraryPath = dir / "Documents" / "quorviewer";
        s.library.showLibraryFolder = [this] { ++folderShown; };
        // The result is whatever `clearFailure` holds at the time of the call: nullopt stands for
        // success, a text for the failure to show. A test can therefore turn the next clearing
        // into a failure after the window has been built.
        s.library.deleteAllStudies = [this]() -> std::optional<std::string> {
            ++cleared;
            return clearFailure;
        };
        s.library.inbox = &inbox;
        // Calls `done` before returning, so a test can check the rows straight after the action
        // that caused the read, without running the event loop.
        s.fileHandlers.readStates = [this](QObject*, std::function<void(FileHandlerSettings::States)> done) {
            ++reads;
            done(handlers);
        };
        // Only parks the completion. The row stays pending until the test calls
        // `finishRegistration`, which gives it time to check the spinner and the disabled buttons.
        s.fileHandlers.makeDefault = [this](DefaultFileKind kind, QObject*,
                                            std::function<void(FileHandlerSettings::Registered)> done) {
            registering = kind;
            finishRegistration = std::move(done);
        };
        return s;
    }

    // An object released with deleteLater() goes only when its DeferredDelete event is delivered,
    // and these tests run no event loop that would do it. The null receiver means the events of
    // all objects are sent.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The order of these three members matters: the defaults file lies inside `dir`, and `inbox`
    // works on `defaults`. They are built from top to bottom and destroyed in reverse, so the
    // folder outlasts both users.
    quor::test::TempDir dir;
    desktop::UserDefaults defaults{QString::fromStdString((dir / "defaults.ini").string())};
    library::InboxSwitch inbox{defaults};
    int folderShown = 0;
    int cleared = 0;
    int reads = 0;
    std::optional<std::string> clearFailure;
    FileHandlerSettings::States handlers;
    // The kind last asked for. Completing a registration does not reset it, so it shows which
    // request came through last, not whether one is still running.
    std::optional<DefaultFileKind> registering;
    // Empty until a registration is requested. Tests take it out with std::exchange before calling
    // it, so one completion cannot run twice by mistake: calling the emptied function throws.
    std::function<void(FileHandlerSettings::Registered)> finishRegistration;
};

TEST_F(SettingsWindowTest, EverySwitchWritesItsKeyAndFollowsChangesMadeElsewhere)
{
    // The order is part of the check, as the keys are compared by index. The sizes are asserted
    // first so that the loop cannot index past the end of the switches.
    const std::vector<std::string> keys = {"huProbeEnabled", "quor.disable3D", "showPanoMode",
                                           "showCephMode",   "showXRayMode",   "showExplodeMode"};
    ASSERT_EQ(settingsSwitches().size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(settingsSwitches()[i].key, keys[i]);

    // Registered values act as fallbacks and are not stored, which is why the loop can check that
    // a click really stores the key. These two start on, so their first flip goes from on to off.
    defaults.registerDefaults({{QStringLiteral("showPanoMode"), true}, {QStringLiteral("showCephMode"), true}});
    SettingsWindow window(defaults, services());
    for (const auto& item : settingsSwitches()) {
        const QString key = QString::fromLatin1(item.key);
        QCheckBox* box = window.toggle(item.key);
        ASSERT_NE(box, nullptr) << item.key;
        EXPECT_EQ(box->isChecked(), defaults.boolValue(key)) << item.key; // registered or off
        const bool flipped = !box->isChecked();
        box->setChecked(flipped);
        EXPECT_EQ(defaults.boolValue(key), flipped) << item.key;
        EXPECT_TRUE(defaults.hasStoredValue(key)) << item.key;

        // Puts the starting value back behind the window's back. For "showPanoMode" the value goes
        // from true to false by the click and to true here, and the box must follow after
        // refresh().
        defaults.setValue(key, !flipped); // e.g. the start screen's ceph row
        window.refresh();
        EXPECT_EQ(box->isChecked(), !flipped) << item.key;
    }
    ASSERT_EQ(window.tabs()->count(), 2);
    EXPECT_EQ(window.tabs()->tabText(0), QStringLiteral("Основные"));
    EXPECT_EQ(window.tabs()->tabText(1), QStringLiteral("Библиотека"));
}

TEST_F(SettingsWindowTest, AnOpenSettingsWindowDoesNotKeepTheProgramRunning)
{
    // "Выход" closes the main window; the program ends when its last window closes, and the
    // settings left open must not count as one.
    QWidget main;
    main.show();
    SettingsWindow window(defaults, services());
    window.show();
    // The close is queued so that it happens inside exec(). Closing the window beforehand would
    // ask for the quit while no loop is running, and that request would be lost.
    QTimer::singleShot(0, &main, &QWidget::close);
    // Without this limit a settings window that kept the program alive would hang the test. Code 2
    // tells this exit from the normal one, which returns 0.
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(2); }); // still running
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window.isVisible()); // closed with the program
}

TEST_F(SettingsWindowTest, EscapeAndCtrlWCloseTheWindow)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_W, Qt::ControlModifier}};
    // Each key pair needs a window of its own, since the shortcut under test closes it.
    for (const auto& keys : cases) {
        SettingsWindow window(defaults, services());
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, keys.key, keys.modifiers);
        EXPECT_FALSE(window.isVisible()) << QKeySequence(keys.key | keys.modifiers).toString().toStdString();
    }
}

TEST_F(SettingsWindowTest, TheFixedWindowFitsItsContentAndScrollsOnlyBeyondTheScreen)
{
    SettingsWindow window(defaults, services());
    window.show();
    // Lets pending layout work finish, so that the sizes read below are the final ones.
    QCoreApplication::processEvents();
    EXPECT_GE(window.width(), 480);
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed size";
    // On this screen the General tab shows whole: no scrolling, no row cut.
    auto* scroll = window.tabs()->widget(0)->findChild<QScrollArea*>();
    // findChild() searches only below the page, so a page that is itself the scroll area has to be
    // found by the cast.
    if (!scroll)
        scroll = qobject_cast<QScrollArea*>(window.tabs()->widget(0));
    ASSERT_NE(scroll, nullptr);
    // A scroll bar whose maximum is 0 has nowhere to go: the content fits into the viewport.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    // A wrapped label needs more height the narrower it gets. One that is lower than
    // heightForWidth() for its actual width would lose its last lines.
    for (const QLabel* label : window.tabs()->widget(0)->findChildren<QLabel*>()) {
        if (label->isVisible() && label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
    // A small screen keeps the width and caps the height; the tab then scrolls.
    const QSize small = window.contentSize(QSize(1200, 600));
    EXPECT_EQ(small.width(), window.width());
    // The height stays below that of the screen: 600 gives 520, which leaves 80 free.
    EXPECT_EQ(small.height(), 520);
}

TEST_F(SettingsWindowTest, TheTourButtonQueuesTheTourOnlyOnceItHasRun)
{
    SettingsWindow window(defaults, services());
    EXPECT_FALSE(window.tourButton()->isEnabled()); // never run: already pending
    EXPECT_EQ(window.tourFooterLabel()->text(), tourFooter(false));

    defaults.setValue(QString::fromLatin1(didCoachKey), true); // the workspace finished the tour
    window.refresh();
    ASSERT_TRUE(window.tourButton()->isEnabled());
    EXPECT_EQ(window.tourFooterLabel()->text(),
              QStringLiteral("Откройте исследование — экскурсия по кнопкам запустится заново."));

    // The click sets the flag from true back to false, and the button and footer must change with
    // no refresh() from the test.
    window.tourButton()->click();
    EXPECT_FALSE(defaults.boolValue(QString::fromLatin1(didCoachKey)));
    EXPECT_FALSE(window.tourButton()->isEnabled());
    EXPECT_EQ(window.tourFooterLabel()->text(),
              QStringLiteral("Экскурсия появится при открытии следующего исследования."));
}

TEST_F(SettingsWindowTest, FileOpeningRowsShowTheOpenerAndRunOneRegistrationAtATime)
{
    handlers = {{DefaultFileKind::dicom, DefaultHandlerState{true, "Quor"}},
                {DefaultFileKind::rar, DefaultHandlerState{false, "Ark"}},
                {DefaultFileKind::zip, DefaultHandlerState{false, std::nullopt}}};
    SettingsWindow window(defaults, services());
    // The fake answers at once, so a row that is still blank here shows that building the window
    // asks for no states. The first read comes with show().
    EXPECT_EQ(window.fileHandlerStatus(DefaultFileKind::dicom)->text(), QStringLiteral(" ")); // not read yet
    window.show();
    EXPECT_EQ(reads, 1);
    const auto status = [&](DefaultFileKind kind) { return window.fileHandlerStatus(kind)->text(); };
    EXPECT_EQ(status(DefaultFileKind::dicom), QStringLiteral("Открываются в Quor"));
    EXPECT_EQ(status(DefaultFileKind::rar), QStringLiteral("Сейчас: Ark"));
    EXPECT_EQ(status(DefaultFileKind::zip), QStringLiteral("Программа не назначена"));
    // isHidden() looks at the widget's own flag, whereas isVisible() also depends on its parents,
    // such as a tab page that is not in front.
    EXPECT_FALSE(window.fileHandlerCheckmark(DefaultFileKind::dicom)->isHidden());
    EXPECT_TRUE(window.fileHandlerButton(DefaultFileKind::dicom)->isHidden());
    EXPECT_FALSE(window.fileHandlerButton(DefaultFileKind::zip)->isHidden());

    // Pending: a spinner on the row, every other button disabled, a second press ignored.
    window.fileHandlerButton(DefaultFileKind::rar)->click();
    EXPECT_EQ(registering, DefaultFileKind::rar);
    EXPECT_FALSE(window.fileHandlerSpinner(DefaultFileKind::rar)->isHidden());
    EXPECT_TRUE(window.fileHandlerButton(DefaultFileKind::rar)->isHidden());
    EXPECT_FALSE(window.fileHandlerButton(DefaultFileKind::zip)->isEnabled());
    // Goes past the disabled button straight to the object behind the rows. If the request got
    // through, `registering` would now be zip.
    window.fileHandlers().assign(DefaultFileKind::zip);
    EXPECT_EQ(registering, DefaultFileKind::rar);

    // A failure that the desktop did not take shows the way by hand, and no spinner stays.
    std::exchange(finishRegistration, {})(std::unexpected(DefaultHandlerError{DefaultHandlerError::Kind::toolFailed, 3, {}}));
    // A finished registration reads the states again even when it failed, so the count goes from 1
    // to 2. The row then shows what the desktop really reports; here rar still belongs to Ark, and
    // so the failure text appears.
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(window.fileHandlerSpinner(DefaultFileKind::rar)->isHidden());
    EXPECT_TRUE(window.fileHandlerButton(DefaultFileKind::zip)->isEnabled());
    EXPECT_FALSE(window.fileHandlerFailureLabel()->isHidden());
    EXPECT_EQ(window.fileHandlerFailureLabel()->text(),
              QStringLiteral("Программа по умолчанию не изменилась. Назначить Quor можно и в файловом менеджере: "
                             "«Свойства» файла → «Открывать в приложении» → Quor → «Изменить все…»."));

    // The next press hides it at once; a failure after which Quor opens the kind anyway shows nothing.
    window.fileHandlerButton(DefaultFileKind::zip)->click();
    EXPECT_TRUE(window.fileHandlerFailureLabel()->isHidden());
    // Has to be set before the completion runs, because the new read happens inside it. The same
    // kind of error then finds Quor as the opener, and the text shown for rar stays away.
    handlers[DefaultFileKind::zip] = DefaultHandlerState{true, "Quor"};
    std::exchange(finishRegistration, {})(std::unexpected(DefaultHandlerError{DefaultHandlerError::Kind::toolMissing, -1, {}}));
    EXPECT_TRUE(window.fileHandlerFailureLabel()->isHidden());
    EXPECT_EQ(status(DefaultFileKind::zip), QStringLiteral("Открываются в Quor"));
    EXPECT_FALSE(window.fileHandlerCheckmark(DefaultFileKind::zip)->isHidden());
}

TEST_F(SettingsWindowTest, AnOvertakenReadOfTheOpenersIsDropped)
{
    // Holds the completions unanswered, in the order of the requests, so that the test can answer
    // them in another order.
    std::vector<std::function<void(FileHandlerSettings::States)>> answers;
    FileHandlerSettings::Services s;
    s.readStates = [&answers](QObject*, std::function<void(FileHandlerSettings::States)> done) {
        answers.push_back(std::move(done));
    };
    FileHandlerSettings settings(s);
    settings.refresh();
    settings.refresh();
    // The second request is answered first with Quor, then the first one with Ark. The late answer
    // belongs to an older read and must not replace the newer state.
    answers[1]({{DefaultFileKind::zip, DefaultHandlerState{true, "Quor"}}});
    answers[0]({{DefaultFileKind::zip, DefaultHandlerState{false, "Ark"}}});
    EXPECT_TRUE(settings.states().at(DefaultFileKind::zip).isQuor);
}

TEST_F(SettingsWindowTest, LibraryTabShowsTheFolderAndClearsOnlyAfterConfirmation)
{
    SettingsWindow window(defaults, services());
    SettingsLibraryTab& tab = *window.libraryTab();
    EXPECT_EQ(tab.pathLabel()->text().toStdString(), (dir / "Documents" / "quorviewer").string());
    EXPECT_TRUE(tab.pathLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    tab.showFolderButton()->click();
    EXPECT_EQ(folderShown, 1);

    // Expects an open confirmation and presses the button with the given title. The loop goes on
    // reading buttons after the click, so the box must still exist then; flushDeletes() removes it
    // only afterwards.
    const auto answer = [&](const QString& title) {
        QMessageBox* confirm = tab.clearConfirmation();
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->text(), QStringLiteral("Удалить все исследования из библиотеки?"));
        EXPECT_EQ(confirm->informativeText(),
                  QStringLiteral("Файлы будут удалены с диска. Открытые вкладки этих исследований закроются."));
        for (QAbstractButton* button : confirm->buttons()) {
            if (button->text() == title)
                button->click();
        }
        flushDeletes();
    };
    // click() returns while the question is still open, so the box must not block in a loop of its
    // own; otherwise the next line would never be reached.
    tab.clearButton()->click();
    answer(QStringLiteral("Отмена"));
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(tab.clearConfirmation(), nullptr);

    tab.clearButton()->click();
    answer(QStringLiteral("Удалить всё"));
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(tab.clearFailureLabel()->isHidden());

    // Set only now, so the clearing above succeeded and left the label hidden. The text must reach
    // the label unchanged.
    clearFailure = "Не все исследования удалось удалить из библиотеки (осталось: 2).";
    tab.clearButton()->click();
    answer(QStringLiteral("Удалить всё"));
    EXPECT_FALSE(tab.clearFailureLabel()->isHidden());
    EXPECT_EQ(tab.clearFailureLabel()->text().toStdString(), *clearFailure);
}

TEST_F(SettingsWindowTest, TheScanViewCacheIsClearedAndTheLineStays)
{
    SettingsServices s = services();
    // This window lives only until the end of the statement, so the returned pointer is compared
    // with null and never followed.
    EXPECT_EQ(SettingsWindow(defaults, s).libraryTab()->clearScanCacheButton(), nullptr); // no cache, no section
    int cacheCleared = 0;
    s.library.clearScanCache = [&cacheCleared] { ++cacheCleared; };
    SettingsWindow window(defaults, s);
    SettingsLibraryTab& tab = *window.libraryTab();
    ASSERT_NE(tab.clearScanCacheButton(), nullptr);
    EXPECT_EQ(tab.clearScanCacheButton()->text(), QStringLiteral("Очистить кэш ScanView"));
    EXPECT_TRUE(tab.scanCacheClearedLabel()->isHidden());
    // Two presses show that the button keeps working after the first clearing and that the second
    // one does not hide the line again.
    tab.clearScanCacheButton()->click();
    tab.clearScanCacheButton()->click();
    EXPECT_EQ(cacheCleared, 2);
    EXPECT_FALSE(tab.scanCacheClearedLabel()->isHidden());
    EXPECT_EQ(tab.scanCacheClearedLabel()->text(), QStringLiteral("Кэш очищен. Исходные сканы и связи с КТ сохранены."));
}

TEST_F(SettingsWindowTest, CtReceptionAsksForThePasswordOnlyToTurnOn)
{
    // `inbox` was built before this digest was stored, so accepting the password below cannot rest
    // on a value read only when the switch was constructed.
    defaults.setValue(QString::fromLatin1(library::InboxSwitch::passwordDigestKey),
                      library::InboxSwitch::passwordDigest(QStringLiteral("ключ-приёма")));
    SettingsWindow window(defaults, services());
    SettingsLibraryTab& tab = *window.libraryTab();
    QCheckBox* toggle = tab.inboxToggle();
    ASSERT_NE(toggle, nullptr);
    // Runs one full round of the prompt: nullopt types a draft and cancels, a value is typed and
    // confirmed. The prompt must not block in click(), since the lambda goes on to fill it in.
    const auto turnOnAndAnswer = [&](const std::optional<QString>& typed) {
        toggle->click();
        InboxPasswordPrompt* prompt = tab.passwordPrompt();
        ASSERT_NE(prompt, nullptr);
        EXPECT_TRUE(prompt->field()->text().isEmpty());
        EXPECT_EQ(prompt->field()->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(toggle->isChecked()); // off while the prompt is open
        // A message left from an earlier wrong entry must be gone once the prompt opens again,
        // which the third round checks.
        EXPECT_TRUE(tab.wrongPasswordLabel()->isHidden());
        if (typed) {
            prompt->field()->setText(*typed);
            prompt->enableButton()->click();
        } else {
            prompt->field()->setText(QStringLiteral("черновик"));
            prompt->cancelButton()->click();
        }
        // Read before flushDeletes(), while the closed prompt still exists. The field must be
        // emptied on both ways out, not merely vanish with the prompt.
        EXPECT_TRUE(prompt->field()->text().isEmpty());
        flushDeletes();
        EXPECT_EQ(tab.passwordPrompt(), nullptr);
    };

    turnOnAndAnswer(std::nullopt);
    EXPECT_FALSE(inbox.isOn());
    EXPECT_TRUE(tab.wrongPasswordLabel()->isHidden());

    // The beginning of the real password, so a partial match must not be enough.
    turnOnAndAnswer(QStringLiteral("ключ"));
    EXPECT_FALSE(inbox.isOn());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(tab.wrongPasswordLabel()->isHidden());
    EXPECT_EQ(tab.wrongPasswordLabel()->text(), QStringLiteral("Неверный пароль."));

    turnOnAndAnswer(QStringLiteral("  ключ-приёма\n")); // blanks around it are trimmed
    EXPECT_TRUE(inbox.isOn());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(tab.wrongPasswordLabel()->isHidden());
    EXPECT_TRUE(library::InboxSwitch(defaults).isOn()); // kept for the next start

    toggle->click(); // off asks nothing
    EXPECT_EQ(tab.passwordPrompt(), nullptr);
    EXPECT_FALSE(inbox.isOn());
    EXPECT_FALSE(library::InboxSwitch(defaults).isOn());

    // Calls the switch directly instead of going through the tab. The box has to follow by itself,
    // as no refresh() is called.
    inbox.enableWithPassword(QStringLiteral("ключ-приёма")); // changed elsewhere
    EXPECT_TRUE(toggle->isChecked());

    // What was typed is kept nowhere.
    defaults.sync();
    QFile stored(QString::fromStdString((dir / "defaults.ini").string()));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray text = stored.readAll();
    // One search covers two entries: this word is the whole wrong password and also the start of
    // the right one. The next line looks for the draft that was cancelled.
    EXPECT_FALSE(text.contains(QStringLiteral("ключ").toUtf8()));
    EXPECT_FALSE(text.contains(QStringLiteral("черновик").toUtf8()));
}

TEST_F(SettingsWindowTest, WithoutAStoredDigestNoPasswordTurnsReceptionOn)
{
    // No digest is set in this test. Its absence has to refuse each of these entries and must not
    // count as a match.
    for (const QString& typed : {QString(), QStringLiteral(" "), QStringLiteral("пароль")})
        EXPECT_FALSE(inbox.enableWithPassword(typed)) << typed.toStdString();
    EXPECT_FALSE(inbox.isOn());
    EXPECT_FALSE(defaults.boolValue(QString::fromLatin1(library::InboxSwitch::enabledKey)));

    // The switch says who sets the password and where, instead of calling the entry wrong.
    SettingsWindow window(defaults, services());
    SettingsLibraryTab& tab = *window.libraryTab();
    tab.inboxToggle()->click();
    InboxPasswordPrompt* prompt = tab.passwordPrompt();
    ASSERT_NE(prompt, nullptr);
    prompt->field()->setText(QStringLiteral("пароль"));
    prompt->enableButton()->click();
    EXPECT_FALSE(inbox.isOn());
    EXPECT_FALSE(tab.wrongPasswordLabel()->isHidden());
    // The same steps with a stored digest give "Неверный пароль."; here the refusal has another
    // cause, and the text names the key that is missing.
    EXPECT_EQ(tab.wrongPasswordLabel()->text(), SettingsLibraryTab::inboxPasswordUnsetText());
    EXPECT_TRUE(tab.wrongPasswordLabel()->text().contains(QLatin1String(library::InboxSwitch::passwordDigestKey)));
}

TEST_F(SettingsWindowTest, AttributionLinesKeepNamesAndTheLicenceUnbroken)
{
    const ThirdPartyNotice notice{QStringLiteral("x"), QStringLiteral("u"),        QStringLiteral("T"),
                                  QStringLiteral("A. B, C. D"), 2025, QUrl(), QStringLiteral("CC BY 4.0"), QUrl()};
    // In "A. B, C. D" the space after each initial becomes a no-break space, while the one after
    // the comma stays an ordinary space, so a line may break between two authors but not inside a
    // name. Both spaces in "CC BY 4.0" are replaced.
    EXPECT_EQ(notice.attributionLine(), QStringLiteral("T — A.\u00A0B, C.\u00A0D (2025). Лицензия CC\u00A0BY\u00A04.0."));
}

} // namespace
} // namespace quor::shell
