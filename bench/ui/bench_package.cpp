// Loading a large package (tens of thousands of objects) through the
// framework engine, in MB/s of package file, against a memcpy of the same
// bytes.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/core/Core.h"
#include "ui/package/Packages.h"
#include "ui/text/Texts.h"

namespace {

// Writes a generated package to a temporary folder and loads it over and over through one engine.
// Setup brings up the registration, the factories, the font server and the engine in that order,
// and takes them down in reverse; Shared keeps the single instance for the whole process. The
// memcpy side copies the same bytes that were written to the file, so both rates are taken over
// one size. The main function prints that size first, which makes the setup run before any
// benchmark does.
class BenchTexture : public quarn::Texture {
public:
    // Reports success without reading anything, so skin.dds need not exist and no image decoding
    // enters the time.
    bool Load(const quarn::FileName*) override { return true; }
    uint16_t GetWidth() const override { return 0; }
    uint16_t GetHeight() const override { return 0; }
};

class BenchWidgets : public quarn::WidgetFactory {
public:
    // Overrides the stock factory so that textures made through it are the stub above.
    quarn::Texture* CreateTexture() override { return new BenchTexture(); }
};

// 200 areas of 50 elements, each with two keyframes and a little user data.
uiwrite::Package Large() {
    uiwrite::Package package;
    package.name = "large";
    package.materials = {uiwrite::Material{"skin", "skin.dds", {0, 0, 1, 1}}};
    // 200 areas of 50 elements make 10,000 elements and 20,000 keyframes. The text printed in main
    // has these numbers written out, so change both together.
    for (int a = 0; a < 200; ++a) {
        uiwrite::Area area;
        area.name = "area" + std::to_string(a);
        for (int e = 0; e < 50; ++e) {
            uiwrite::Element element;
            element.widgetClass = (e % 2) ? "Image" : "RectShape";
            element.name = "element" + std::to_string(e);
            // Each element points to the package's one material by the id of its name.
            element.widget.material = uiwrite::Ref{true, uiwrite::NameId("skin"), ""};
            uiwrite::Item item;
            item.name = "index";
            item.word = static_cast<uint32_t>(e);
            element.items = {item};
            element.keyframes.assign(2, uiwrite::Keyframe{});
            // Only the second keyframe gets a frame number here; the first keeps its defaults.
            element.keyframes[1].frame = 10;
            area.elements.push_back(element);
        }
        package.areas.push_back(area);
    }
    return package;
}

struct Setup {
    // The bytes stay in memory after the file is written, as the source of BM_Memcpy and the size
    // for both rates.
    Setup() : bytes(uiwrite::Write(Large())) {
        root = std::filesystem::temp_directory_path() / "kolm-bench-package";
        std::filesystem::create_directories(root);
        std::ofstream(root / "large.qrb", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        quarn::CompleteRegistration();
        quarn::Factory::Create(new quarn::PackageFactory(), new quarn::AreaFactory(), new quarn::ElementFactory(),
                               new quarn::KeyframeFactory(), new quarn::StateFactory(), new BenchWidgets(),
                               new quarn::VisitorFactory(), new quarn::ActionExecuterFactory(),
                               new quarn::SerializerFactory(), new quarn::TextCommandFactory(),
                               new quarn::StringFactory(), new quarn::LoadingPostProcessFactory(),
                               new quarn::HandlerFactory(), new quarn::GenericObjectFactory());
        // File names are taken relative to the temporary folder, which is why the name set below
        // has no path.
        files = new quarn::RootedFileFactory(root.string().c_str());
        quarn::FileFactory::SetInstance(files);
        fonts = new quarn::FontServer(new quarn::FontFactory());
        quarn::FontServer::SetInstance(fonts);
        engine = new quarn::Engine();
        name = files->CreateFileName(1);
        name->Set("large.qrb");
    }
    // Each global instance is set to null before its object is deleted, so no global pointer is
    // left to freed memory.
    ~Setup() {
        delete name;
        delete engine;
        quarn::FontServer::SetInstance(nullptr);
        delete fonts;
        quarn::FileFactory::SetInstance(nullptr);
        delete files;
        quarn::Factory::Destroy();
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error, which would end
        // the program if it left a destructor.
        std::filesystem::remove_all(root, ignored);
    }
    uiwrite::Bytes bytes;
    std::filesystem::path root;
    quarn::RootedFileFactory* files;
    quarn::FontServer* fonts;
    quarn::Engine* engine;
    quarn::FileName* name;
};

Setup& Shared() {
    // Built on the first call and destroyed at program exit, which also removes the folder.
    static Setup setup;
    return setup;
}

void BM_LoadPackage(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        int32_t code = 0;
        quarn::Package* package = s.engine->LoadPackage(s.name, &code);
        if (!package) {
            state.SkipWithError("the package did not load");
            break;
        }
        // Each package is unloaded before the next load, with the timer stopped, so packages do
        // not pile up and only loading is measured.
        state.PauseTiming();
        s.engine->Unload(package);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.bytes.size()));
}

void BM_Memcpy(benchmark::State& state) {
    Setup& s = Shared();
    std::vector<uint8_t> copy(s.bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), s.bytes.data(), s.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as read, so that the memcpy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.bytes.size()));
}

BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("package of %zu bytes: 200 areas, 10000 elements, 20000 keyframes\n", Shared().bytes.size());
    return RunBenchmarksWithRatios(argc, argv, {
        {"package load (memcpy of the file)", "BM_LoadPackage", "BM_Memcpy"},
    });
}
