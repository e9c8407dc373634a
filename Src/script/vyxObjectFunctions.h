// The object functions' shared pieces: the placement of any engine object and the Object
// dispatcher's command words.
#pragma once

#include <string>
#include <unordered_map>

#include "math/vyxMathFwd.h"

class CEngineObject;
class CPMObject;
class CPMTemplate;
struct lua_State;

namespace vyxLib {

// A transformable object's world matrix, else the matrix of an object answering AsMatrixObject;
// false for any other object. With a parent, reading gives the world matrix while writing sets the
// local one.
bool GetObjectMatrix(CEngineObject* object, Matrix4D& out);
bool SetObjectMatrix(CEngineObject* object, const Matrix4D& matrix);

// The template of the model object the handle argument names; null when the handle gives no model
// object or the object has no template. `object` receives the model object (or null).
CPMTemplate* LuaToTemplate(lua_State* L, int index, CPMObject** object = nullptr);

// Command word to number for the Object dispatcher, filled by InitObjectCommands.
std::unordered_map<std::string, int>& ObjectCommands();
void InitObjectCommands();

}  // namespace vyxLib
