// Chat: loads the strings and dialogue files, and answers the scripts' questions about a dialogue
// line (its text, its answers) and runs the scripts a line and an answer carry.
#include <string>

#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "media/strings/vyxDialogList.h"
#include "media/strings/vyxStringTable.h"
#include "script/host/vyxScriptArgs.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

void PushText(lua_State* L, const char* text) {
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
}

// The text of that id as a Lua chunk (source only: it is data); a missing text runs nothing. The
// text is copied first: the chunk may load other files, which moves the table's texts.
void RunText(CEngine& engine, const char* text) {
    if (!text) return;
    const std::string chunk(text);
    engine.GetScriptHost()->RunBuffer(&engine, chunk.data(), chunk.size(), nullptr, CLua4Compat::EChunkForm::Source);
}

}  // namespace

int VYX_Chat(lua_State* L) {
    const std::string command = ToLower(luaL_checkstring(L, 1));
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    CStringTable& strings = *engine->GetStringTable();
    CDialogList& dialogues = *engine->GetDialogList();
    if (command == "load") {
        strings.LoadStrings(luaL_optstring(L, 2, ""));
        strings.SelectLanguage(CStringTable::kEnglish);
        dialogues.Load(luaL_optstring(L, 3, ""), &strings);
        return 0;
    }
    const CDialogTree* dialogue = dialogues.GetDialogue(ScriptOptInt(L, 2, 0));
    if (!dialogue) return 0;
    const int lineId = ScriptOptInt(L, 3, 0);
    const CDialogReplic* line = lineId == -1 && !dialogue->Lines().empty() ? &dialogue->Lines().front()
                                                                            : dialogue->FindReplic(lineId);
    if (!line) return 0;
    const int answerIndex = ScriptOptInt(L, 4, 0);
    const CDialogAnswer* answer = answerIndex >= 0 && static_cast<size_t>(answerIndex) < line->answers.size()
                                      ? &line->answers[static_cast<size_t>(answerIndex)]
                                      : nullptr;
    if (command == "prescript") {
        RunText(*engine, strings.GetString(line->mPreQuestionID));
        return 0;
    }
    if (command == "question") {
        PushText(L, strings.GetString(line->mQuestionID));
        return 1;
    }
    if (command == "answerscount") {
        lua_pushnumber(L, static_cast<double>(line->answers.size()));
        return 1;
    }
    if (command == "answer") {
        if (!answer) return 0;
        PushText(L, strings.GetString(answer->mAnswerID));
        lua_pushnumber(L, answer->mNextReplicID);
        return 2;
    }
    if (command == "answerscript") {
        if (answer) RunText(*engine, strings.GetString(answer->mResultID));
        return 0;
    }
    if (command == "topic") {
        PushText(L, strings.GetString(dialogue->GetId()));
        return 1;
    }
    return 0;
}

const std::vector<ScriptFunction>& DialogueScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"Chat", VYX_Chat},
    };
    return functions;
}

}  // namespace vyxLib
