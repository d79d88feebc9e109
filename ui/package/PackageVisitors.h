#pragma once
// Visitors that walk packages: WidgetVisitor goes from a package into its
// areas, elements and widgets (and into the generic objects), forwarding each
// area and element class to its base class's visit; BaseLoadVisitor is the
// base of the package loaders.
#include <cstdint>

#include "ui/core/File.h"
#include "ui/core/Visitor.h"
#include "ui/package/Package.h"

namespace quarn {

class WidgetVisitor : public Visitor {
public:
    using Visitor::Visit;
    // The package's user data, its generic-object table, then its areas.
    void Visit(Package& package) override;
    // The area's user data and action caller, then its elements.
    void Visit(Area& area) override;
    void Visit(Page& page) override { Visit(static_cast<Area&>(page)); }
    void Visit(Button& button) override { Visit(static_cast<Area&>(button)); }
    void Visit(Cursor& cursor) override { Visit(static_cast<Area&>(cursor)); }
    void Visit(CheckBox& checkBox) override { Visit(static_cast<Button&>(checkBox)); }
    // The element's user data, then its widget.
    void Visit(Element& element) override;
    void Visit(Focusable& focusable) override { Visit(static_cast<Element&>(focusable)); }
    void Visit(PageFocusable& focusable) override { Visit(static_cast<Focusable&>(focusable)); }
    void Visit(Checkable& checkable) override { Visit(static_cast<Focusable&>(checkable)); }
    void Visit(Radioable& radioable) override { Visit(static_cast<Checkable&>(radioable)); }
    void Visit(GenericObjectTable& table) override;
};

class BaseLoadVisitor : public Visitor {
public:
    // The base file name is copied into a name of the visitor's own.
    BaseLoadVisitor(Package* package, const FileName* baseName, PackageList* packages);
    BaseLoadVisitor(const BaseLoadVisitor&) = delete;
    BaseLoadVisitor& operator=(const BaseLoadVisitor&) = delete;
    ~BaseLoadVisitor() override;

    using Visitor::Visit;
    // Clears both counts.
    void Visit(Package& package) override;
    // Opens the package file and reads its header: 0 or an error code.
    virtual uint32_t Open(const FileName* name) = 0;
    virtual void Close() = 0;
    // Open of `name` resolved against the base file name.
    uint32_t OpenRelative(const char* name);

    uint32_t m_uiUnresolvedCount = 0;
    uint32_t m_uiInvalidLinkCount = 0;
    Package* m_pPackage;
    PackageList* m_pPackages;
    FileName* m_pBaseName = nullptr;
    uint32_t m_uiResult = 0;
};

}  // namespace quarn
