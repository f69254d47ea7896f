// SPDX-License-Identifier: LicenseRef-Quor
// The X-ray workspace over a scratch library: cards, unfiled images, selection,
// comparison, deletion, stores that fail, the session folder and late results.
#include "xraymode/XRayWorkspace.h"

#include "XRayTestSupport.h"
#include "support/TempDir.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

namespace quor::xraymode {
namespace {

using test::pngImage;
using test::waitUntil;

// Drives a workspace over a real library in a temporary folder and checks what it shows and what
// reaches the disk. Opening and storing report through callbacks, so the helpers wait for the
// callback and return its result, which lets tests read as plain sequences. That result is an
// optional failure text, so EXPECT_FALSE on it means success. Tests of persistence look at the
// same folders through a second workspace or the library, and tests of overlapping operations call
// the workspace directly, because the helpers would wait the first operation out.
class XRayWorkspaceTest : public ::testing::Test {
protected:
    XRayWorkspaceTest() : library(dir / "Library"), workspace(library) {}

    /// Adds unfiled images titled as given, in order.
    std::vector<core::Uuid> addUnfiled(const std::vector<std::string>& titles)
    {
        std::vector<core::Uuid> ids;
        for (const std::string& title : titles) {
            XRayImage image = pngImage(dir / "scratch", title);
            // The id is copied before the image is moved into the workspace; afterwards the local
            // image can no longer be relied on.
            ids.push_back(image.id);
            workspace.addImage(std::move(image));
        }
        return ids;
    }
    // Opens a card, or closes the open one when given nullopt, and blocks until the workspace has
    // answered. With reload false, opening the card that is already open leaves things as they
    // are.
    std::optional<std::string> open(const std::optional<xray::XRayPatient>& patient, bool reload = false)
    {
        bool finished = false;
        std::optional<std::string> failure;
        workspace.openPatient(patient, reload, [&](std::optional<std::string> f) {
            // The failure is stored before the flag is raised, so the text is in place once the
            // wait sees the flag.
            failure = std::move(f);
            finished = true;
        });
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        return failure;
    }
    // Stores through the workspace and waits for the answer. With no card open the image joins the
    // unfiled ones, which the session folder test relies on.
    std::optional<std::string> store(XRayImage image)
    {
        bool finished = false;
        std::optional<std::string> failure;
        workspace.storeInActivePatient(std::move(image), [&](std::optional<std::string> f) {
            failure = std::move(f);
            finished = true;
        });
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        return failure;
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> list;
        for (const XRayImage& image : workspace.images())
            list.push_back(image.title);
        return list;
    }
    // The word "none" stands for no selection, so a missing image shows up as a failed comparison
    // and not as a null dereference.
    std::string selectedTitle() const
    {
        const XRayImage* image = workspace.selectedImage();
        return image ? image->title : std::string("none");
    }

