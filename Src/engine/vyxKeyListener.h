// Receives the key and character events that the console does not keep for itself.
#pragma once

class CKeyListener {
public:
    virtual ~CKeyListener() = default;
    virtual void OnKeyDown(int key, int repeat, int scanCode, bool extended) {}
    virtual void OnKeyUp(int key, int repeat, int scanCode, bool extended) {}
    virtual void OnChar(int character, int repeat) {}
};
