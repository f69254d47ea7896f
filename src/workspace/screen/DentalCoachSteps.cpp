// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/screen/DentalCoachSteps.h"

namespace quor::workspace {

// Builds the list of steps for the workspace tour, from moving the crosshair to the extra actions.
// DentalView::layoutOverlays hands it to a CoachmarkOverlay and restores the tour's position from
// a kept step index, so inserting or reordering entries changes which step a given index means.
// The list is made anew on each call and shares no state with the screen.
QList<ui::CoachStep> dentalCoachSteps()
{
    using ui::CoachTarget;
    // Each entry gives the toolbar target, a symbol name, the title and the explanation, in that
    // order. Longer texts are split into adjacent literals that the compiler joins without a
    // separator, so the space at the end of a piece must stay or two words run together.
    return {
        {CoachTarget::pan, QStringLiteral("hand.draw"), QStringLiteral("Перемещение"),
         QStringLiteral("Перетаскивание двигает перекрестие сразу по всем плоскостям, прокрутка листает срезы.")},
        {CoachTarget::distance, QStringLiteral("ruler"), QStringLiteral("Линейка"),
         QStringLiteral("Измерение расстояния между двумя точками. Точки можно перетаскивать, Ctrl+клик — удалить.")},
        {CoachTarget::angle, QStringLiteral("angle"), QStringLiteral("Угол"),
         QStringLiteral("Измерение угла по трём точкам.")},
        {CoachTarget::nerve, QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"),
         QStringLiteral("Канал"),
         QStringLiteral("Отметьте ход нижнечелюстного канала кликами. Двойной клик завершает сторону. "
                        "«Авторазметка канала» строит канал по AI — сверьте его со снимком.")},
        {CoachTarget::implant, QStringLiteral("pill"), QStringLiteral("Имплант"),
         QStringLiteral("Поставьте виртуальную модель импланта кликом, тяните за торцы, чтобы наклонить. Quor "
                        "показывает расстояние до канала и корней, пазухи и края кости — только для демонстрации: "
                        "измерения не определяют безопасность размещения.")},
        {CoachTarget::render, QStringLiteral("slider.horizontal.3"), QStringLiteral("Фильтры"),
         QStringLiteral("Окно и уровень (яркость и контраст), толщина среза, проекция и резкость.")},
        {CoachTarget::fourthPane, QStringLiteral("cube"), QStringLiteral("Четвёртая панель"),
         QStringLiteral("Клик по чипу «3D · Череп» внизу панели переключает 3D ↔ Панорама.")},
        {CoachTarget::report, QStringLiteral("ellipsis.circle"), QStringLiteral("Дополнительно"),
         QStringLiteral("Дыхательные пути (AI), экспорт снимка в PNG, полный отчёт по исследованию или серия срезов "
                        "1 мм по выбранному зубу.")},
    };
}

} // namespace quor::workspace
