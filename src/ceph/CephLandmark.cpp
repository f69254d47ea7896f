// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephLandmark.h"

#include <algorithm>

namespace quor::ceph {
namespace {

// Answers lookups on the closed landmark set from one constant table whose row number equals the
// enumerator's value. Code, title and hint are read by turning the landmark into an index; the
// reverse lookup scans the same rows and turns the row number back into a landmark. A row moved
// without moving its enumerator would therefore give one landmark another's texts, and stored
// codes would load as the wrong point. The returned views point at string literals, so they stay
// valid for the whole run and callers may keep them.
struct LandmarkTexts {
    std::string_view code;
    std::string_view title;
    std::string_view hint;
};

// One row per landmark, in declaration order.
constexpr std::array<LandmarkTexts, kCephLandmarkCount> kTexts{{
    {"S", "Sella", "Центр турецкого седла"},
    {"Sp", "Задняя точка седла", "Самая задняя точка контура турецкого седла (Sassouni). Поставьте вручную"},
    {"Cl", "Clinoidale", "Верхушка переднего наклонённого отростка — задний конец надглазничной плоскости (Sassouni). Поставьте вручную"},
    {"N", "Nasion", "Самая передняя точка носолобного шва"},
    {"SOr", "Supraorbitale", "Самая передняя точка верхнего края глазницы (Sassouni). Поставьте вручную"},
    {"RO", "Крыша глазницы", "Самая высокая точка крыши глазницы — передний конец надглазничной плоскости (Sassouni). Поставьте вручную"},
    {"Cr", "Cribriform", "Самая нижняя точка решётчатой пластинки (Sassouni). Поставьте вручную"},
    {"Te", "Temporale", "Пересечение тени решётчатой кости с передней стенкой подвисочной ямки (Sassouni). Поставьте вручную"},
    {"Or", "Orbitale", "Нижний край орбиты, самая нижняя точка"},
    {"Po", "Porion", "Верхний край наружного слухового прохода"},
    {"Ba", "Basion", "Передний край большого затылочного отверстия, нижняя точка ската. Поставьте вручную"},
    {"Pt", "Pt (Ricketts)", "Задне-верхний контур крылонёбной ямки «на 11 часах», у нижнего края круглого отверстия (Ricketts). Поставьте вручную"},
    {"Cd", "Центр мыщелка", "Середина головки мыщелка, обведённой по контуру (угол Beta по Baik). Поставьте вручную"},
    {"DC", "DC — центр шейки мыщелка", "Середина шейки мыщелка на линии Ba–N (Ricketts). Поставьте вручную"},
    {"Ar", "Articulare", "Пересечение задней ветви НЧ и основания черепа"},
    {"Rt", "Касательная к ветви", "Задний край ветви у угла: прямая Ar–Rt касается ветви (Björk)"},
    {"Go", "Gonion (Steiner)", "Угол нижней челюсти на контуре (биссектриса угла) — для Steiner"},
    {"Mt", "Касательная к нижнему краю", "Нижний край тела НЧ у угла: прямая от Me через Mt касается нижнего края (Björk, Tweed)"},
    {"Me", "Menton", "Самая нижняя точка симфиза на наружном контуре кортикальной пластинки, не внутри кости; ниже Gn"},
    {"Gn", "Gnathion", "Самая передне-нижняя точка подбородка"},
    {"Pog", "Pogonion", "Самая передняя точка костного подбородка"},
    {"Pm", "Pm — Protuberance menti", "Точка на переднем контуре симфиза, где вогнутость переходит в выпуклость (Ricketts). Поставьте вручную"},
    {"D", "D — центр симфиза", "Центр симфиза нижней челюсти (угол SND). Поставьте вручную"},
    {"B", "Точка B", "Глубина вогнутости НЧ между Pog и резцом"},
    {"A", "Точка A", "Глубина вогнутости ВЧ под передней носовой остью"},
    {"ANS", "ANS (SNA)", "Передняя носовая ость"},
    {"PNS", "PNS (SNP)", "Задняя носовая ость"},
    {"Co", "Condylion", "Самая верхне-задняя точка мыщелка"},
    {"Xi", "Xi (Ricketts)", "Центр ветви НЧ: пересечение диагоналей прямоугольника по R1–R4, ориентированного по франкфуртской горизонтали (Ricketts). Поставьте вручную"},
    {"Ad", "Аденоиды", "Ближайшая к PtV точка аденоидов на задней стенке носоглотки (Ricketts). Поставьте вручную"},
    {"U1E", "U1 — режущий край", "Режущий край верхнего центрального резца"},
    {"U1V", "U1 — вестибулярная точка", "Самая выступающая вперёд точка коронки верхнего резца (U1-NA в мм)"},
    {"U1A", "U1 — апекс", "Верхушка корня верхнего резца"},
    {"L1E", "L1 — режущий край", "Режущий край нижнего центрального резца"},
    {"L1V", "L1 — вестибулярная точка", "Самая выступающая вперёд точка коронки нижнего резца (L1-NB в мм)"},
    {"L1A", "L1 — апекс", "Верхушка корня нижнего резца"},
    {"U4", "U4 — бугор (для Wits)", "Щёчный бугор верхнего первого премоляра"},
    {"L4", "L4 — бугор (для Wits)", "Щёчный бугор нижнего первого премоляра"},
    {"U6", "U6 — бугор (для Wits)", "Мезиально-щёчный бугор верхнего первого моляра"},
    {"L6", "L6 — бугор (для Wits)", "Мезиально-щёчный бугор нижнего первого моляра"},
    {"U6D", "U6 — дистальная поверхность", "Дистальная поверхность коронки верхнего первого моляра (Ricketts). Поставьте вручную"},
    {"L6D", "L6 — дистальная поверхность", "Дистальная поверхность коронки нижнего первого моляра (Ricketts). Поставьте вручную"},
    {"Ns", "Nasion кожный", "Самая глубокая точка мягких тканей между лбом и носом"},
    {"Prn", "Pronasale", "Кончик носа"},
    {"Sl", "S-line: середина изгиба носа", "Середина S-образного контура носа между кончиком и Sn: через неё и кожный Pog идёт S-line Штейнера. Поставьте вручную"},
    {"Cm", "Колумелла", "Нижний контур носа: прямая Sn–Cm касается колумеллы (носогубный угол)"},
    {"Sn", "Subnasale", "Переход носа в верхнюю губу"},
    {"Ls", "Labrale superius", "Самая выступающая точка верхней губы"},
    {"Li", "Labrale inferius", "Самая выступающая точка нижней губы"},
    {"PogS", "Pogonion кожный", "Самая передняя точка мягких тканей подбородка"},
}};

} // namespace

// The reference is to a function-local static, so it stays valid after the call and repeated calls
// share one array.
const std::array<CephLandmark, kCephLandmarkCount>& allCephLandmarks()
{
    // Built on the first call; the language makes this initialisation run once even when several
    // threads arrive together.
    static const auto all = [] {
        std::array<CephLandmark, kCephLandmarkCount> cases{};
        // Casting the counter is valid because the enumerators have no explicit values and so run
        // without gaps: 0 gives S, 20 gives Pog and 49 gives PogS. An enumerator with its own
        // value would break this loop and the table lookups alike.
        for (std::size_t i = 0; i < kCephLandmarkCount; ++i)
            cases[i] = static_cast<CephLandmark>(i);
        return cases;
    }();
    return all;
}

// The index is not range-checked, so the landmark must be a declared enumerator; text read from a
// file has to come through cephLandmarkFromCode first.
std::string_view cephLandmarkCode(CephLandmark landmark) { return kTexts[cephLandmarkIndex(landmark)].code; }

// Reverse of cephLandmarkCode by a linear scan of the table; with 50 short rows no separate map
// has to be kept in step with it.
std::optional<CephLandmark> cephLandmarkFromCode(std::string_view code)
{
    // Compares whole strings through the projection, so "Pog" does not stop at "PogS" or the other
    // way round.
    const auto found = std::ranges::find(kTexts, code, &LandmarkTexts::code);
    if (found == kTexts.end())
        return std::nullopt;
    // The distance from the table's start is the row number, which is the enumerator's value: "Ns"
    // is found in row 42 and becomes CephLandmark::Ns.
    return static_cast<CephLandmark>(found - kTexts.begin());
}

std::string_view cephLandmarkTitle(CephLandmark landmark) { return kTexts[cephLandmarkIndex(landmark)].title; }

std::string_view cephLandmarkHint(CephLandmark landmark) { return kTexts[cephLandmarkIndex(landmark)].hint; }

// For display only: passing "Pog'" or "N'" back to cephLandmarkFromCode finds nothing, because the
// table holds the plain codes.
std::string_view cephDisplayCode(CephLandmark landmark)
{
    if (landmark == CephLandmark::PogS)
        return "Pog'";
    if (landmark == CephLandmark::Ns)
        return "N'";
    return cephLandmarkCode(landmark);
}

} // namespace quor::ceph
