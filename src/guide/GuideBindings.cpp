// SPDX-License-Identifier: LicenseRef-Quor
#include "guide/GuideBindings.h"

namespace quor::guide {

// Supplies the guide's table of controls as constant rows, built once and then handed out by
// reference. Each row carries its section title, so the sections exist only as runs of rows with
// the same title.
const std::vector<GuideBinding>& guideBindings()
{
    // A function-local static is initialised on the first call, and the language makes that safe
    // when threads arrive together. Building it in a lambda lets the vector be const.
    static const std::vector<GuideBinding> bindings = [] {
        // One string per section, shared by its rows, keeps the titles identical; a differing
        // spelling would be a different section value.
        const QString program = QStringLiteral("Программа");
        const QString panes = QStringLiteral("Срезы КТ");
        // Fields are given by position: section, keys, action, gesture. Both texts are plain
        // strings, so swapping them would still compile. Rows without a pointer motion to draw
        // pass std::nullopt.
        return std::vector<GuideBinding>{
            {program, QStringLiteral("Ctrl+O"), QStringLiteral("Открыть КТ…"), std::nullopt},
            {program, QStringLiteral("Ctrl+Shift+O"), QStringLiteral("Недавние снимки"), std::nullopt},
            {program, QStringLiteral("Ctrl+L"), QStringLiteral("Показать или скрыть библиотеку"), std::nullopt},
            {program, QStringLiteral("Ctrl+Z"), QStringLiteral("Отменить"), std::nullopt},
            {program, QStringLiteral("Ctrl+Shift+Z"), QStringLiteral("Повторить"), std::nullopt},
            {program, QStringLiteral("Ctrl+,"), QStringLiteral("Настройки"), std::nullopt},
            {program, QStringLiteral("Ctrl+Q"), QStringLiteral("Выход"), std::nullopt},
            {program, QStringLiteral("Esc, Ctrl+W"), QStringLiteral("Закрыть инструкцию"), std::nullopt},
            {panes, QStringLiteral("Колесо мыши"), QStringLiteral("Листать срезы"), GuideGesture::wheel},
            {panes, QStringLiteral("Alt+↑, Alt+↓"), QStringLiteral("Срез вперёд, назад (под указателем)"), std::nullopt},
            {panes, QStringLiteral("Ctrl + колесо мыши"), QStringLiteral("Масштаб"), GuideGesture::wheel},
            {panes, QStringLiteral("Ctrl + перетаскивание"), QStringLiteral("Сдвинуть изображение"), GuideGesture::drag},
            {panes, QStringLiteral("Правая кнопка + перетаскивание"), QStringLiteral("Яркость и контраст"),
             GuideGesture::rightDrag},
            {panes, QStringLiteral("Alt + перетаскивание"), QStringLiteral("Яркость и контраст"), GuideGesture::drag},
            {panes, QStringLiteral("Пробел"), QStringLiteral("Скрыть или показать перекрестье"), std::nullopt},
            {panes, QStringLiteral("0"), QStringLiteral("Вернуть наклон плоскостей"), std::nullopt},
            {panes, QStringLiteral("Delete"), QStringLiteral("Удалить выбранное"), std::nullopt},
            {panes, QStringLiteral("Esc"), QStringLiteral("Отменить выбор или начатое измерение"), std::nullopt},
        };
    }();
    // The reference stays valid until static objects are destroyed at program exit.
    return bindings;
}

} // namespace quor::guide
