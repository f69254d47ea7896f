// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorBanner.h"
#include "ui/QuorCheckbox.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorLinkButton.h"
#include "ui/QuorTextField.h"
#include "ui/WidthCappedLayout.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include <QtGui/QFontMetrics>
#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

#include <limits>

namespace quor::ui {
namespace {

// Checks input fields, checkboxes, banners, empty states and the width-capped layout through their
// public state, sizes and signals. User actions are imitated by events sent straight to a widget
// or by emitting a child's signal, while setters stand for the calling program. A rule that recurs
// is that a value set by the caller is not echoed back as a signal. Tests that depend on focus or
// real layout show the widget first, and some also let the event queue run.
void clickAt(QWidget& widget, QPointF at)
{
    // The buttons argument holds the state after the event: left on the press, none on the
    // release. sendEvent delivers before it returns, so callers can check the result at once.
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

TEST(FieldChromeTest, BorderAndRing)
{
    // The second argument is the amount of focus: 0 gives the plain stroke without a ring, 1 the
    // accent border with a faint ring.
    EXPECT_EQ(fieldChromeLook(false, 0).border.rgba(), Palette::quorStroke().rgba());
    EXPECT_DOUBLE_EQ(fieldChromeLook(false, 0).ringOpacity, 0);
    EXPECT_EQ(fieldChromeLook(false, 1).border.rgba(), Palette::quorAccent().rgba());
    EXPECT_DOUBLE_EQ(fieldChromeLook(false, 1).ringOpacity, 0.14);
    // Invalid wins, focused or not, and suppresses the ring.
    EXPECT_EQ(fieldChromeLook(true, 1).border, Palette::quorDanger());
    EXPECT_DOUBLE_EQ(fieldChromeLook(true, 1).ringOpacity, 0);
}

TEST(TextFieldTest, HeightsAndBinding)
{
    QuorTextField single(QStringLiteral("Имя"));
    EXPECT_EQ(single.height(), 36);
    // The spy is connected before setText, so an echo of the program's own value would be counted.
    QSignalSpy typed(&single, &QuorTextField::textChanged);
    single.setText(QStringLiteral("от программы")); // from outside: no echo
    EXPECT_EQ(typed.count(), 0);
    EXPECT_EQ(single.text(), QStringLiteral("от программы"));

    QuorTextField::Options options;
    options.multiline = true;
    options.monospaced = true;
    QuorTextField multi(QStringLiteral("Заметка"), options);
    // The expected heights depend on the font, so they are computed from the one the editor really
    // uses.
    const QFont font = multi.editor()->font();
    // An empty field is as tall as one line.
    EXPECT_EQ(multi.height(), QuorTextField::multilineHeight(1, font));
    EXPECT_EQ(QuorTextField::multilineHeight(1, font), 36); // one line is 36 pt tall
    multi.setText(QStringLiteral("1\n2\n3"));
    EXPECT_EQ(multi.height(), QuorTextField::multilineHeight(3, font));
    // Six lines are given, but the height must equal that of four.
    multi.setText(QStringLiteral("1\n2\n3\n4\n5\n6"));
    EXPECT_EQ(multi.height(), QuorTextField::multilineHeight(4, font)); // stops at four
    EXPECT_EQ(font.family(), uiFont(14, QFont::Normal, true).family());
}

TEST(TextFieldTest, AutofocusOnShow)
{
    QWidget window;
    QuorTextField::Options options;
    options.autofocus = true;
    auto* field = new QuorTextField(QStringLiteral("Код"), options, &window);
    // The second field lacks the option and shows that focus comes from autofocus, not from merely
    // being in the window.
    auto* plain = new QuorTextField(QStringLiteral("Другое"), &window);
    plain->move(0, 50);
    window.show();
    window.activateWindow();
    // hasFocus() needs an active window, and activation arrives through events, so the queue is
    // run before the check.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(field->editor()->hasFocus());
    EXPECT_FALSE(plain->editor()->hasFocus());
}

TEST(SearchFieldTest, ClearButtonAndInsets)
{
    QuorSearchField search(QStringLiteral("Поиск"));
    EXPECT_EQ(search.height(), 30);
    EXPECT_FALSE(search.clearButtonShown());
    // The inset is 8 without the clear button and shrinks to 2 once the button takes the space.
    EXPECT_EQ(search.trailingInset(), 8);
    QSignalSpy changes(&search, &QuorSearchField::textChanged);
    search.editor()->setFocus();
    // A key sent to the editor counts as typing, so unlike a setter it must raise textChanged.
    QTest::keyClick(search.editor(), Qt::Key_A);
    EXPECT_TRUE(search.clearButtonShown());
    EXPECT_EQ(search.trailingInset(), 2);
    search.clear();
    EXPECT_TRUE(search.text().isEmpty());
    EXPECT_FALSE(search.clearButtonShown());
    EXPECT_FALSE(search.focused());
    // One change comes from the typed letter and one from clear().
    EXPECT_EQ(changes.count(), 2);
    // Emptied from outside: the button goes too.
    search.setText(QStringLiteral("x"));
    search.setText(QString());
    EXPECT_FALSE(search.clearButtonShown());
}

TEST(CheckboxTest, WholeRowToggles)
{
    QuorCheckbox box(false, QStringLiteral("Показывать оси"));
    box.resize(400, 30);
    QSignalSpy toggles(&box, &QuorCheckbox::toggled);
    clickAt(box, QPointF(390, 15)); // empty space right of the caption
    EXPECT_TRUE(box.isOn());
    clickAt(box, QPointF(5, 15));
    EXPECT_FALSE(box.isOn());
    // Each of the two clicks reports once; setOn below must leave this count at 2.
    EXPECT_EQ(toggles.count(), 2);
    box.setOn(true); // the caller's value: no signal back
    EXPECT_EQ(toggles.count(), 2);
    EXPECT_GE(box.minimumHeight(), 30);
}

TEST(WidthCappedLayoutTest, OfferedWidth)
{
    // An infinite cap stands for no limit.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(cappedWidth(200.0, 320, true), 200.0);
    EXPECT_EQ(cappedWidth(500.0, 320, true), 320.0);
    // Without an offered width the cap itself is taken.
    EXPECT_EQ(cappedWidth(std::nullopt, 320, true), 320.0);
    // With the flag off the cap is used even though only 200 was offered.
    EXPECT_EQ(cappedWidth(200.0, 320, false), 320.0);
    // With neither an offer nor a finite cap there is no width to propose, so the result stays
    // empty rather than infinite.
    EXPECT_EQ(cappedWidth(std::nullopt, inf, true), std::nullopt);
    EXPECT_EQ(cappedWidth(300.0, inf, true), 300.0);

    QWidget empty;
    auto* layout = new WidthCappedLayout(300, true, &empty);
    EXPECT_EQ(layout->sizeHint(), QSize(0, 0));
}

TEST(WidthCappedLayoutTest, TextWrapsAtTheCap)
{
    QWidget host;
    auto* layout = new WidthCappedLayout(200, true, &host);
    // Forty repeated words are far wider than 200 pixels on one line; addWidget later hands the
    // label to the host.
    auto* text = new QLabel(QString(QStringLiteral("слово ")).repeated(40));
    text->setWordWrap(true);
    layout->addWidget(text);
    host.resize(600, 400);
    // The host is never shown, so the layout is run by hand with the host's rectangle.
    layout->setGeometry(QRect(0, 0, 600, 400));
    EXPECT_LE(text->width(), 200);
    // More than three lines of height proves the text wrapped and was not just cut off at the cap.
    EXPECT_GT(text->height(), 3 * text->fontMetrics().height());
    layout->setGeometry(QRect(0, 0, 120, 400)); // a narrower parent narrows it
    EXPECT_LE(text->width(), 120);
    auto* shortText = new QLabel(QStringLiteral("коротко"));
    QWidget other;
    auto* capped = new WidthCappedLayout(320, true, &other);
    capped->addWidget(shortText);
    // The cap of 320 is an upper limit, so a short label is not stretched to it.
    EXPECT_EQ(capped->sizeHint().width(), shortText->sizeHint().width()); // only what it needs
}

TEST(BannerTest, LinkNeedsTitleAndActionAndCloseAsksTheCaller)
{
    QuorBanner::Options options;
    options.icon = QStringLiteral("exclamationmark.triangle");
    options.tint = Palette::quorWarning();
    options.text = QStringLiteral("Срезы идут с неравным шагом.");
    options.closeHelp = QStringLiteral("Скрыть");
    options.actionTitle = QStringLiteral("Подробнее");
    EXPECT_EQ(QuorBanner(options).link(), nullptr); // title without action
    options.actionTitle.clear();
    // An empty lambda still counts as an action, so the missing link here is due to the title
    // alone.
    options.action = [] {};
    EXPECT_EQ(QuorBanner(options).link(), nullptr); // action without title
    options.actionTitle = QStringLiteral("Подробнее");
    int ran = 0;
    options.action = [&] { ++ran; };
    options.maxWidth = 420;
    QuorBanner banner(options);
    ASSERT_NE(banner.link(), nullptr);
    // Emitting the signal tests the connection to the action without depending on where the link
    // is laid out.
    emit banner.link()->clicked();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(banner.maximumWidth(), 420);
    QSignalSpy closes(&banner, &QuorBanner::closeRequested);
    auto* close = banner.findChild<QuorCloseButton*>();
    ASSERT_NE(close, nullptr);
    emit close->clicked();
    EXPECT_EQ(closes.count(), 1);
    // Closing only sends a request; the caller decides whether to hide the banner. isHidden() is
    // also true for a widget never shown, so the explicit show/hide attribute is needed to tell a
    // real hide() apart.
    EXPECT_FALSE(banner.isHidden() && banner.testAttribute(Qt::WA_WState_ExplicitShowHide));
}

TEST(EmptyStateTest, ActionsStackWhenNarrow)
{
    auto* first = new QuorLinkButton(QStringLiteral("Открыть папку с исследованием"));
    auto* second = new QuorLinkButton(QStringLiteral("Импортировать архив снимков"));
    QuorEmptyState state(QStringLiteral("tray"), QStringLiteral("Нет снимков"), QStringLiteral("Перетащите папку."), 17,
                         false, {first, second});
    state.resize(900, 500);
    // A hidden widget gets its resize event only when shown, so it is shown before the width
    // changes are tested.
    state.show();
    EXPECT_FALSE(state.actionsStacked());
    state.resize(300, 500);
    EXPECT_TRUE(state.actionsStacked());
    // Going back to 900 checks that stacking follows the current width and does not stick.
    state.resize(900, 500);
    EXPECT_FALSE(state.actionsStacked());
}

TEST(EmptyStateTest, ASubtitleWrapsOntoItsSecondLineAndNoFurther)
{
    struct Case {
        QString subtitle;
        int lines; ///< shown
    };
    // The last subtitle is too long for two lines and must still be held to two.
    const Case cases[] = {{QStringLiteral("Перетащите папку."), 1},
                          {QStringLiteral("Импортируйте STL, PLY, OBJ, ZIP или exocad HTML"), 2},
                          {QStringLiteral("Импортируйте STL, PLY, OBJ, ZIP, RAR, 7z, папку со сканами или проект "
                                          "exocad вместе со страницей HTML и её файлами"),
                           2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtitle.toStdString());
        QuorEmptyState state(QStringLiteral("view.3d"), QStringLiteral("Сканов нет"), c.subtitle, 14, false, {});
        state.resize(540, 360);
        state.show();
        QCoreApplication::processEvents();
        // The label is found by its text, since the title may be a QLabel too.
        QLabel* subtitle = nullptr;
        for (auto* label : state.findChildren<QLabel*>())
            if (label->text() == c.subtitle)
                subtitle = label;
        ASSERT_NE(subtitle, nullptr);
        const QFontMetrics metrics(subtitle->font());
        // Every line it needs up to two is inside the label, and nothing beyond two.
        EXPECT_GE(subtitle->height(), std::min(subtitle->heightForWidth(subtitle->width()), 2 * metrics.lineSpacing()));
        EXPECT_GE(subtitle->height(), c.lines * metrics.lineSpacing());
        // Height must stay below one more line: for one shown line, at least one and under two
        // line spacings.
        EXPECT_LT(subtitle->height(), (c.lines + 1) * metrics.lineSpacing());
        // The text is held to 280 although the widget is 540 wide.
        EXPECT_LE(subtitle->width(), 280);
    }
}

TEST(FailureNoteTest, ReadsAsItsText)
{
    // The accessible name is what a screen reader announces, so it must carry the whole message.
    QuorFailureNote note(QStringLiteral("Не удалось построить объём."));
    EXPECT_EQ(note.accessibleName(), QStringLiteral("Не удалось построить объём."));
}

} // namespace
} // namespace quor::ui
