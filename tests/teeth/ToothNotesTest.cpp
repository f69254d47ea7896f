// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ToothNotesDocument.h"

#include "core/JsonStore.h"
#include "planning/PersistenceNotices.h"
#include "support/ConcurrentChild.h"
#include "support/TempDir.h"
#include "teeth/SeriesFindings.h"
#include "teeth/ToothNotesFile.h"

#include <gtest/gtest.h>

namespace quor::teeth {
namespace {

namespace fs = std::filesystem;

// Gives each label a fresh random id, so two labels with the same number and centre still count as
// different teeth. The tests on twins, re-created labels and orphans depend on this.
ToothLabel labelOf(std::int64_t fdi, std::vector<double> centre)
{
    ToothLabel label;
    label.id = core::Uuid::random();
    label.fdi = fdi;
    label.centroidMM = std::move(centre);
    return label;
}

// The view is deliberately uneven: sagittal has a centre but no zoom, and coronal a zoom but no
// centre. A restored view can thus be checked for keeping each map as stored. The one spacing
// serves all three axes of a 512 x 512 x 400 grid.
ToothNoteSlice sliceOn(double spacing)
{
    ToothNoteSlice::View view;
    view.crosshair = {10, 20, 30};
    view.centers = {{"axial", {1, 2, 3}}, {"sagittal", {4, 5, 6}}};
    view.zooms = {{"axial", 2.0}, {"coronal", 1.5}};
    return ToothNoteSlice::capture(view, {512, 512, 400, {spacing, spacing, spacing}});
}

// ---- the file ---------------------------------------------------------------------------

TEST(ToothNotesFile, WritesCompactJsonWithEscapedSlashesAndReadsItBack)
{
    // The two notes cover both ends of the format: one fills every field, the other has no label,
    // no slice, an empty centre and a single blank as text. Each must come back equal.
    ToothNote note{core::Uuid::random(), core::Uuid::random(), 36, {1.5, 2.5, 3.5}, "кариес 1/2 / контроль", sliceOn(0.4)};
    ToothNote orphan{core::Uuid::random(), std::nullopt, 11, {}, " ", std::nullopt};
    const auto bytes = encodeToothNotes({note, orphan});
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("1\\/2 \\/ контроль"), std::string::npos);
    EXPECT_EQ(bytes->find('\n'), std::string::npos);
    EXPECT_NE(bytes->find(note.id.toString()), std::string::npos); // upper-case ids
    // The search starts at the orphan's id because the first note, earlier in the string, does
    // carry a labelID. Finding nothing shows that an absent label leaves out the key instead of
    // writing null.
    EXPECT_EQ(bytes->find("labelID", bytes->find(orphan.id.toString())), std::string::npos);
    const auto back = decodeToothNotes(*bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0], note);
    EXPECT_EQ((*back)[1], orphan);
    EXPECT_TRUE(decodeToothNotes("[]").has_value());
}

