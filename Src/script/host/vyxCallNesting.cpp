#include "script/host/vyxCallNesting.h"

namespace {
// Scripts run on the main thread only.
int g_callDepth = 0;
}  // namespace

CCallNesting::CCallNesting() { ++g_callDepth; }

CCallNesting::~CCallNesting() { --g_callDepth; }

int CCallNesting::Depth() { return g_callDepth; }
