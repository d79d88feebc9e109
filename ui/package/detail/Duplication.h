#pragma once
// Area duplication: private copies of an area for the area links that ask
// for one (the duplicate flag read from a package, or a list box making one
// per item). A copy is a new area of the source's class in the same package;
// elements marked duplicated-with-area are cloned into it, the others are
// shared with the source. Area instances inside cloned elements get copies
// of the areas they show too, so duplication reaches down through nested
// instances. The counting process walks the same way and only counts, so
// that the loader can grow its pools once before the copies are made.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "ui/core/Core.h"
#include "ui/package/detail/Cloning.h"
#include "ui/package/detail/Package.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

class DuplicateAreaManager;
QUARN_DECLARE_SINGLETON(DuplicateAreaManager)

struct CopyRecord {
    Package* m_pOwner;
    Area* m_pCopy;
};
using CopyList = std::vector<CopyRecord>;
using LinkList = std::vector<AreaLink*>;

class DuplicateAreaManager : public Singleton<DuplicateAreaManager> {
public:
    DuplicateAreaManager() = default;
    // Frees the requests and the lists; destroys no copy.
    ~DuplicateAreaManager() override;

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }

    void AddRequest(AreaLink* link) { m_Requests.push_back(link); }
    void ClearRequests() { m_Requests.clear(); }
    uint32_t GetRequestCount() const { return static_cast<uint32_t>(m_Requests.size()); }
    // Copies the target of every request that resolved, in order, and
    // registers the copies under the package (by copy false) or under the
    // copy the first request shows (by copy true); a second run under a key
    // adds to the list kept there. Empties the requests.
    void ProcessRequests(Package* owner, bool byCopy);
    // Destroys the copies registered under the key; nothing for a key that
    // is not registered.
    void ReleasePackageCopies(Package* package);
    void ReleaseAreaCopies(Area* copy);
    void ReleaseCopyList(CopyList* list);
    // Takes the shared elements out of the copy, detaches it from the
    // package and deletes it with its cloned elements.
    static void DestroyCopy(Package* owner, Area* copy);

    // On-demand copy for a list-box item: a new link copied from the
    // template link that shows a fresh copy of its target, with the copy's
    // links solved against the packages. None when the template shows no
    // area. DestroyItemCopy releases the copy and deletes the link.
    AreaLink* CreateItemCopy(const AreaLink& templateLink, const PackageList& packages);
    void DestroyItemCopy(AreaLink* link);

    // Copies registered under a key (none when absent).
    const CopyList* GetPackageCopies(Package* package) const;
    const CopyList* GetAreaCopies(Area* copy) const;
    // Links left showing their source because copying them would have
    // copied an area inside its own copy; cleared by TakeCycleCount.
    uint32_t TakeCycleCount() {
        const uint32_t n = m_uiCycles;
        m_uiCycles = 0;
        return n;
    }
    void AddCycle() { ++m_uiCycles; }

    static DuplicateAreaManager* Get() { return s_pInstance; }
    static void SetInstance(DuplicateAreaManager* manager) { s_pInstance = manager; }

private:
    static void Store(std::map<const void*, CopyList*>& map, const void* key, CopyList* list);
    void Release(std::map<const void*, CopyList*>& map, const void* key);

    LinkList m_Requests;
    std::map<const void*, CopyList*> m_CopiesByPackage;
    std::map<const void*, CopyList*> m_CopiesByCopy;
    uint32_t m_uiCycles = 0;
    static DuplicateAreaManager* s_pInstance;
};

class DuplicateAreaProcessCallback {
public:
    virtual ~DuplicateAreaProcessCallback() = default;
    // The area whose elements the copy walk meets: the new copy, or for
    // counting the source itself.
    virtual Area* BeginArea(Package* owner, Area* source, const LinkList* links) = 0;
    virtual void FinishArea() = 0;
    virtual void ShareElement(Element* element) = 0;
    virtual void CloneElement(Element* element) = 0;
};

class AreaCloningProcess : public DuplicateAreaProcessCallback {
public:
    explicit AreaCloningProcess(CopyList* list) : m_pList(list) {}
    Area* BeginArea(Package* owner, Area* source, const LinkList* links) override;
    void FinishArea() override;
    void ShareElement(Element* element) override;
    void CloneElement(Element* element) override;

private:
    struct Frame {
        Package* m_pOwner;
        Area* m_pCopy;
        Area* m_pSource;
        LinkList m_Links;
    };
    std::vector<Frame> m_Frames;
    CopyList* m_pList;
};