// Decoding is all or nothing: one wrong entry gives no result at all, not a shorter list, so a
// caller can't mistake a damaged file for one with fewer notes.
TEST(ToothNotesFile, OneBadFieldMakesTheWholeFileUnreadable)
{
    const std::string id = "\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\"";
    // The smallest complete slice: centers and zooms may be empty but must be present. Two rows
    // below cut pieces out of this text by exact spelling and length (11 and 19 characters), so
    // any edit here must be carried over to them.
    const std::string slice = R"("slice":{"geometry":{"cols":1,"rows":1,"slices":1,"spacingMM":[1,1,1]},"x":[1,0,0],"y":[0,1,0],"z":[0,0,1],"crosshair":[0,0,0],"centers":{},"zooms":{}})";
    struct Case {
        std::string json;
        bool readable;
    };
    // The readable rows fix what is tolerated: null counts as absent for labelID and slice,
    // unknown keys are skipped, and a centre may have any number of components, here none or one.
    // A crosshair, by contrast, needs all three, and the top level must be an array.
    const Case cases[] = {
        {"[{" + id + R"(,"fdi":11,"centroidMM":[],"text":"a"}])", true}, // no labelID, no slice
        {"[{" + id + R"(,"fdi":11,"centroidMM":[1],"text":"a","labelID":null,"slice":null,"extra":5}])", true},
        {"[{" + id + R"(,"fdi":11,"centroidMM":[],"text":"a",)" + slice + "}]", true},
        {"[{" + id + R"(,"fdi":11,"centroidMM":[]}])", false},                     // no text
        {R"([{"id":"not-a-uuid","fdi":11,"centroidMM":[],"text":"a"}])", false},
        {"[{" + id + R"(,"fdi":"11","centroidMM":[],"text":"a"}])", false},
        {"[{" + id + R"(,"fdi":11,"centroidMM":[],"text":"a","labelID":"x"}])", false},
        {"[{" + id + R"(,"fdi":11,"centroidMM":[],"text":"a",)" +
             std::string(slice).replace(slice.find(R"(,"zooms":{})"), 11, "") + "}]",
         false}, // slice without zooms
        {"[{" + id + R"(,"fdi":11,"centroidMM":[],"text":"a",)" +
             std::string(slice).replace(slice.find(R"("crosshair":[0,0,0])"), 19, R"("crosshair":[0,0])") + "}]",
         false},
        {R"({"notes":[]})", false},
        {"[", false},
    };
    for (const Case& each : cases)
        EXPECT_EQ(decodeToothNotes(each.json).has_value(), each.readable) << each.json;
}

TEST(ToothNotesFile, APinnedViewFitsOnlyTheSameGridWithinTheSpacingTolerance)
{
    struct Case {
        double stored;
        double current;
        bool fits;
    };
    // The rows rule out a single fixed or a single relative tolerance. A difference of 0.0003
    // passes at 0.4 while 0.0002 fails at 0.05, and 0.18 % passes at 0.05 while 0.125 % fails at
    // 0.4. A change to the comparison has to satisfy both pairs.
    const Case cases[] = {{0.4, 0.4003, true}, {0.4, 0.4005, false}, {0.05, 0.05009, true}, {0.05, 0.0502, false}};
    for (const Case& each : cases) {
        const ToothNoteSlice slice = sliceOn(each.stored);
        EXPECT_EQ(slice.viewState({512, 512, 400, {each.current, each.current, each.current}}).has_value(), each.fits)
            << each.stored << " vs " << each.current;
    }
    const ToothNoteSlice slice = sliceOn(0.4);
    // Spacing matches here, so one extra slice alone is enough to refuse the view. The next check
    // does the same for a spacing with two components instead of three.
    EXPECT_FALSE(slice.viewState({512, 512, 401, {0.4, 0.4, 0.4}}));
    EXPECT_FALSE(slice.viewState({512, 512, 400, {0.4, 0.4}}));
    ToothNoteSlice withStranger = slice;
    withStranger.centers["oblique"] = {9, 9, 9};
    const auto view = withStranger.viewState(slice.geometry);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->centers.size(), 2u); // no coronal centre stored, the stranger ignored
    EXPECT_FALSE(view->centers.contains("coronal"));
    EXPECT_EQ(view->zooms.at("coronal"), 1.5);
    EXPECT_EQ(view->crosshair, slice.crosshair);
}

// ---- the document -----------------------------------------------------------------------

class ToothNotesDocumentTest : public ::testing::Test {
protected:
    // Passes dir and notices to the store, which works only because both are declared before it:
    // members are built in declaration order, whatever the initializer list says.
    ToothNotesDocumentTest() : store(dir / "findings", notices) {}

    // A failed open is recorded with its error detail but doesn't stop the test, since EXPECT goes
    // on; the caller then gets nullptr.
    std::shared_ptr<ToothNotesDocument> open(const std::string& uid = "1.2.3")
    {
        auto document = ToothNotesDocument::shared(uid, store);
        EXPECT_TRUE(document) << (document ? "" : document.error().detail);
        return document ? *document : nullptr;
    }
    fs::path notesFile(const std::string& uid = "1.2.3") { return ToothNotesDocument::notesURL(*store.fileURL(uid)); }

    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    FindingsStore store;
};

