/*
 * Copies whole areas for links that ask for it, follows the links inside each copy to copy further
 * areas, and keeps records by which the copies are later destroyed. DuplicateAreaManager takes
 * queued links and runs a DuplicateRecursiveVisitor for each, which decides what to copy and calls
 * a callback to do it. AreaCloningProcess is the callback that builds areas, and
 * AreaCloningCountProcess follows the same walk but only counts. For each area BeginArea comes
 * first, then its elements, then the nested areas, then FinishArea, so a nested copy is recorded
 * before the area that holds it.
 */
#include "ui/package/detail/Duplication.h"

#include <algorithm>
#include <cstdio>

#include "ui/package/detail/Factory.h"
#include "ui/package/detail/PackageVisitors.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

namespace {
// The package that holds a link's area, as link solving set it.
Package* LinkPackage(const AreaLink& link) {
    return link.m_pOwner ? static_cast<Package*>(link.m_pOwner->CastTo(&Package::s_TypeInfo)) : nullptr;
}
}  // namespace

QUARN_DEFINE_SINGLETON(DuplicateAreaManager)

DuplicateAreaManager* DuplicateAreaManager::s_pInstance = nullptr;

// --- The manager ---------------------------------------------------------------------------

DuplicateAreaManager::~DuplicateAreaManager() {
    // Only the lists are freed here. The copies they record are destroyed through ReleaseCopyList.
    for (auto& entry : m_CopiesByPackage) delete entry.second;
    for (auto& entry : m_CopiesByCopy) delete entry.second;
}

// Runs all queued links and files their copies in one list, under the package or, with byCopy,
// under the copy made for the first link. The queue is empty afterwards.
void DuplicateAreaManager::ProcessRequests(Package* owner, bool byCopy) {
    auto* list = new CopyList();
    for (AreaLink* link : m_Requests) {
        if (!link || !LinkPackage(*link) || !link->m_pTarget) continue;  // its tags did not resolve
        AreaCloningProcess process(list);
        DuplicateRecursiveVisitor visitor(&process);
        visitor.SetCloneFocusables((link->m_ucFlags & AreaLink::kCloneFocusables) != 0);
        const LinkList links{link};
        visitor.Run(LinkPackage(*link), link->m_pTarget, &links);
    }
    // FinishArea sets kDuplicated to mark links as done within a run. It is cleared once the whole
    // queue is through, so that the same links can be requested again.
    for (AreaLink* link : m_Requests)
        if (link) link->m_ucFlags = static_cast<uint8_t>(link->m_ucFlags & ~uint32_t{AreaLink::kDuplicated});
    if (!byCopy) {
        Store(m_CopiesByPackage, owner, list);
    } else if (!m_Requests.empty() && m_Requests.front() && m_Requests.front()->m_pTarget && !list->empty()) {
        // BeginArea has already turned the link to its copy, so the key is the new area and not
        // the source. DestroyItemCopy later finds the list by that same pointer.
        Store(m_CopiesByCopy, m_Requests.front()->m_pTarget, list);
    } else {
        // Nothing was copied, so nothing is kept under a key.
        ReleaseCopyList(list);
    }
    m_Requests.clear();
}

// A second run under one key adds its copies to the stored list, so that
// every copy is still released with its key.
void DuplicateAreaManager::Store(std::map<const void*, CopyList*>& map, const void* key, CopyList* list) {
    auto [it, added] = map.emplace(key, list);
    if (added) return;
    // With two records stored and three new ones, the stored list ends up with five. Only the
    // emptied-out container is deleted, as its records live on in the stored list.
    it->second->insert(it->second->end(), list->begin(), list->end());
    delete list;
}

void DuplicateAreaManager::Release(std::map<const void*, CopyList*>& map, const void* key) {
    auto it = map.find(key);
    if (it == map.end()) return;
    CopyList* list = it->second;
    // The entry leaves the map before its copies are destroyed, so a lookup made meanwhile no
    // longer finds the list.
    map.erase(it);
    ReleaseCopyList(list);
}

