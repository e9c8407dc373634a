// Shared ownership for what many holders keep: textures and materials. A counted object starts
// with no references and deletes itself when its last CRef lets it go, so a registry that drops
// its entry never leaves a holder with a freed object. A counted object is made with new and kept
// only through CRefs (no unique_ptr, no object on the stack) once anything else may hold it.
#pragma once

#include <utility>

class CRefCounted {
public:
    CRefCounted() = default;
    // A copy is another object: it starts without references of its own.
    CRefCounted(const CRefCounted&) {}
    CRefCounted& operator=(const CRefCounted&) { return *this; }

    void AddRef() const { ++m_references; }
    void Release() const {
        if (--m_references == 0) delete this;
    }
    int GetReferenceCount() const { return m_references; }

protected:
    virtual ~CRefCounted() = default;

private:
    mutable int m_references = 0;
};

// A counted pointer. It converts to and from the plain pointer, so a holder is declared as a CRef
// and used like the pointer it replaces.
template <class T>
class CRef {
public:
    CRef() = default;
    CRef(T* object) : m_object(object) {   // NOLINT: taking a plain pointer is the point
        if (m_object) m_object->AddRef();
    }
    CRef(const CRef& other) : CRef(other.m_object) {}
    CRef(CRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ~CRef() {
        if (m_object) m_object->Release();
    }
    CRef& operator=(CRef other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    operator T*() const { return m_object; }   // NOLINT

private:
    T* m_object = nullptr;
};
