/*
 * Gives each test a working set of framework services on a folder of its own. Services publishes
 * them through the framework's static instances, so framework code under test finds them without
 * being passed anything. The widget factory makes a TestTexture wherever a texture is asked for,
 * which lets tests count live textures and loads without real image files. Because the instances
 * are global, only one Services object should exist at a time.
 */
#pragma once
// The framework's services for the package tests: the framework factory
// (with a widget factory that makes test textures), files under a
// temporary data folder, the material manager, the font server and the
// string server, installed for the life of a fixture and taken down after.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ui/core/Core.h"
#include "ui/package/detail/Factory.h"
#include "ui/package/detail/RootedFiles.h"
#include "ui/package/detail/StringServer.h"
#include "ui/text/Texts.h"

namespace uikit {

// A texture that counts the live instances and its loads.
class TestTexture : public quarn::Texture {
public:
    TestTexture() { ++s_iLive; }
    ~TestTexture() override { --s_iLive; }
    // Reports success without opening anything, so a test can name a texture file that does not
    // exist. The name is kept to show which path was resolved.
    bool Load(const quarn::FileName* name) override {
        ++m_iLoads;
        m_LoadedName = name ? name->GetText() : quarn::String();
        return true;
    }
    uint16_t GetWidth() const override { return 64; }
    uint16_t GetHeight() const override { return 32; }

    int m_iLoads = 0;
    quarn::String m_LoadedName;
    // Shared by all tests of the program and never reset, so a leaked texture shows up in later
    // tests as well.
    static inline int s_iLive = 0;
};

class TestWidgetFactory : public quarn::WidgetFactory {
public:
    quarn::Texture* CreateTexture() override { return new TestTexture(); }
};

class Services {
public:
    // The random number keeps test programs running at the same time apart, and the counter does
    // so for fixtures within one program.
    Services() : m_root(std::filesystem::temp_directory_path() / ("quarn-ui-" + std::to_string(std::random_device{}()) + "-" + std::to_string(++s_iCount))) {
        quarn::CompleteRegistration();
        std::filesystem::create_directories(m_root);
        quarn::Factory::Create(new quarn::PackageFactory(), new quarn::AreaFactory(), new quarn::ElementFactory(),
                               new quarn::KeyframeFactory(), new quarn::StateFactory(), new TestWidgetFactory(),
                               new quarn::VisitorFactory(), new quarn::ActionExecuterFactory(),
                               new quarn::SerializerFactory(), new quarn::TextCommandFactory(),
                               new quarn::StringFactory(), new quarn::LoadingPostProcessFactory(),
                               new quarn::HandlerFactory(), new quarn::GenericObjectFactory());
        // The file factory is rooted in the folder made above, so relative names in tests resolve
        // below it.
        m_pFiles = new quarn::RootedFileFactory(m_root.string().c_str());
        quarn::FileFactory::SetInstance(m_pFiles);
        m_pMaterials = new quarn::MaterialManager();
        quarn::MaterialManager::SetInstance(m_pMaterials);
        m_pFonts = new quarn::FontServer(new quarn::FontFactory());
        quarn::FontServer::SetInstance(m_pFonts);
        m_pStrings = new quarn::StringServer();
        quarn::StringServer::SetInstance(m_pStrings);
    }
    // Takes the services down in reverse order, clearing each instance pointer before deleting its
    // object so that no global pointer refers to a deleted service. The framework factory goes
    // last because it was made first.
    ~Services() {
        quarn::StringServer::SetInstance(nullptr);
        delete m_pStrings;
        quarn::FontServer::SetInstance(nullptr);
        delete m_pFonts;
        quarn::MaterialManager::SetInstance(nullptr);
        delete m_pMaterials;
        quarn::FileFactory::SetInstance(nullptr);
        delete m_pFiles;
        quarn::Factory::Destroy();
        // With an error code, a folder that cannot be removed is ignored; the throwing form would
        // end the program from inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    // A copy would delete the same services a second time.
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // Writes a file below the data folder.
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // Creates the folders in between, so names such as "ui/data.bin" work without preparation.
        std::filesystem::create_directories((m_root / name).parent_path());
        std::ofstream out(m_root / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::filesystem::path& Root() const { return m_root; }
    quarn::FontServer& Fonts() const { return *m_pFonts; }
    quarn::StringServer& Strings() const { return *m_pStrings; }
    quarn::MaterialManager& Materials() const { return *m_pMaterials; }

private:
    std::filesystem::path m_root;
    quarn::RootedFileFactory* m_pFiles;
    quarn::MaterialManager* m_pMaterials;
    quarn::FontServer* m_pFonts;
    quarn::StringServer* m_pStrings;
    static inline int s_iCount = 0;
};

}  // namespace uikit