void DuplicateAreaManager::ReleasePackageCopies(Package* package) { Release(m_CopiesByPackage, package); }

void DuplicateAreaManager::ReleaseAreaCopies(Area* copy) { Release(m_CopiesByCopy, copy); }

void DuplicateAreaManager::ReleaseCopyList(CopyList* list) {
    if (!list) return;
    for (const CopyRecord& record : *list) DestroyCopy(record.m_pOwner, record.m_pCopy);
    delete list;
}

// Takes a copy apart in the reverse of how it was built: shared elements out, area detached from
// its package, area deleted.
void DuplicateAreaManager::DestroyCopy(Package* owner, Area* copy) {
    if (!copy) return;
    std::vector<Element*> shared;
    // Elements without kDuplicatedWithArea came in through ShareElement and still belong to the
    // source area. They are collected first, because RemoveElement may change the list being
    // walked.
    for (Element* element : copy->m_Elements)
        if (!(element->m_ucFlags & Element::kDuplicatedWithArea)) shared.push_back(element);
    for (Element* element : shared) copy->RemoveElement(element);
    if (owner) owner->DetachArea(copy);
    delete copy;
}

const CopyList* DuplicateAreaManager::GetPackageCopies(Package* package) const {
    auto it = m_CopiesByPackage.find(package);
    return it == m_CopiesByPackage.end() ? nullptr : it->second;
}

const CopyList* DuplicateAreaManager::GetAreaCopies(Area* copy) const {
    auto it = m_CopiesByCopy.find(copy);
    return it == m_CopiesByCopy.end() ? nullptr : it->second;
}

// Makes a new link to a private copy of the template's target. The caller gets the link and gives
// it back through DestroyItemCopy; null means the template had no package or no target.
AreaLink* DuplicateAreaManager::CreateItemCopy(const AreaLink& templateLink, const PackageList& packages) {
    if (!LinkPackage(templateLink) || !templateLink.m_pTarget) return nullptr;
    auto* link = new AreaLink();
    link->CopyFrom(templateLink, templateLink.m_pTarget);
    link->m_ucFlags = static_cast<uint8_t>(link->m_ucFlags & ~uint32_t{AreaLink::kDuplicated});
    // ProcessRequests runs everything queued and files it under the first link's target, so this
    // link has to be the only one. Requests queued earlier are dropped.
    ClearRequests();
    AddRequest(link);
    ProcessRequests(LinkPackage(*link), true);
    PostDuplicationLinkSolverVisitor solver(LinkPackage(*link), &packages);
    if (link->m_pTarget) link->m_pTarget->Accept(solver);
    return link;
}

void DuplicateAreaManager::DestroyItemCopy(AreaLink* link) {
    if (!link) return;
    // The target is the key of the stored list, so it must still be the copy set at creation, and
    // it is read before the link is deleted.
    ReleaseAreaCopies(link->m_pTarget);
    delete link;
}

// --- The copy builder ----------------------------------------------------------------------

Area* AreaCloningProcess::BeginArea(Package* owner, Area* source, const LinkList* links) {
    Factory* factory = Factory::Get();
    Area* copy = factory ? factory->CreateArea(source->GetTypeInfo()) : nullptr;
    if (!copy) return nullptr;
    copy->CopyFrom(*source);
    char base[24];
    // An area with Id 42 gets the base name 42_copy. The longest case, ten digits and the suffix,
    // needs 16 bytes with its terminator and fits the buffer.
    std::snprintf(base, sizeof base, "%u_copy", static_cast<unsigned>(static_cast<uint32_t>(source->GetId())));
    if (owner) RenameUnique(*copy, owner, base);
    if (links)
        for (AreaLink* link : *links) link->SetEnds(link->m_pOwner, copy);
    CloningVisitor cloner(copy, source);
    // The area's own executer and user data are cloned here, since the walk that follows only
    // passes on elements.
    cloner.CloneAreaExecuter();
    cloner.CloneAreaUserData();
    // Nested areas begin before the outer one is finished, so frames form a stack whose last entry
    // is the area being filled.
    m_Frames.push_back({owner, copy, source, links ? *links : LinkList()});
    return copy;
}