class AreaCloningCountProcess : public DuplicateAreaProcessCallback {
public:
    // Nested duplicate links multiply: a few kilobytes of package can ask for
    // more copies than memory holds. The count stops at this many areas, and
    // the loader refuses a package that reaches it.
    static constexpr uint32_t kMaxAreaCopies = 65536;

    explicit AreaCloningCountProcess(InstanceCountVisitor* counts) : m_pCounts(counts) {}
    Area* BeginArea(Package* owner, Area* source, const LinkList* links) override;
    void FinishArea() override {}
    void ShareElement(Element*) override {}
    void CloneElement(Element* element) override;
    uint32_t GetAreaCount() const { return m_uiAreas; }
    bool LimitReached() const { return m_bLimitReached; }

private:
    InstanceCountVisitor* m_pCounts;
    uint32_t m_uiAreas = 0;
    bool m_bLimitReached = false;
};

class DuplicateRecursiveVisitor : public Visitor {
public:
    explicit DuplicateRecursiveVisitor(DuplicateAreaProcessCallback* callback) : m_pCallback(callback) {}

    using Visitor::Visit;
    void Visit(Area& area) override;
    void Visit(Page& area) override { Visit(static_cast<Area&>(area)); }
    void Visit(Button& area) override { Visit(static_cast<Area&>(area)); }
    void Visit(CheckBox& area) override { Visit(static_cast<Area&>(area)); }
    void Visit(Cursor& area) override { Visit(static_cast<Area&>(area)); }
    void Visit(Element& element) override;
    void Visit(Focusable& element) override;
    void Visit(PageFocusable& element) override { Visit(static_cast<Focusable&>(element)); }
    void Visit(Checkable& element) override { Visit(static_cast<Focusable&>(element)); }
    void Visit(Radioable& element) override { Visit(static_cast<Focusable&>(element)); }
    void Visit(AreaInstance& instance) override;
    void Visit(AutonomousAreaInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(ButtonInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(CheckBoxInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(RadioButtonInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(PageInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(EditBox& editBox) override;
    void Visit(AreaLink& link) override;

    void Run(Package* owner, Area* source, const LinkList* links);
    void SetCloneFocusables(bool on) { m_bCloneFocusables = on; }
    bool GetCloneFocusables() const { return m_bCloneFocusables; }

private:
    // A visitor for a nested run that shares the run's set of areas being
    // copied.
    DuplicateRecursiveVisitor(DuplicateAreaProcessCallback* callback, std::set<Area*>* active)
        : m_pCallback(callback), m_pActive(active) {}
    std::set<Area*>& Active() { return m_pActive ? *m_pActive : m_Active; }
    // A run of the target, unless the target is being copied already in
    // this run (a cycle of links): then the links keep showing it.
    void RunNested(Package* owner, Area* target, const LinkList& links, bool cloneFocusables);

    std::map<Area*, LinkList> m_Pending;
    DuplicateAreaProcessCallback* m_pCallback;
    bool m_bInCopy = false;
    bool m_bCloneFocusables = false;
    std::set<Area*> m_Active;
    std::set<Area*>* m_pActive = nullptr;
};

// The counting pass over a loaded package: every request-to-be of the
// package runs through the recursive visitor.
class DuplicateAreaVisitor : public Visitor {
public:
    explicit DuplicateAreaVisitor(DuplicateRecursiveVisitor* recursive) : m_pRecursive(recursive) {}

    using Visitor::Visit;
    void Visit(Package& package) override;
    void Visit(Area& area) override;
    void Visit(Page& area) override { Visit(static_cast<Area&>(area)); }
    void Visit(Button& area) override { Visit(static_cast<Area&>(area)); }
    void Visit(CheckBox& area) override { Visit(static_cast<Area&>(area)); }
    void Visit(Cursor& area) override { Visit(static_cast<Area&>(area)); }
    void Visit(Element& element) override;
    void Visit(Focusable& e) override { Visit(static_cast<Element&>(e)); }
    void Visit(PageFocusable& e) override { Visit(static_cast<Element&>(e)); }
    void Visit(Checkable& e) override { Visit(static_cast<Element&>(e)); }
    void Visit(Radioable& e) override { Visit(static_cast<Element&>(e)); }
    void Visit(AreaInstance& instance) override { instance.m_InstanceLink.Accept(*this); }
    void Visit(AutonomousAreaInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(ButtonInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(CheckBoxInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(RadioButtonInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(PageInstance& i) override { Visit(static_cast<AreaInstance&>(i)); }
    void Visit(ListBox& listBox) override;
    void Visit(EditBox& editBox) override;
    void Visit(AreaLink& link) override;

private:
    DuplicateRecursiveVisitor* m_pRecursive;
};

}  // namespace quarn
