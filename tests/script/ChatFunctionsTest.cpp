/*
 * Tests the script-facing Chat command against a small strings file and dialogue file that the
 * fixture writes and then loads with Chat. The tests then check the query answers, the running of
 * prescripts and answer scripts, the rule that a command word is required, and failed loads. Every
 * test relies on the load in SetUp having succeeded, because the engine's string table and dialog
 * list hold that data for the queries.
 */
#include <gtest/gtest.h>

#include "DialogueWriter.h"
#include "ScriptFunctionsFixture.h"
#include "StringsWriter.h"
#include "support/LogCapture.h"
#include "media/strings/vyxDialogList.h"
#include "media/strings/vyxStringTable.h"

namespace {

using scripttest::ScriptFunctions;

// Dialogue 4 ("The skipper") with line 1 (two answers), line 2 (a prescript, no answers) and line 3
// (its question has no text); dialogue 9 has no lines.
class ChatFunctions : public ScriptFunctions {
protected:
    // Runs the base setup first, since the writes below use dir and the load goes through Run.
    void SetUp() override {
        ScriptFunctions::SetUp();
        vyxWriters::CStringsWriter strings;
        // Ids 10 to 12 are the question and answer texts. Ids 13 and 21 are script texts that the
        // answer script and the prescript run. French has id 10 only, yet the load is expected to
        // select English.
        strings.Add("ENGLISH", 4, "The skipper");
        strings.Add("ENGLISH", 10, "Where to?");
        strings.Add("ENGLISH", 11, "The reef");
        strings.Add("ENGLISH", 12, "Nowhere");
        strings.Add("ENGLISH", 13, "course = 'reef'");
        strings.Add("ENGLISH", 20, "Aye.");
        strings.Add("ENGLISH", 21, "greeted = (greeted or 0) + 1");
        strings.Add("FRENCH", 10, "Ou?");
        ASSERT_TRUE(strings.Save(dir.Path() + "/strings.usm"));
        vyxWriters::CDialogueWriter dialogues;
        dialogues.AddDialogue("4");
        // The line id comes first, then the string id of its question text.
        dialogues.AddLine(1, 10);
        // The answer id comes first, then its text id, then its script id; 'answer' later returns
        // the text and the id, as 'The reef' 2.
        dialogues.AddAnswer(2, 11, 13);
        dialogues.AddAnswer(3, 12, 77);   // its script has no text
        dialogues.AddLine(2, 20, 21);
        dialogues.AddLine(3, 30);
        dialogues.AddDialogue("9");
        ASSERT_TRUE(dialogues.Save(dir.Path() + "/dialogues.usm"));
        // The command word matches regardless of case, as 'LOAD' here and 'question' or 'Question'
        // below show.
        ASSERT_EQ(Run("Chat('LOAD', 'strings.usm', 'dialogues.usm')"), 0);
    }
};

TEST_F(ChatFunctions, LoadSelectsEnglishAndAnswersAboutLines) {
    EXPECT_EQ(engine->GetStringTable()->GetCurrentLanguage(), CStringTable::kEnglish);
    EXPECT_EQ(engine->GetDialogList()->Dialogues().size(), 2u);
    const struct {
        const char* call;
        const char* results;
    } cases[] = {
        {"Chat('question', 0, 1)", "'Where to?'"},
        {"Chat('Question', 0, -1)", "'Where to?'"},   // -1: the first line
        {"Chat('question', 0, 3)", "nil"},            // no text for its id
        {"Chat('question', 0, 4)", ""},               // no such line
        {"Chat('question', 1, -1)", ""},              // a dialogue without lines
        {"Chat('question', 2, 1)", ""},               // index equal to the count
        {"Chat('question', -1, 1)", ""},
        {"Chat('answerscount', 0, 1)", "2"},
        {"Chat('answerscount', 0, 2)", "0"},
        {"Chat('answer', 0, 1)", "'The reef' 2"},
        {"Chat('answer', 0, 1, 1)", "'Nowhere' 3"},
        {"Chat('answer', 0, 1, 2)", ""},   // index equal to the count
        {"Chat('answer', 0, 1, -1)", ""},
        {"Chat('topic', 0, 1)", "'The skipper'"},
        {"Chat('topic', 0, 9)", ""},   // the line must exist
        {"Chat('speak', 0, 1)", ""},
    };
    // An empty result means the call returned nothing, while nil means it pushed nil. The dialogue
    // index counts from 0 in load order, so 0 is dialogue 4.
    for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.results) << c.call;
}

TEST_F(ChatFunctions, PrescriptsAndAnswerScriptsRunTheirTexts) {
    ASSERT_EQ(Run("Chat('prescript', 0, 2) Chat('prescript', 0, 2) Chat('prescript', 0, 1)"), 0);
    EXPECT_EQ(Number("greeted"), 2.0f);
    ASSERT_EQ(Run("Chat('answerscript', 0, 1, 0)"), 0);
    EXPECT_EQ(Call("course"), "'reef'");
    // Answer 1's script id 77 has no text, and index 5 is past the two answers, so neither call
    // sets course.
    ASSERT_EQ(Run("course = nil Chat('answerscript', 0, 1, 1) Chat('answerscript', 0, 1, 5)"), 0);
    EXPECT_EQ(Call("course"), "nil");
}

// Run returns 1 when the script raises an error.
TEST_F(ChatFunctions, ACommandWordIsRequired) { EXPECT_EQ(Run("Chat()"), 1); }

// Files that load nothing each say why, and change nothing loaded before; names not given read
// nothing and say nothing.
TEST_F(ChatFunctions, AFailedLoadIsLoggedAndKeepsWhatWasLoaded) {
    // Gives the loader a readable file that is not a record file.
    dir.Write("notes.txt", "Not a record file at all, only a few words of text.");
    struct SCase {
        const char* call;
        std::vector<std::string> lines;
    };
    // The strings file is read before the dialogue file, so its message comes first. The third
    // case swaps two valid files of the wrong kinds.
    const SCase cases[] = {
        {"Chat('load', 'missing.usm', 'missing.usm')",
         {"CStringTable: can't read strings file 'missing.usm'", "CDialogList: can't read dialogue file 'missing.usm'"}},
        {"Chat('load', 'notes.txt', 'notes.txt')",
         {"CUSMFile: 'notes.txt' is not a record file", "CStringTable: can't read strings file 'notes.txt'",
          "CUSMFile: 'notes.txt' is not a record file", "CDialogList: can't read dialogue file 'notes.txt'"}},
        {"Chat('load', 'dialogues.usm', 'strings.usm')",
         {"CStringTable: 'dialogues.usm' holds no language folders, no strings loaded",
          "CDialogList: 'strings.usm' holds no dialogue folders, no dialogues loaded"}},
        {"Chat('load')", {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.call);
        // Each case gets its own capture, so only that call's log lines are compared.
        testsupport::LogCapture log;
        EXPECT_EQ(Run(c.call), 0);
        EXPECT_EQ(log.lines, c.lines);
        // The data loaded in SetUp must survive every failed load.
        EXPECT_EQ(engine->GetDialogList()->Dialogues().size(), 2u);
        EXPECT_EQ(Call("Chat('question', 0, 1)"), "'Where to?'");
    }
}

}  // namespace