void AreaCloningProcess::ShareElement(Element* element) {
    if (!m_Frames.empty()) m_Frames.back().m_pCopy->AddElement(element);
}

void AreaCloningProcess::CloneElement(Element* element) {
    if (m_Frames.empty()) return;
    Frame& frame = m_Frames.back();
    CloningVisitor cloner(frame.m_pCopy, frame.m_pSource);
    if (Element* clone = cloner.Clone(*element)) frame.m_pCopy->AddElement(clone);
}

void AreaCloningProcess::FinishArea() {
    if (m_Frames.empty()) return;
    Frame frame = std::move(m_Frames.back());
    m_Frames.pop_back();
    // This needs both areas with all their elements in place, so it waits until the walk is over.
    ElementCloningLinkVisitor neighbours(frame.m_pCopy, frame.m_pSource);
    neighbours.Run();
    ResolveScrollableSliders(*frame.m_pCopy);
    if (frame.m_pOwner) frame.m_pOwner->AttachArea(frame.m_pCopy);
    for (AreaLink* link : frame.m_Links)
        link->m_ucFlags = static_cast<uint8_t>(link->m_ucFlags | AreaLink::kDuplicated);
    // Nested areas finish first, so ReleaseCopyList, which goes front to back, destroys an inner
    // copy before the one that shows it.
    m_pList->push_back({frame.m_pOwner, frame.m_pCopy});
}

// --- The counting process ------------------------------------------------------------------

Area* AreaCloningCountProcess::BeginArea(Package*, Area* source, const LinkList*) {
    // Past the limit no run goes on, so the walk ends quickly too.
    if (m_uiAreas >= kMaxAreaCopies) {
        m_bLimitReached = true;
        return nullptr;
    }
    ++m_uiAreas;
    source->Accept(static_cast<ConstVisitor&>(*m_pCounts));
    CloningCountVisitor counter(m_pCounts);
    source->Accept(counter);
    // Returning the source in place of a copy lets the walk go on unchanged: its second pass then
    // reads the links from the source itself.
    return source;
}

void AreaCloningCountProcess::CloneElement(Element* element) {
    CloningCountVisitor counter(m_pCounts);
    element->Accept(counter);
}

// --- The recursive walk --------------------------------------------------------------------

void DuplicateRecursiveVisitor::Run(Package* owner, Area* source, const LinkList* links) {
    if (!source) return;
    m_Pending.clear();
    Area* area = m_pCallback->BeginArea(owner, source, links);
    // No area was begun, so FinishArea must not be called; it would close the frame of the
    // enclosing area.
    if (!area) return;
    // The copy too: a cloned link that showed the source shows the copy.
    Active().insert(source);
    Active().insert(area);
    m_bInCopy = false;
    // The first pass goes over the source and clones or shares its elements. The second goes over
    // the finished copy to find the links that need areas of their own, so the source's links are
    // not redirected.
    source->Accept(*this);
    m_bInCopy = true;
    area->Accept(*this);
    m_bInCopy = false;
    std::map<Area*, LinkList> pending;
    // Links to the same target share one nested copy. Three links to one area and one link to
    // another give two nested runs.
    pending.swap(m_Pending);
    for (auto& [target, group] : pending)
        RunNested(LinkPackage(*group.front()), target, group, false);
    // RunNested turns back at an active target, so a nested run never removes the entries of an
    // outer one. Once erased, the area may be copied again for another link.
    Active().erase(source);
    Active().erase(area);
    m_pCallback->FinishArea();
}

void DuplicateRecursiveVisitor::RunNested(Package* owner, Area* target, const LinkList& links, bool cloneFocusables) {
    // The active set is shared by all nested visitors, so a target is recognised at any depth. One
    // cycle is counted per link: a group of three links adds three.
    if (Active().count(target)) {
        // Copying the target here would copy it inside its own copy without
        // end; the links keep showing the area and count as unresolved.
        if (DuplicateAreaManager* manager = DuplicateAreaManager::Get())
            for (size_t i = 0; i < links.size(); ++i) manager->AddCycle();
        return;
    }
    DuplicateRecursiveVisitor nested(m_pCallback, &Active());
    nested.SetCloneFocusables(cloneFocusables);
    nested.Run(owner, target, &links);
}

