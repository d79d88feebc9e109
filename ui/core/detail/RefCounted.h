#pragma once
// The intrusive reference count of typed values, handlers and fonts, and the
// counted pointer over it. Counts are plain integers: the framework runs on
// one thread at a time.
#include <cstdint>

namespace quarn {

class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) : m_iRefCount(0) {}
    RefCounted& operator=(const RefCounted&) { return *this; }
    virtual ~RefCounted() = default;

    void AddRef() { ++m_iRefCount; }
    // An object whose count is 1 or below is deleted (the count is not lowered
    // first): a new object is owned by the first pointer that acquires it.
    void Release() {
        if (m_iRefCount > 1)
            --m_iRefCount;
        else
            delete this;
    }
    int32_t GetRefCount() const { return m_iRefCount; }

private:
    int32_t m_iRefCount = 0;
};

template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(decltype(nullptr)) {}
    RefPtr(T* object) : m_pObject(object) { Acquire(); }
    RefPtr(const RefPtr& other) : m_pObject(other.m_pObject) { Acquire(); }
    RefPtr(RefPtr&& other) noexcept : m_pObject(other.m_pObject) { other.m_pObject = nullptr; }
    template <class U>
    RefPtr(const RefPtr<U>& other) : m_pObject(other.Get()) {
        Acquire();
    }
    ~RefPtr() { ReleaseObject(); }

    RefPtr& operator=(const RefPtr& other) { return Assign(other.m_pObject); }
    RefPtr& operator=(T* object) { return Assign(object); }
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            ReleaseObject();
            m_pObject = other.m_pObject;
            other.m_pObject = nullptr;
        }
        return *this;
    }

    T* Get() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }
    bool operator==(const RefPtr& other) const { return m_pObject == other.m_pObject; }
    bool operator==(decltype(nullptr)) const { return m_pObject == nullptr; }

private:
    RefPtr& Assign(T* object) {
        if (object == m_pObject) return *this;
        ReleaseObject();
        m_pObject = object;
        Acquire();
        return *this;
    }
    void Acquire() {
        if (m_pObject) static_cast<RefCounted*>(m_pObject)->AddRef();
    }
    void ReleaseObject() {
        if (m_pObject) static_cast<RefCounted*>(m_pObject)->Release();
        m_pObject = nullptr;
    }

    T* m_pObject = nullptr;
};

}  // namespace quarn