TEST_F(ToothNotesDocumentTest, OpensMissingOrEmptyFilesAndSharesOneLiveDocumentPerSeries)
{
    auto document = open();
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->notes().empty());
    EXPECT_EQ(notesFile().filename(), "1.2.3.notes.json");
    EXPECT_FALSE(fs::exists(notesFile())); // nothing written until a change

    // The temporary pointer returned here dies at the end of the statement, so document stays the
    // only owner. The reset below relies on that to release the shared document.
    EXPECT_EQ(open().get(), document.get());
    const ToothLabel tooth = labelOf(11, {1, 2, 3});
    document->upsert("скол", tooth, std::nullopt);
    ASSERT_TRUE(fs::exists(notesFile()));
    document.reset();
    // Replaces the file that held one note with an empty list. A document still cached from before
    // would show that note, so an empty result proves a fresh read.
    dir.write("findings/1.2.3.notes.json", "[]");
    EXPECT_TRUE(open()->notes().empty()); // released: the file is read anew
}

// The lone entry has a number but no id, centre or text. Opening reports decodeFailed instead of
// handing out an empty document, and the file keeps its exact bytes.
TEST_F(ToothNotesDocumentTest, AnUnreadableFileOpensNoDocumentAndStaysUntouched)
{
    const fs::path file = dir.write("findings/9.9.notes.json", R"([{"fdi":11}])");
    store.fileURL("9.9"); // the folder exists already
    const auto document = ToothNotesDocument::shared("9.9", store);
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().kind, ToothNotesError::Kind::decodeFailed);
    EXPECT_EQ(quor::test::TempDir::read(file), R"([{"fdi":11}])");
}

TEST_F(ToothNotesDocumentTest, DeletingRetiresAHeldDocumentAndNeverRecreatesTheFile)
{
    auto document = open();
    const ToothLabel tooth = labelOf(21, {1, 1, 1});
    document->upsert("пломба", tooth, std::nullopt);
    int changes = 0;
    // Registered after the first upsert, so the count covers the removal alone: one notification,
    // and none from the ignored upsert that follows.
    document->addObserver([&] { ++changes; });
    ASSERT_TRUE(ToothNotesDocument::remove("1.2.3", store));
    EXPECT_FALSE(fs::exists(notesFile()));
    EXPECT_TRUE(document->isRemoved());
    EXPECT_TRUE(document->notes().empty());
    EXPECT_EQ(changes, 1);
    // The holder still has a valid pointer, but a removed document ignores edits and saves.
    // Without that, a late edit would bring the deleted file back.
    document->upsert("снова", tooth, std::nullopt);
    document->save();
    EXPECT_TRUE(document->notes().empty());
    EXPECT_FALSE(fs::exists(notesFile()));
    auto fresh = open();
    // The retired document is still alive here, so a different pointer shows that removal also
    // took it out of the sharing by series.
    EXPECT_NE(fresh.get(), document.get());
    EXPECT_TRUE(fresh->notes().empty());
    EXPECT_TRUE(ToothNotesDocument::remove("1.2.3", store)); // a missing file is no failure
}

TEST_F(ToothNotesDocumentTest, FailedSavesKeepTheNotesAndSayItOnceUntilASaveSucceeds)
{
    std::vector<std::string> posted;
    // Save failures go to the process-wide notices, not to the fixture's own member, so the sink
    // has to be set there.
    planning::PersistenceNotices::shared().setSink([&](const std::string& message) { posted.push_back(message); });
    auto document = open();
    bool diskWorks = false;
    int writes = 0;
    // Stands in for the disk: diskWorks is read at each write, so the test can switch between
    // failure and success. The four upserts go fail, fail, succeed, fail. The first failure posts,
    // the second is silent, the success clears the error, and the last failure posts again: two
    // messages from four writes.
    document->setWriter([&](const fs::path&, const std::string&) {
        ++writes;
        return diskWorks;
    });
    const ToothLabel tooth = labelOf(11, {1, 2, 3});
    document->upsert("a", tooth, std::nullopt);
    document->upsert("ab", tooth, std::nullopt);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_TRUE(document->saveError());
    EXPECT_EQ(document->notes().at(0).text, "ab");
    diskWorks = true;
    document->upsert("abc", tooth, std::nullopt);
    EXPECT_FALSE(document->saveError());
    diskWorks = false;
    document->upsert("abcd", tooth, std::nullopt);
    // The sink refers to the local vector, so it must be gone before the test returns, and the
    // ASSERT below can return early.
    planning::PersistenceNotices::shared().setSink(nullptr);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], ToothNotesDocument::saveFailedMessage);
    EXPECT_EQ(writes, 4);
}

