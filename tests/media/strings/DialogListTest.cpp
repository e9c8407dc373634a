#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogueWriter.h"
#include "media/strings/vyxDialogList.h"
#include "media/strings/vyxStringTable.h"
#include "support/TempDir.h"

using vyxWriters::CDialogueWriter;

namespace {

class DialogListTest : public ::testing::Test {
protected:
    bool Load(const CDialogueWriter& writer, const std::string& name = "dialogues.usm") {
        EXPECT_TRUE(writer.Save(dir.Path() + "/" + name));
        return list.Load(name.c_str(), &strings);
    }
    // The line ids of a dialogue, with each line's answers as "next/text/script".
    static std::string Describe(const CDialogTree& dialogue) {
        std::string out = std::to_string(dialogue.GetId()) + ":";
        for (const CDialogReplic& line : dialogue.Lines()) {
            out += " " + std::to_string(line.mID) + "[";
            for (const CDialogAnswer& a : line.answers)
                out += std::to_string(a.mNextReplicID) + "/" + std::to_string(a.mAnswerID) + "/" +
                       std::to_string(a.mResultID) + " ";
            out += "]";
        }
        return out;
    }

    testsupport::TempDir dir;
    CStringTable strings;
    CDialogList list;
};

TEST_F(DialogListTest, ReadsTreesLinesAndAnswers) {
    CDialogueWriter writer;
    writer.AddDialogue("7");
    CDialogueWriter::Line first;
    first.id = 1;
    first.question = 100;
    first.prescript = 101;
    first.x = -5;
    first.y = 6;
    first.w = 70;
    first.h = 80;
    first.selected = 1;
    writer.AddLine(first);
    writer.AddAnswer(2, 110, 111);
    writer.AddAnswer(3, 120);
    writer.AddLine(2, 200);   // no answers folder
    writer.AddLine(3, 300);
    writer.AddAnswer(1, 310, 311);
    writer.AddDialogue("12");
    writer.AddLine(5, 500);
    ASSERT_TRUE(Load(writer));

    EXPECT_EQ(list.GetStringTable(), &strings);
    ASSERT_EQ(list.Dialogues().size(), 2u);
    EXPECT_EQ(Describe(list.Dialogues()[0]), "7: 1[2/110/111 3/120/0 ] 2[] 3[1/310/311 ]");
    EXPECT_EQ(Describe(list.Dialogues()[1]), "12: 5[]");
    const CDialogReplic* line = list.Dialogues()[0].FindReplic(1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->x, -5);
    EXPECT_EQ(line->y, 6);
    EXPECT_EQ(line->w, 70);
    EXPECT_EQ(line->h, 80);
    EXPECT_EQ(line->bSelected, 1);
    EXPECT_EQ(line->mQuestionID, 100);
    EXPECT_EQ(line->mPreQuestionID, 101);
    EXPECT_EQ(list.Dialogues()[0].FindReplic(9), nullptr);
    EXPECT_EQ(list.GetDialogue(2), nullptr);
    EXPECT_EQ(list.GetDialogue(-1), nullptr);
}

// Folders are entered by the names the file holds; what cannot be entered is not read at all (the
// top level's or the dialogue's own records never stand in for a missing folder).
TEST_F(DialogListTest, FoldersAreEnteredByTheirOwnNames) {
    CDialogueWriter writer;
    writer.AddDialogue("");   // lines at the top level: no dialogue's
    writer.AddLine(99, 990);
    writer.AddDialogue("007");
    writer.AddLine(1, 10);
    writer.AddAnswer(2, 20);
    writer.SetAnswersFolder("answers_1");   // spelled in another case
    writer.AddLine(2, 30);
    writer.AddAnswer(9, 90);
    writer.SetAnswersFolder("");   // in the dialogue's own folder, not in ANSWERS_2
    writer.AddDialogue("0");
    writer.AddLine(4, 40);
    writer.AddDialogue("talk");
    writer.AddLine(5, 50);
    ASSERT_TRUE(Load(writer));

    ASSERT_EQ(list.Dialogues().size(), 1u);
    EXPECT_EQ(Describe(list.Dialogues()[0]), "7: 1[2/20/0 ] 2[]");
}

TEST_F(DialogListTest, LoadingAgainAppendsAndAMissingFileChangesNothing) {
    CDialogueWriter first, second;
    first.AddDialogue("3");
    first.AddLine(1, 10);
    second.AddDialogue("4");
    second.AddLine(7, 70);
    second.AddDialogue("3");
    second.AddLine(2, 20);
    ASSERT_TRUE(Load(first, "a.usm"));
    ASSERT_TRUE(Load(second, "b.usm"));
    EXPECT_FALSE(list.Load("missing.usm", &strings));

    // Dialogue 3 from the first file receives the second file's lines after its own; the second
    // file's dialogues are appended in its order.
    ASSERT_EQ(list.Dialogues().size(), 3u);
    EXPECT_EQ(Describe(list.Dialogues()[0]), "3: 1[] 2[]");
    EXPECT_EQ(Describe(list.Dialogues()[1]), "4: 7[]");
    EXPECT_EQ(Describe(list.Dialogues()[2]), "3: 2[]");
}

TEST(DialogListFolders, NumbersAsAtoiReadsThem) {
    EXPECT_EQ(CDialogList::FolderNumber("12"), 12);
    EXPECT_EQ(CDialogList::FolderNumber("007"), 7);
    EXPECT_EQ(CDialogList::FolderNumber("5abc"), 5);
    EXPECT_EQ(CDialogList::FolderNumber("abc"), 0);
    EXPECT_EQ(CDialogList::FolderNumber("-3"), 0);
    EXPECT_EQ(CDialogList::FolderNumber("99999999999"), 2147483647);
}

}  // namespace
