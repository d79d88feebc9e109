// qrbpack: UI packages on the command line.
//   qrbpack sample OUT   writes a package that uses every record family
//   qrbpack list FILE    loads FILE through the framework engine (files
//                        served from FILE's folder) and prints its load code,
//                        then its tree; exits 0 only for code 0
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/toolio/ToolInput.h"
#include "tools/ui_writers/UI_PackageWriter.h"
#include "ui/core/Registration.h"
#include "ui/package/Engine.h"
#include "ui/package/Factory.h"
#include "ui/package/RootedFiles.h"
#include "ui/text/Font.h"

namespace {

// The tool decodes no image: its textures keep their file name.
class NamedTexture : public quarn::Texture {
public:
    bool Load(const quarn::FileName* name) override {
        m_Name = name ? name->GetText() : quarn::String();
        return true;
    }
    uint16_t GetWidth() const override { return 0; }
    uint16_t GetHeight() const override { return 0; }
    quarn::String m_Name;
};

class ToolWidgets : public quarn::WidgetFactory {
public:
    quarn::Texture* CreateTexture() override { return new NamedTexture(); }
};

class ToolFonts : public quarn::FontFactory {
public:
    quarn::Font* CreateExternalFont() override { return new quarn::ExternalFont(); }
};

int Usage() {
    std::fprintf(stderr, "usage: qrbpack sample OUT | qrbpack list FILE\n");
    return 2;
}

// What a load code of the framework engine means.
const char* LoadCodeText(int32_t code) {
    switch (code) {
        case 1: return "no loader for packages";
        case 2: return "it cannot be opened as a package";
        case 3: return "the package is damaged";
        case 4: return "not a package (wrong tag)";
        case 5: return "a package version this framework cannot read";
        case 6: return "a byte-order marker this framework cannot read";
        case 7: return "a text package, which only the editor reads";
        default: return "unknown load code";
    }
}

int Sample(const char* out) {
    const uiwrite::Bytes bytes = uiwrite::Write(uiwrite::Sample());
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "qrbpack: cannot write %s\n", out);
        return 1;
    }
    std::printf("%s: %zu bytes\n", out, bytes.size());
    return 0;
}

std::string Narrow(const quarn::WString& text) {
    std::string out;
    for (quarn::WChar c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

const char* ClassOf(const quarn::Acceptor* object) { return object ? object->GetTypeInfo()->GetName() : "none"; }

void Print(const quarn::Package& p) {
    std::printf("package %08x display %ux%u offset %d,%d\n", p.GetId().m_uiValue, p.GetDisplayWidth(),
                p.GetDisplayHeight(), p.GetDisplayOffsetX(), p.GetDisplayOffsetY());
    for (const quarn::Material* m : p.m_Materials) {
        const auto* texture = static_cast<const NamedTexture*>(m->GetTexture());
        std::printf("material %08x texture %s%s\n", m->GetId().m_uiValue, texture ? texture->m_Name.c_str() : "none",
                    m == p.GetPackageMaterial() ? " (package material)" : "");
    }
    for (const quarn::Package::FontAlias& alias : p.m_FontAliases)
        std::printf("font %s alias %s (%s)\n", alias.m_pFont->GetName().c_str(), alias.m_Alias.c_str(),
                    ClassOf(alias.m_pFont));
    for (uint32_t i = 0; i < p.GetSharedFontCount(); ++i)
        std::printf("shared font %s\n", p.GetSharedFont(i)->GetName().c_str());
    for (const quarn::FontFamily* family : p.m_FontFamilies)
        std::printf("font family %08x font %s\n", family->GetId().m_uiValue,
                    family->m_pFont ? family->m_pFont->GetName().c_str() : "none");
    for (const quarn::Area* area : p.m_Areas) {
        std::printf("area %08x %s, %zu elements\n", area->GetId().m_uiValue, ClassOf(area), area->m_Elements.size());
        for (const quarn::Element* element : area->m_Elements)
            std::printf("  element %08x %s widget %s, %zu keyframes\n", element->GetId().m_uiValue, ClassOf(element),
                        ClassOf(element->GetWidget()), element->m_Keyframes.size());
    }
    if (const quarn::StringTable* table = p.m_pStringTable) {
        std::printf("string table %u\n", table->GetId());
        for (const quarn::StringResource* s : table->m_Resources)
            std::printf("  string %u \"%s\"\n", s->m_uiId, Narrow(s->m_Text).c_str());
    }
    if (const quarn::GenericObjectTable* table = p.m_pGenericObjectTable)
        for (const quarn::GenericObject* object : table->m_Objects)
            std::printf("generic object %08x link of %u entries, target %s\n", object->GetId().m_uiValue,
                        object->m_Link.GetSize(), ClassOf(object->m_Link.GetLast()));
}

int List(const char* path) {
    std::string why;
    if (!toolio::checkInput(path, &why)) {
        std::fprintf(stderr, "qrbpack: cannot read %s: %s\n", path, why.c_str());
        return 1;
    }
    const std::filesystem::path file(path);
    const std::string root = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    quarn::CompleteRegistration();
    quarn::Factory::Create(new quarn::PackageFactory(), new quarn::AreaFactory(), new quarn::ElementFactory(),
                           new quarn::KeyframeFactory(), new quarn::StateFactory(), new ToolWidgets(),
                           new quarn::VisitorFactory(), new quarn::ActionExecuterFactory(),
                           new quarn::SerializerFactory(), new quarn::TextCommandFactory(), new quarn::StringFactory(),
                           new quarn::LoadingPostProcessFactory(), new quarn::HandlerFactory(),
                           new quarn::GenericObjectFactory());
    auto* files = new quarn::RootedFileFactory(root.c_str());
    quarn::FileFactory::SetInstance(files);
    auto* fonts = new quarn::FontServer(new ToolFonts());
    quarn::FontServer::SetInstance(fonts);
    auto* engine = new quarn::Engine();
    quarn::Engine::SetInstance(engine);

    quarn::FileName* name = files->CreateFileName(1);
    name->Set(file.filename().string().c_str());
    int32_t code = 0;
    quarn::Package* package = engine->LoadPackage(name, &code);
    delete name;
    std::printf("load code %d\n", code);
    if (code != 0) std::fprintf(stderr, "qrbpack: cannot load %s: %s (load code %d)\n", path, LoadCodeText(code), code);
    if (package) Print(*package);

    engine->UnloadAll();
    quarn::Engine::SetInstance(nullptr);
    delete engine;
    quarn::FontServer::SetInstance(nullptr);
    delete fonts;
    quarn::FileFactory::SetInstance(nullptr);
    delete files;
    quarn::Factory::Destroy();
    return code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: qrbpack sample OUT | qrbpack list FILE\n");
        return 0;
    }
    if (argc != 3) return Usage();
    const std::string command = argv[1];
    if (command == "sample") return Sample(argv[2]);
    if (command == "list") return List(argv[2]);
    return Usage();
}
