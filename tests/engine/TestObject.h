// An engine object for tests: counts the operations the engine and its levels call, and can run a
// piece of code from its Update.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/vyxEngineObject.h"
#include "engine/vyxIntersectInfo.h"

class TestObject : public CEngineObject {
public:
    explicit TestObject(std::vector<std::string>* journal = nullptr, std::string tag = "") :
        m_journal(journal), m_tag(std::move(tag)) {}
    ~TestObject() override { Note("deleted"); }

    bool OnEvict() override {
        ++evicts;
        return true;
    }
    bool OnReset(IDirect3DDevice8*, CEngine*) override {
        ++resets;
        return true;
    }
    bool InitialUpdate(CEngine*, CLevel*) override {
        ++initialUpdates;
        return true;
    }
    bool Update(CEngine* engine) override {
        ++updates;
        if (onUpdate) onUpdate(engine);
        return true;
    }
    int Render(IDirect3DDevice8*, CEngine*) override {
        ++renders;
        return 1;
    }
    void SwitchLevel(CEngine*, bool entering) override { Note(entering ? "enter" : "leave"); }
    bool OnDelete(CEngine*) override {
        Note("OnDelete");
        return true;
    }
    int Command(CEngine*, int status, void* argument) override {
        if (status == COMMAND_ARGS) ++commands;
        return status;
    }
    // A static obstacle: a hit at `hitAt` along the segment when it lies before the segment's end.
    bool IntersectLine(CEngine*, CIntersectInfo& hit, const Vector3D& from, const Vector3D& to) override {
        if (!obstacle || hitAt.z > to.z) return false;
        hit.point = hitAt;
        hit.object = this;
        return true;
    }

    int evicts = 0, resets = 0, initialUpdates = 0, updates = 0, renders = 0, commands = 0;
    std::function<void(CEngine*)> onUpdate;
    bool obstacle = false;
    Vector3D hitAt;

private:
    void Note(const char* what) {
        if (m_journal) m_journal->push_back(m_tag + ":" + what);
    }
    std::vector<std::string>* m_journal;
    std::string m_tag;
};