// Two running copies of the program each hold their own document of one notes file.
TEST_F(ToothNotesDocumentTest, TwoRunningCopiesAddingNotesToOneSeriesKeepEveryNote)
{
    constexpr int perCopy = 60;
    // Done before the other copy starts, so both find the folder in place.
    store.fileURL("1.2.3"); // the folder
    // Uses load instead of shared, so each side works on a document of its own and the two meet
    // only in the file.
    const auto addNotes = [this](const char* text) {
        const auto document = ToothNotesDocument::load(notesFile());
        if (!document)
            return;
        // Each label has a new id, so every upsert adds a note and none replaces another. The
        // numbers run from 11 to 70 and serve only to tell the notes apart.
        for (int i = 0; i < perCopy; ++i)
            (*document)->upsert(text, labelOf(11 + i, {double(i), 0, 0}), std::nullopt);
    };
    test::ConcurrentChild other([&] { addNotes("другая копия"); });
    other.release();
    addNotes("эта копия");
    // The other copy must have finished before the file is read again, or its last notes could be
    // missing from the count. The total must be 2 x 60 = 120; a smaller one means that one side
    // wrote over the other's notes.
    ASSERT_TRUE(other.finish());
    const auto reread = ToothNotesDocument::load(notesFile());
    ASSERT_TRUE(reread);
    EXPECT_EQ((*reread)->notes().size(), std::size_t(2 * perCopy));
}

TEST_F(ToothNotesDocumentTest, AWriteMergesIntoWhatAnotherCopyStoredMeanwhile)
{
    store.fileURL("1.2.3");
    const fs::path file = notesFile();
    const auto note = [](std::string text) {
        return ToothNote{core::Uuid::random(), std::nullopt, 11, {1, 2, 3}, std::move(text), std::nullopt};
    };
    const ToothNote kept = note("без изменений"), removed = note("удалить"), edited = note("старый текст");
    // This copy read the file with three notes.
    ASSERT_TRUE(core::JsonStore::writeAtomically(file, *encodeToothNotes({kept, removed, edited})));
    // Records what this copy last saw in the file. The later write compares against it to tell a
    // note deleted here from one added elsewhere.
    ToothNotesFile::remember(file, {kept, removed, edited});
    // Meanwhile the other copy changed one of them and added one.
    ToothNote editedThere = edited;
    editedThere.text = "новый текст";
    const ToothNote addedThere = note("добавлено там");
    // Written past ToothNotesFile, so the remembered state stays at the three old notes, just as
    // when another program changes the file.
    ASSERT_TRUE(core::JsonStore::writeAtomically(file, *encodeToothNotes({kept, removed, editedThere, addedThere})));
    // This copy removes one note and adds another.
    const ToothNote addedHere = note("добавлено здесь");
    // A three-way merge by id. The removed note is in the remembered state but not in this list,
    // so it goes. The edited one is unchanged here, so the stored new text wins. The note added
    // there was never seen here and stays. The one added here is put at the end, after the stored
    // order.
    ASSERT_TRUE(ToothNotesFile::write(file, *encodeToothNotes({kept, edited, addedHere})));
    EXPECT_EQ(*decodeToothNotes(quor::test::TempDir::read(file)),
              (std::vector<ToothNote>{kept, editedThere, addedThere, addedHere}));

    // A file that no longer decodes is never written over.
    dir.write("findings/1.2.3.notes.json", "{");
    EXPECT_FALSE(ToothNotesFile::write(file, *encodeToothNotes({kept})));
    EXPECT_EQ(quor::test::TempDir::read(file), "{");
    // The remembered state is kept per path outside any document, so it is dropped here instead of
    // outliving the test.
    ToothNotesFile::forget(file);
}