void DuplicateRecursiveVisitor::Visit(Area& area) {
    for (size_t i = 0; i < area.m_Elements.size(); ++i) area.m_Elements[i]->Accept(*this);
}

void DuplicateRecursiveVisitor::Visit(Element& element) {
    // Only flagged elements are cloned, and only their widgets are followed. The second pass
    // relies on the clone carrying the flag too. Shared elements also belong to the source, so
    // their links are left alone.
    if (element.m_ucFlags & Element::kDuplicatedWithArea) {
        if (!m_bInCopy) m_pCallback->CloneElement(&element);
        if (element.m_pWidget) element.m_pWidget->Accept(*this);
    } else if (!m_bInCopy) {
        m_pCallback->ShareElement(&element);
    }
}

void DuplicateRecursiveVisitor::Visit(Focusable& element) {
    // The flag has to be set before the base visit, which reads it to choose between cloning and
    // sharing.
    if (m_bCloneFocusables) element.m_ucFlags = static_cast<uint8_t>(element.m_ucFlags | Element::kDuplicatedWithArea);
    Visit(static_cast<Element&>(element));
}

void DuplicateRecursiveVisitor::Visit(AreaInstance& instance) {
    if (m_bInCopy) instance.m_InstanceLink.Accept(*this);
}

void DuplicateRecursiveVisitor::Visit(EditBox& editBox) {
    if (m_bInCopy) editBox.m_CursorLink.Accept(*this);
}

void DuplicateRecursiveVisitor::Visit(AreaLink& link) {
    if (!link.m_pTarget) return;
    // A link with kDuplicate that is not yet done gets a copy of its own at once, with its own
    // focusable setting. Other links wait in m_Pending, grouped by target, and are run with that
    // setting off.
    if ((link.m_ucFlags & AreaLink::kDuplicate) && !(link.m_ucFlags & AreaLink::kDuplicated)) {
        RunNested(LinkPackage(link), link.m_pTarget, LinkList{&link}, (link.m_ucFlags & AreaLink::kCloneFocusables) != 0);
        return;
    }
    m_Pending[link.m_pTarget].push_back(&link);
}

// --- The counting pass over a package ------------------------------------------------------

void DuplicateAreaVisitor::Visit(Package& package) {
    for (size_t i = 0; i < package.m_Areas.size(); ++i) package.m_Areas[i]->Accept(*this);
}

void DuplicateAreaVisitor::Visit(Area& area) {
    for (Element* element : area.m_Elements) element->Accept(*this);
}

void DuplicateAreaVisitor::Visit(Element& element) {
    if (element.m_pWidget) element.m_pWidget->Accept(*this);
}

void DuplicateAreaVisitor::Visit(ListBox& listBox) {
    listBox.m_HeaderLink.Accept(*this);
    listBox.m_FooterLink.Accept(*this);
    listBox.m_ItemsLink.Accept(*this);
}

void DuplicateAreaVisitor::Visit(EditBox& editBox) {
    editBox.m_EntryFieldLink.Accept(*this);
    editBox.m_CursorLink.Accept(*this);
}

void DuplicateAreaVisitor::Visit(AreaLink& link) {
    if (!(link.m_ucFlags & AreaLink::kDuplicate) || (link.m_ucFlags & AreaLink::kDuplicated)) return;
    if (!LinkPackage(link) || !link.m_pTarget) return;
    // The same recursive visitor serves every link of the pass, so the link's focusable setting is
    // applied for one run and the former one restored.
    const bool saved = m_pRecursive->GetCloneFocusables();
    m_pRecursive->SetCloneFocusables((link.m_ucFlags & AreaLink::kCloneFocusables) != 0);
    const LinkList links{&link};
    m_pRecursive->Run(LinkPackage(link), link.m_pTarget, &links);
    m_pRecursive->SetCloneFocusables(saved);
}

}  // namespace quarn
