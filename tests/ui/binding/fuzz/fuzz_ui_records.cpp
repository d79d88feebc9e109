// The UI package and bitmap font loaders on any record bytes: the first
// input byte picks the loader, the rest is the record as the bigfile gives
// it (reference count, references, bytes). A record either loads into a
// package slot or is refused; nothing is read past the record.
#include <cstring>
#include <vector>

#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/binding/detail/GUI_EngineBinding.h"

namespace {

constexpr uint32_t kPackageKey = 0x00100100;
constexpr uint32_t kFontKey = 0x00100101;

uiwrite::Package SeedPackage() {
    uiwrite::Package package;
    package.name = "Fuzz";
    uiwrite::Area page;
    page.cls = "Page";
    page.name = "FuzzPage";
    page.elements.push_back(uiwrite::Element{});
    package.areas.push_back(page);
    return package;
}

bigbuild::Entry Record(uint32_t key, uint16_t type, std::vector<uint8_t> payload, std::vector<uint32_t> refs) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.payload = std::move(payload);
    e.keys = std::move(refs);
    return e;
}

struct Bigfile {
    int32_t package = -1;
    int32_t font = -1;
};

const Bigfile& Open() {
    static Bigfile file = [] {
        bigfilekit::startFuzzLoader();
        GUI_fn_vInitEngineBinding(true);
        const std::vector<bigbuild::Entry> entries = {Record(kPackageKey, GUI_k_TypeBinaryPackage, {1, 2, 3, 4}, {}),
                                                      Record(kFontKey, GUI_k_TypeFont, {1, 2, 3, 4}, {})};
        Bigfile f;
        f.package = bigfilekit::openFuzzBigfile("ui-records", entries, kPackageKey);
        f.font = f.package < 0 ? -1 : BIG_fn_lFindKey(BIG_g_pstReader, kFontKey);
        return f;
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bigfile& file = Open();
    quarn::EngineZQV* engine = quarn::EngineZQV::Get();
    if (file.package < 0 || file.font < 0 || !engine || size == 0) return 0;
    // A copy of exactly the record's size, so that a read past it is caught.
    const std::vector<uint8_t> record(data + 1, data + size);
    const bool font = data[0] & 1;
    void* loaded = bigfilekit::loadHandedOver(font ? GUI_fn_lLoadFont : GUI_fn_lLoadPackage,
                                              font ? file.font : file.package, record.data(), record.size());
    if (!font && loaded) {
        // A package answered is the one in its slot.
        const int32_t slot = engine->FindSlotByKey(kPackageKey);
        if (slot < 0 || quarn::FindIdTable(static_cast<uint32_t>(slot)) != loaded) __builtin_trap();
    }
    if (font && loaded) __builtin_trap();  // fonts are not read yet
    quarn::ReleaseAllPackages(engine);
    if (engine->GetPackageCount() != 0 || engine->CountLoadedSlots() != 0) __builtin_trap();
    return 0;
}

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const uiwrite::Bytes bytes = uiwrite::Write(SeedPackage());
    for (const std::vector<uint32_t>& refs : {std::vector<uint32_t>{}, std::vector<uint32_t>{0x100, 0x200}}) {
        std::vector<uint8_t> seed = {0};
        const std::vector<uint8_t> entry = bigbuild::entryData(Record(kPackageKey, GUI_k_TypeBinaryPackage, bytes, refs));
        seed.insert(seed.end(), entry.begin(), entry.end());
        seeds.push_back(seed);
    }
    std::vector<uint8_t> font = {1};
    const std::vector<uint8_t> entry = bigbuild::entryData(Record(kFontKey, GUI_k_TypeFont, {'Q', 'u', 'a', 'r', 'n'}, {}));
    font.insert(font.end(), entry.begin(), entry.end());
    seeds.push_back(font);
    return seeds;
}