TEST_F(ToothNotesDocumentTest, UpsertCreatesReplacesRemovesAndRevivesNotes)
{
    auto document = open();
    int writes = 0;
    // Counts the writes and reports success every time, so the count shows exactly which calls
    // lead to a save.
    document->setWriter([&](const fs::path&, const std::string&) { return ++writes > 0; });
    const ToothLabel tooth = labelOf(36, {1, 2, 3});

    document->upsert("", tooth, std::nullopt); // nothing to clear
    EXPECT_EQ(writes, 0);
    document->upsert(" ", tooth, std::nullopt); // a blank is a text
    ASSERT_EQ(document->notes().size(), 1u);
    document->upsert("e\xCC\x81", tooth, std::nullopt); // decomposed é
    // Texts are compared by canonical equivalence, not byte by byte. The count therefore stays at
    // 2: one write for the blank, one for the decomposed letter.
    document->upsert("\xC3\xA9", tooth, std::nullopt);   // composed é: the same text, no write
    EXPECT_EQ(writes, 2);

    document->setSlice(sliceOn(0.3), document->notes()[0].id);
    // Has to be a copy: the next upsert removes the note from the list, and the copy is what later
    // brings it back.
    const ToothNote before = document->notes()[0];
    document->upsert("", tooth, std::nullopt);
    EXPECT_TRUE(document->notes().empty());
    document->upsert("снова", tooth, before); // back under its id, with its view
    ASSERT_EQ(document->notes().size(), 1u);
    EXPECT_EQ(document->notes()[0].id, before.id);
    EXPECT_EQ(document->notes()[0].slice, before.slice);

    // The tooth moved: the id comes back, the view does not.
    document->upsert("", tooth, std::nullopt);
    ToothLabel moved = tooth;
    // Only the last coordinate differs, 4 instead of 3, and the label keeps its id and number.
    // That is enough to drop the pinned view, which belonged to the old position.
    moved.centroidMM = {1, 2, 4};
    document->upsert("x", moved, before);
    EXPECT_EQ(document->notes()[0].id, before.id);
    EXPECT_FALSE(document->notes()[0].slice);

    // A cleared note whose id another note holds, or of another tooth, is not taken over.
    const ToothLabel other = labelOf(37, {5, 5, 5});
    document->upsert("y", other, document->notes()[0]);
    EXPECT_NE(document->notes()[1].id, before.id);
    document->upsert("", other, std::nullopt);
    // With a fresh id no other note can hold it, so the refusal below can come only from the note
    // belonging to another tooth.
    ToothNote strayID = before;
    strayID.id = core::Uuid::random();
    document->upsert("z", other, strayID); // labelled for another tooth
    EXPECT_NE(document->notes()[1].id, strayID.id);
}

