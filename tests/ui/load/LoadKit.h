/*
 * Sets up the global instances a package load depends on, and feeds the loader from a map in
 * memory instead of the disk. Framework::Load stores the bytes under a normalised name and asks
 * the engine for that name; the bytes then come back through a Reader. The widget factory swaps in
 * textures and texts that record what was asked of them. Since the instances are global, one
 * Framework should be alive at a time. Its destructor undoes the setup in reverse order.
 */
#pragma once
// The framework with its engine for the package-loading tests and the fuzz
// target: package files served from memory by name, a texture class that
// keeps its file name, external fonts, and the engine over them.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ui/core/Core.h"
#include "ui/package/Packages.h"
#include "ui/text/Texts.h"

namespace loadkit {

// Names compare as the framework's do: any letter case, either slash.
inline std::string Key(std::string name) {
    // "UI/Clone.QRB" becomes "ui\clone.qrb". The cast is needed because tolower is undefined for
    // negative values, which a plain char can hold.
    for (char& c : name) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

class MemoryFiles : public quarn::FileFactory {
public:
    class Reader : public quarn::FileReader {
    public:
        explicit Reader(MemoryFiles& files) : m_files(files) {}
        uint8_t Open(const quarn::FileName* name) override {
            // A null name is treated like an unknown one: Open returns 0 and the count of opens
            // stays as it was.
            auto it = name ? m_files.m_files.find(Key(std::string(name->GetText().c_str()))) : m_files.m_files.end();
            if (it == m_files.m_files.end()) return 0;
            ++m_files.m_iOpens;
            // Points into the map without copying. Adding other names leaves it valid, but a Put
            // under the same name changes the bytes beneath an open reader.
            m_pData = &it->second;
            m_uiPosition = 0;
            return 1;
        }
        void Close() override { m_pData = nullptr; }
        // A read past the end is cut short without any sign to the caller. With 10 bytes and the
        // position at 8, asking for 4 copies 2, moves to 10 and leaves the rest of the destination
        // as it was.
        void* Read(void* destination, uint32_t count) override {
            if (!m_pData) return destination;
            // The position never exceeds the size of unchanged data, so this subtraction does not
            // wrap.
            const uint32_t left = static_cast<uint32_t>(m_pData->size()) - m_uiPosition;
            const uint32_t n = std::min(count, left);
            if (n) std::memcpy(destination, m_pData->data() + m_uiPosition, n);
            m_uiPosition += n;
            return destination;
        }
        uint32_t GetSize() override { return m_pData ? static_cast<uint32_t>(m_pData->size()) : 0; }

    private:
        MemoryFiles& m_files;
        const std::vector<uint8_t>* m_pData = nullptr;
        uint32_t m_uiPosition = 0;
    };

    quarn::FileReader* CreateFileReader(int32_t) override { return new Reader(*this); }
    void Put(const std::string& name, std::vector<uint8_t> bytes) { m_files[Key(name)] = std::move(bytes); }

    std::map<std::string, std::vector<uint8_t>> m_files;
    int m_iOpens = 0;
};

// Keeps the name it was loaded from; decodes nothing.
class NameTexture : public quarn::Texture {
public:
    bool Load(const quarn::FileName* name) override {
        // A null name still counts as loaded, with an empty string kept.
        m_Name = name ? name->GetText() : quarn::String();
        return true;
    }
    uint16_t GetWidth() const override { return 64; }
    uint16_t GetHeight() const override { return 64; }
    quarn::String m_Name;
};

// Counts the fits the text-box pass asks for.
class FitText : public quarn::Text {
public:
    void FitBoxToText(quarn::State* state, bool scale) override {
        ++m_iFits;
        // A null state stands for the whole element. The two flags describe the latest call, while
        // the counter covers them all.
        m_bWholeElement = state == nullptr;
        m_bScale = scale;
    }
    int m_iFits = 0;
    bool m_bWholeElement = false;
    bool m_bScale = false;
};

class Widgets : public quarn::WidgetFactory {
public:
    quarn::Texture* CreateTexture() override { return new NameTexture(); }
    quarn::Widget* CreateText() override { return new FitText(); }
};

class Fonts : public quarn::FontFactory {
public:
    quarn::Font* CreateExternalFont() override { return new quarn::ExternalFont(); }
};

// The factory, the files, the font server and the engine, for one test.
class Framework {
public:
    // The registration and the factory come first and the engine last, so that what the engine may
    // use is in place when it is created.
    Framework() {
        quarn::CompleteRegistration();
        quarn::Factory::Create(new quarn::PackageFactory(), new quarn::AreaFactory(), new quarn::ElementFactory(),
                               new quarn::KeyframeFactory(), new quarn::StateFactory(), new Widgets(),
                               new quarn::VisitorFactory(), new quarn::ActionExecuterFactory(),
                               new quarn::SerializerFactory(), new quarn::TextCommandFactory(),
                               new quarn::StringFactory(), new quarn::LoadingPostProcessFactory(),
                               new quarn::HandlerFactory(), new quarn::GenericObjectFactory());
        quarn::FileFactory::SetInstance(&m_files);
        m_pFonts = new quarn::FontServer(new Fonts());
        quarn::FontServer::SetInstance(m_pFonts);
        m_pEngine = new quarn::Engine();
        quarn::Engine::SetInstance(m_pEngine);
    }
    // Packages are unloaded while the factory, files and fonts still exist. Each global pointer is
    // cleared before the object behind it goes away.
    ~Framework() {
        m_pEngine->UnloadAll();
        quarn::Engine::SetInstance(nullptr);
        delete m_pEngine;
        quarn::FontServer::SetInstance(nullptr);
        delete m_pFonts;
        quarn::FileFactory::SetInstance(nullptr);
        quarn::Factory::Destroy();
    }
    // A copy would delete the same engine and font server a second time.
    Framework(const Framework&) = delete;
    Framework& operator=(const Framework&) = delete;

    // The caller owns the returned name and has to delete it.
    quarn::FileName* Name(const std::string& text) {
        quarn::FileName* name = m_files.CreateFileName(1);
        name->Set(text.c_str());
        return name;
    }
    // Puts the bytes under the name and loads them.
    quarn::Package* Load(const std::string& file, const std::vector<uint8_t>& bytes, int32_t* code) {
        m_files.Put(file, bytes);
        return LoadFile(file, code);
    }
    // Loads a name that was stored earlier, and so can load the same bytes again. The package
    // stays with the engine, so callers unload it and do not delete it.
    quarn::Package* LoadFile(const std::string& file, int32_t* code) {
        quarn::FileName* name = Name(file);
        quarn::Package* package = m_pEngine->LoadPackage(name, code);
        delete name;
        return package;
    }

    MemoryFiles m_files;
    quarn::FontServer* m_pFonts;
    quarn::Engine* m_pEngine;
};

}  // namespace loadkit