    // Members are constructed in this order and destroyed in reverse: the folder must exist before
    // the library is built on it, and the workspace, built on the library, must go first.
    quor::test::TempDir dir;
    xray::XRayLibrary library;
    XRayWorkspace workspace;
};

// Deleting the selected image selects the next one, or the previous one when it was last. The
// comparison ends when either of its two images is deleted, and the grid needs at least four
// images.
TEST_F(XRayWorkspaceTest, DeletingMovesTheSelectionToTheSuccessorAndKeepsGridAndComparisonConsistent)
{
    struct Case {
        std::string selected;
        // An empty title means that the case runs without a comparison.
        std::string compared;
        std::string deleted;
        std::string selectedAfter;
        bool comparedAfter;
    };
    // Over A B C D E: deleting the selected C selects D, and deleting the selected E falls back to
    // D. Deleting the compared C leaves B selected with nothing compared. Deleting the selected C
    // while D is compared makes D the selection, so it cannot stay the compared image too.
    // Deleting A touches neither B nor E.
    for (const Case& c : {Case{"C", "", "C", "D", false}, Case{"E", "", "E", "D", false},
                          Case{"B", "C", "C", "B", false}, Case{"C", "D", "C", "D", false},
                          Case{"B", "E", "A", "B", true}}) {
        // Names the case in failure output, since the five cases share the same assertions.
        SCOPED_TRACE(c.selected + " " + c.compared + " " + c.deleted);
        // A workspace per case starts without images, so the counts of four and three below hold
        // for each case.
        XRayWorkspace fresh(library);
        std::map<std::string, core::Uuid> ids;
        for (const std::string title : {"A", "B", "C", "D", "E"}) {
            XRayImage image = pngImage(dir / "scratch", title);
            ids[title] = image.id;
            fresh.addImage(std::move(image));
        }
        fresh.selectImage(ids[c.selected]);
        if (!c.compared.empty())
            fresh.setCompareID(ids[c.compared]);
        fresh.setShowGrid(true);
        EXPECT_FALSE(fresh.deleteImage(ids[c.deleted]));
        ASSERT_TRUE(fresh.selectedImage());
        EXPECT_EQ(fresh.selectedImage()->title, c.selectedAfter);
        EXPECT_EQ(fresh.compareID().has_value(), c.comparedAfter);
        EXPECT_TRUE(fresh.showGrid()); // four remain
        // The front image is A in the first four cases; in the last one A is already gone, so this
        // deletes the selected B.
        fresh.deleteImage(fresh.images().front().id);
        EXPECT_FALSE(fresh.showGrid()); // three remain
    }
    // Deleting the last remaining image has no successor to select, so the selection must become
    // empty.
    const auto only = addUnfiled({"only"});
    EXPECT_FALSE(workspace.deleteImage(only.front()));
    EXPECT_FALSE(workspace.selectedID());
    EXPECT_FALSE(workspace.deleteImage(core::Uuid::random())); // an unknown id changes nothing
}

TEST_F(XRayWorkspaceTest, ComparisonCandidatesAndSwappingTheComparedImage)
{
    const auto ids = addUnfiled({"A", "B", "C", "D", "E"});
    workspace.selectImage(ids[1]);
    workspace.setCompareID(ids[2]);
    std::vector<std::string> candidates;
    for (const XRayImage* image : workspace.comparisonCandidates())
        candidates.push_back(image->title);
    // With B selected and C compared, the compared image comes first, followed by E and then D.
    // The selected B is not offered.
    EXPECT_EQ(candidates, (std::vector<std::string>{"C", "E", "D"}));
    workspace.selectImage(ids[2]); // selecting the compared image swaps the two
    EXPECT_EQ(selectedTitle(), "C");
    EXPECT_EQ(workspace.compareID(), ids[1]);
    // C is the selected image by now, so asking to compare it with itself must yield no compared
    // image.
    workspace.setCompareID(ids[2]);
    EXPECT_EQ(workspace.compareImage(), nullptr); // never the selected image
    // An id that belongs to no image leaves the selection alone.
    workspace.selectImage(core::Uuid::random());
    EXPECT_EQ(selectedTitle(), "C");
}

// Opening succeeds even if some images cannot be read: these are left out and counted in
// libraryError. The unfiled images, their adjustments and their selection must survive the time a
// card is open.
TEST_F(XRayWorkspaceTest, OpeningACardShowsItsReadableImagesAndClosingBringsTheUnfiledOnesBack)
{
    const auto card = test::storeCard(library, "Иванов Пётр", {"1", "2", "3", "4", "5"}, dir / "scratch");
    // Two images become unreadable: a record gone and a damaged source.
    const auto folders = xray::XRayLibrary::uuidFolders(library.imagesFolder(card.id));
    ASSERT_TRUE(folders);
    ASSERT_EQ(folders->size(), 5u);
    // The first folder loses its record and the second keeps its record but has a source that does
    // not decode, so two of five images fail in different ways and three remain.
    std::filesystem::remove((*folders)[0] / "image.json");
    // The temporary stream is closed at the end of this statement, so the damaged bytes are in the
    // file before the card is opened.
    std::ofstream((*folders)[1] / "source.png", std::ios::trunc) << "not a picture";

    const auto unfiled = addUnfiled({"u1", "u2"});
    xray::XRayAdjustments turned;
    turned.quarterTurns = 1;
    // The turn is set without saveImageEdits, so finding it again after the card closes shows that
    // the workspace itself held on to it.
    workspace.setImageAdjustments(turned, unfiled[0]);
    // Selects the first of the two on purpose: the check after closing then tells a restored
    // selection from one that falls on the last image.
    workspace.selectImage(unfiled[0]);

    EXPECT_FALSE(open(card));
    EXPECT_EQ(workspace.images().size(), 3u);
    // An opened card starts with its last readable image selected.
    EXPECT_EQ(workspace.selectedID(), workspace.images().back().id);
    EXPECT_EQ(workspace.libraryError(), "Не удалось открыть снимков в карточке: 2.");
    EXPECT_EQ(workspace.records().size(), 3u);

    EXPECT_FALSE(open(card)); // already open: nothing changes
    EXPECT_EQ(workspace.libraryError(), "Не удалось открыть снимков в карточке: 2.");

    EXPECT_FALSE(open(std::nullopt));
    EXPECT_EQ(titles(), (std::vector<std::string>{"u1", "u2"}));
    EXPECT_EQ(selectedTitle(), "u1");
    EXPECT_EQ(workspace.imageAdjustments(unfiled[0]).quarterTurns, 1);
    // The message and the records belong to the card and must go when it closes.
    EXPECT_FALSE(workspace.libraryError());
    EXPECT_TRUE(workspace.records().empty());

    xray::XRayPatient missing;
    missing.id = core::Uuid::random();
    // Here EXPECT_TRUE means that a failure text came back.
    EXPECT_TRUE(open(missing)); // no such card: the failure reaches the caller, nothing changes
    EXPECT_EQ(titles(), (std::vector<std::string>{"u1", "u2"}));
}

// Setting notes changes the workspace, and saveImageEdits brings them to the card's record. The
// check loads the images through the library, so it does not depend on what the workspace
// remembers.
TEST_F(XRayWorkspaceTest, StoresGoIntoTheOpenCardAndEditsAreWrittenToItsRecord)
{
    const auto card = test::storeCard(library, "Петров", {}, dir / "scratch");
    EXPECT_FALSE(open(card));
    XRayImage image = pngImage(dir / "scratch", "new");
    const core::Uuid id = image.id;
    EXPECT_FALSE(store(std::move(image)));
    EXPECT_EQ(selectedTitle(), "new");
    // A stored image keeps the id it was created with, and that id is the key of its record.
    ASSERT_TRUE(workspace.records().contains(id));

    xray::XRayImageNotes notes{{16, 17}, "кариес"};
    workspace.setImageNotes(id, notes);
    workspace.saveImageEdits(id);
    const auto stored = library.loadImages(card.id);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->images.size(), 1u);
    EXPECT_EQ(stored->images.front().entry.notes, notes);
    EXPECT_EQ(stored->images.front().entry.source, xray::XRayLibraryEntry::Source::png);
}

// What a user does to a filed image (marks, calibration, picture settings, teeth and
// comment) is there when a later run lists the library and opens the card, and so are
// edits made after that reopening.
TEST_F(XRayWorkspaceTest, EditsOfAFiledImageComeBackInANewWorkspaceAndSoDoLaterEdits)
{
    // The name holds an apostrophe, a slash, quotation marks and non-ASCII letters, which would
    // cause trouble if it were used as a path or written unescaped; it must come back unchanged.
    const auto card = test::storeCard(library, "Д'Артаньян-Ёлкин / Пётр «№1»", {}, dir / "scratch");
    EXPECT_FALSE(open(card));
    XRayImage image = pngImage(dir / "scratch", "снимок 36");
    const core::Uuid id = image.id;
    ASSERT_FALSE(store(std::move(image)));

    xray::XRayMarkup markup;
    // The order of the marks matters below: the ellipse is at index 1 and the caption is last.
    markup.marks.push_back({xray::XRayRuler{{0.1, 0.2}, {0.6, 0.25}}});
    markup.marks.push_back({xray::XRayEllipse{{0.3, 0.3}, {0.5, 0.45}}});
    markup.marks.push_back({xray::XRayFreehand{{{0.1, 0.1}, {0.2, 0.15}, {0.25, 0.3}}}});
    markup.marks.push_back({xray::XRayCaption{{0.7, 0.8}, "периапикальный очаг, Ø 3 мм"}});
    markup.calibratedPixelSize = xray::XRayPixelSize{0.021, 0.021};
    xray::XRayAdjustments adjustments;
    adjustments.brightness = 0.15;
    adjustments.contrast = 1.3;
    adjustments.gamma = 0.8;
    adjustments.inverted = true;
    adjustments.quarterTurns = 1;
    adjustments.mirrored = true;
    workspace.setImageMarkup(id, markup);
    workspace.setImageAdjustments(adjustments, id);
    workspace.setImageNotes(id, {{36, 37}, "кариес 36; «контроль»"});
    workspace.saveImageEdits(id);
    // A copy, not a reference, so the later comparison uses the values as they were at this point.
    const xray::XRayLibraryEntry edited = workspace.records().at(id);

    // The next run: a new library and workspace over the same folder.
    const auto reopenCard = [&card](XRayWorkspace& again) {
        bool listed = false;
        again.loadLibrary([&] { listed = true; });
        ASSERT_TRUE(waitUntil([&] { return listed; }));
        const auto found = std::ranges::find(again.patients(), card.id, &xray::XRayPatient::id);
        ASSERT_NE(found, again.patients().end());
        EXPECT_EQ(found->name, card.name);
        bool opened = false;
        again.openPatient(*found, true, [&](std::optional<std::string> failure) {
            // The text is dereferenced only when the expectation fails, which is when there is a
            // failure to print.
            EXPECT_FALSE(failure) << *failure;
            opened = true;
        });
        ASSERT_TRUE(waitUntil([&] { return opened; }));
    };
    {
        xray::XRayLibrary libraryAgain(dir / "Library");
        XRayWorkspace again(libraryAgain);
        reopenCard(again);
        ASSERT_TRUE(again.records().contains(id));
        EXPECT_EQ(again.records().at(id), edited);
        ASSERT_EQ(again.images().size(), 1u);
        EXPECT_EQ(again.images().front().title, "снимок 36");

        // Edited again after the reopening: a mark removed, the caption rewritten, the turn undone.
        xray::XRayMarkup changed = edited.markup;
        // Removing index 1 of four marks drops the ellipse and leaves ruler, freehand and caption,
        // so back() is still the caption and the third run expects three marks.
        changed.marks.erase(changed.marks.begin() + 1);
        std::get<xray::XRayCaption>(changed.marks.back().shape).text = "санировано";
        xray::XRayAdjustments straight = edited.adjustments;
        straight.quarterTurns = 0;
        again.setImageMarkup(id, changed);
        // The notes are not set again in this round, and mirrored keeps its earlier value; both
        // must survive the second save.
        again.setImageAdjustments(straight, id);
        again.saveImageEdits(id);
    }
    xray::XRayLibrary libraryThird(dir / "Library");
    XRayWorkspace third(libraryThird);
    reopenCard(third);
    ASSERT_TRUE(third.records().contains(id));
    const xray::XRayLibraryEntry& back = third.records().at(id);
    ASSERT_EQ(back.markup.marks.size(), 3u);
    EXPECT_EQ(std::get<xray::XRayCaption>(back.markup.marks.back().shape).text, "санировано");
    EXPECT_EQ(back.adjustments.quarterTurns, 0);
    EXPECT_TRUE(back.adjustments.mirrored);
    EXPECT_EQ(back.notes, edited.notes);
}

// A store that fails must not lose the image: it is kept among the session's unfiled images. While
// the card is open it stays out of images(), and closing the card shows and selects it.
TEST_F(XRayWorkspaceTest, AFailedStoreKeepsTheImageUnfiledAndVisibleWhenNoCardIsOpenAnyMore)
{
    const auto card = test::storeCard(library, "Сидоров", {}, dir / "scratch");
    // The card is opened before its image folder is broken, so that the opening succeeds and the
    // store is what fails.
    EXPECT_FALSE(open(card));
    // "images" becomes a file, so no image can be stored in this card (also when running as root).
    std::filesystem::remove_all(library.imagesFolder(card.id));
    std::ofstream(library.imagesFolder(card.id)) << "x";

    const auto failure = store(pngImage(dir / "scratch", "kept"));
    EXPECT_TRUE(failure);
    EXPECT_TRUE(workspace.images().empty());
    ASSERT_EQ(workspace.sessionImages().size(), 1u);
    EXPECT_FALSE(open(std::nullopt));
    EXPECT_EQ(selectedTitle(), "kept");

    // The card closes while the store is still on its way: the image reaches the strip.
    std::filesystem::remove(library.imagesFolder(card.id));
    EXPECT_FALSE(open(card));
    std::ofstream(library.imagesFolder(card.id)) << "x";
    bool finished = false;
    std::optional<std::string> late;
    // Called directly because the helper would wait for the result, and the card has to close
    // before that result is handled.
    workspace.storeInActivePatient(pngImage(dir / "scratch", "late"), [&](std::optional<std::string> f) {
        late = std::move(f);
        finished = true;
    });
    // No callback is needed here; the wait below is for the store.
    workspace.openPatient(std::nullopt, false, {});
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(late);
    EXPECT_EQ(selectedTitle(), "late");
    EXPECT_EQ(titles(), (std::vector<std::string>{"kept", "late"}));
}

// Filing also opens the target card and keeps the filed image selected. The card then shows "old"
// and "a", and the unfiled images hold only "b", so the image was moved and not copied.
TEST_F(XRayWorkspaceTest, FilingTheSelectedUnfiledImageMovesItIntoTheCard)
{
    const auto card = test::storeCard(library, "Козлов", {"old"}, dir / "scratch");
    const auto ids = addUnfiled({"a", "b"});
    workspace.selectImage(ids[0]);
    bool finished = false;
    workspace.attachSelectedImage(card, [&](std::optional<std::string> failure) {
        EXPECT_FALSE(failure);
        finished = true;
    });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ASSERT_TRUE(workspace.activePatient());
    EXPECT_EQ(selectedTitle(), "a");
    EXPECT_EQ(workspace.images().size(), 2u);
    EXPECT_FALSE(open(std::nullopt));
    EXPECT_EQ(titles(), (std::vector<std::string>{"b"}));
}

TEST_F(XRayWorkspaceTest, UnfiledImagesOutliveTheWorkspaceInTheSessionFolderUntilFiledOrDeleted)
{
    // The session folder is set before loadLibrary, which is the call that brings its images back,
    // as the second workspace below shows.
    workspace.setSessionFolder(dir / "Session");
    bool listed = false;
    workspace.loadLibrary([&] { listed = true; });
    ASSERT_TRUE(waitUntil([&] { return listed; }));
    EXPECT_FALSE(store(pngImage(dir / "scratch", "one")));
    EXPECT_FALSE(store(pngImage(dir / "scratch", "two")));
    xray::XRayAdjustments inverted;
    inverted.inverted = true;
    // An edit and a deletion both have to reach the folder: of two stored images one comes back,
    // with its inversion.
    workspace.setImageAdjustments(inverted, workspace.images()[0].id);
    workspace.saveImageEdits(workspace.images()[0].id);
    EXPECT_FALSE(workspace.deleteImage(workspace.images()[1].id));

    XRayWorkspace next(library);
    next.setSessionFolder(dir / "Session");
    // No callback is passed, so the wait looks for the restored image itself.
    next.loadLibrary();
    ASSERT_TRUE(waitUntil([&] { return next.images().size() == 1; }));
    EXPECT_EQ(next.images().front().title, "one");
    EXPECT_TRUE(next.imageAdjustments(next.images().front().id).inverted);
    // Compares addresses: the selected image is the element in the list, not a copy of it.
    EXPECT_EQ(next.selectedImage(), &next.images().front());
}

// The first card has six images and the second one, so the first load has more to do and may
// finish later. Both callbacks must run, but only the second card may be shown.
TEST_F(XRayWorkspaceTest, AnOpeningThatASecondOneOvertookIsDropped)
{
    const auto first = test::storeCard(library, "Первый", {"f1", "f2", "f3", "f4", "f5", "f6"}, dir / "scratch");
    const auto second = test::storeCard(library, "Второй", {"s1"}, dir / "scratch");
    int finished = 0;
    workspace.openPatient(first, false, [&](std::optional<std::string>) { ++finished; });
    workspace.openPatient(second, false, [&](std::optional<std::string>) { ++finished; });
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    // The condition never holds, so this just lets time pass in which a late result of the first
    // opening could still arrive and replace the card.
    test::waitUntil([] { return false; }, 100);
    ASSERT_TRUE(workspace.activePatient());
    EXPECT_EQ(workspace.activePatient()->name, "Второй");
    EXPECT_EQ(titles(), (std::vector<std::string>{"s1"}));
}

// A refused card must leave no trace: after one refusal and one success the list holds a single
// card, and a second workspace lists the same one.
TEST_F(XRayWorkspaceTest, SavingCardsAndListingThem)
{
    xray::XRayPatient patient;
    patient.id = core::Uuid::random();
    patient.name = "  ";
    EXPECT_TRUE(workspace.savePatient(patient)); // a blank name is refused
    patient.name = "Иванов Пётр";
    EXPECT_FALSE(workspace.savePatient(patient));
    ASSERT_EQ(workspace.patients().size(), 1u);
    XRayWorkspace other(library);
    bool listed = false;
    other.loadLibrary([&] { listed = true; });
    ASSERT_TRUE(waitUntil([&] { return listed; }));
    ASSERT_EQ(other.patients().size(), 1u);
    EXPECT_EQ(other.patients().front().name, "Иванов Пётр");
}

} // namespace
} // namespace quor::xraymode