TEST_F(ToothNotesDocumentTest, PinningAlwaysWritesAndAttachingFollowsTheToothsNumberAndCentre)
{
    auto document = open();
    int writes = 0;
    document->setWriter([&](const fs::path&, const std::string&) { return ++writes > 0; });
    const ToothLabel first = labelOf(11, {1, 1, 1});
    document->upsert("a", first, std::nullopt);
    const core::Uuid noteID = document->notes()[0].id;
    // An unknown id changes nothing and isn't written: the count stays at 1, from the upsert.
    document->setSlice(sliceOn(0.3), core::Uuid::random()); // no such note
    EXPECT_EQ(writes, 1);
    document->setSlice(sliceOn(0.3), noteID);
    document->setSlice(sliceOn(0.3), noteID); // unchanged, written again
    EXPECT_EQ(writes, 3);

    // An empty label list means that no tooth is left. The link is cleared but the note stays, so
    // it can be attached again later.
    document->reconcile({}); // every note an orphan, number, centre, text and view kept
    ASSERT_FALSE(document->notes()[0].labelID);
    EXPECT_TRUE(document->notes()[0].slice);
    EXPECT_EQ(document->notes()[0].text, "a");
    const int afterReconcile = writes;
    // The second pass finds nothing to change and must not write.
    document->reconcile({});
    EXPECT_EQ(writes, afterReconcile);

    const ToothLabel sameTooth = labelOf(11, {1, 1, 1});
    // The label has the orphan's number and centre but a new id. Upsert goes by the id, so it adds
    // a second note and leaves the orphan alone.
    document->upsert("b", sameTooth, std::nullopt); // the tooth gets its own note
    document->attach(noteID, sameTooth);              // already has one: nothing
    EXPECT_FALSE(document->notes()[0].labelID);
    // The centre equals the note's, so the differing number alone makes attach drop the view. The
    // note takes over the new number along with the link.
    const ToothLabel otherTooth = labelOf(12, {1, 1, 1});
    document->attach(noteID, otherTooth); // another number: the view goes
    EXPECT_EQ(document->notes()[0].labelID, otherTooth.id);
    EXPECT_EQ(document->notes()[0].fdi, 12);
    EXPECT_FALSE(document->notes()[0].slice);
    const int beforeAttach = writes;
    document->attach(noteID, labelOf(13, {0, 0, 0})); // not an orphan any more
    EXPECT_EQ(writes, beforeAttach);
}

TEST_F(ToothNotesDocumentTest, ReconcileRelinksByIdThenByUnambiguousNumberAndCentre)
{
    auto document = open();
    ToothLabel kept = labelOf(11, {1, 1, 1});
    const ToothLabel old21 = labelOf(21, {2, 2, 2});
    const ToothLabel twinA = labelOf(31, {3, 3, 3});
    const ToothLabel twinB = labelOf(31, {3, 3, 3});
    const ToothLabel old41 = labelOf(41, {4, 4, 4});
    // The notes are created in this order, so the indices 0 to 4 below stand for kept, old21,
    // twinA, twinB and old41.
    for (const ToothLabel* label : std::initializer_list<const ToothLabel*>{&kept, &old21, &twinA, &twinB, &old41})
        document->upsert("note " + std::to_string(label->fdi), *label, std::nullopt);

    kept.fdi = 12; // same id, new number: the note follows
    const ToothLabel new21 = labelOf(21, {2, 2, 2});
    const ToothLabel new31 = labelOf(31, {3, 3, 3});
    const ToothLabel new41a = labelOf(41, {4, 4, 4});
    const ToothLabel new41b = labelOf(41, {4, 4, 4});
    // Ids are matched first, then number and centre, and only where exactly one note meets exactly
    // one label. So 21 is linked again, while two notes for one label (31) and one note for two
    // labels (41) stay orphans instead of being linked by chance.
    document->reconcile({kept, new21, new31, new41a, new41b});
    const auto& notes = document->notes();
    EXPECT_EQ(notes[0].labelID, kept.id);
    EXPECT_EQ(notes[0].fdi, 12);
    EXPECT_EQ(notes[1].labelID, new21.id); // one label, one note
    EXPECT_FALSE(notes[2].labelID);        // two notes with the same number and centre
    EXPECT_FALSE(notes[3].labelID);
    EXPECT_FALSE(notes[4].labelID); // one note matching two labels

    // An orphan whose match is held by id by another note stays an orphan.
    auto second = open("4.5.6");
    const ToothLabel held = labelOf(46, {6, 6, 6});
    // Has the same number and centre as held, so after the reconcile it would match that label.
    // The label is already taken through its id, and a tooth has at most one note.
    const ToothLabel gone = labelOf(46, {6, 6, 6});
    second->upsert("held", held, std::nullopt);
    second->upsert("gone", gone, std::nullopt);
    second->reconcile({held});
    EXPECT_EQ(second->notes()[0].labelID, held.id);
    EXPECT_FALSE(second->notes()[1].labelID);
}

} // namespace
} // namespace quor::teeth
