#include "ui/package/PackageVisitors.h"

#include "engine/DBG/DBG.h"
#include "ui/widgets/Widget.h"

namespace quarn {

void WidgetVisitor::Visit(Package& package) {
    Visit(static_cast<UserData&>(package));
    if (package.m_pGenericObjectTable) package.m_pGenericObjectTable->Accept(*this);
    for (Area* area : package.m_Areas) area->Accept(*this);
}

void WidgetVisitor::Visit(Area& area) {
    Visit(static_cast<UserData&>(area));
    area.m_Caller.Accept(*this);
    for (Element* element : area.m_Elements) element->Accept(*this);
}

void WidgetVisitor::Visit(Element& element) {
    Visit(static_cast<UserData&>(element));
    if (element.m_pWidget) element.m_pWidget->Accept(*this);
}

void WidgetVisitor::Visit(GenericObjectTable& table) {
    for (GenericObject* object : table.m_Objects) object->Accept(*this);
}

BaseLoadVisitor::BaseLoadVisitor(Package* package, const FileName* baseName, PackageList* packages)
    : m_pPackage(package), m_pPackages(packages) {
    if (FileFactory* files = FileFactory::Get()) {
        m_pBaseName = files->CreateFileName(1);
        if (m_pBaseName && baseName) m_pBaseName->Set(baseName->GetText().c_str());
    }
}

BaseLoadVisitor::~BaseLoadVisitor() { delete m_pBaseName; }

void BaseLoadVisitor::Visit(Package&) {
    m_uiUnresolvedCount = 0;
    m_uiInvalidLinkCount = 0;
}

uint32_t BaseLoadVisitor::OpenRelative(const char* name) {
    FileFactory* files = FileFactory::Get();
    FileName* fileName = files ? files->CreateFileName(1) : nullptr;
    if (!fileName) {
        DBG_fn_vError("quarn: no file factory to name the package \"%s\"\n", name ? name : "");
        return 2;  // cannot open
    }
    fileName->SetRelative(m_pBaseName, name ? name : "");
    const uint32_t result = Open(fileName);
    delete fileName;
    return result;
}

}  // namespace quarn
