// The achievement texts of any achievement file, truncated anywhere: the
// text is handed over in a block of exactly its size, so that a read past
// its end is caught.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/game/saveload/detail/SAL_Profile.h"
#include "tests/kit/FuzzKit.h"

namespace {

// One profile serves all inputs, so each text is parsed on top of the state left by the earlier
// ones. The documents folder is needed only while the profile is constructed and is removed
// straight after.
w32::SAL_cl_Profile* XlastProfile() {
    static w32::SAL_cl_Profile* profile = [] {
        const auto docs = std::filesystem::temp_directory_path() /
                          ("kolm-fuzz-xlast-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(docs);
        ::setenv("KOLM_DOCUMENTS", docs.string().c_str(), 1);
        DBG_fn_vSetErrorsQuiet(true);
        auto* p = new w32::SAL_cl_Profile();
        std::error_code ignored;
        std::filesystem::remove_all(docs, ignored);
        return p;
    }();
    return profile;
}

// Stores the low byte first, matching the way the fuzz entry point joins bytes into units, so a
// seed reaches the parser as the text written here.
std::vector<uint8_t> XlastBytes(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    // The three string ids lead into the table below: 1 is complete in two languages, 2 breaks off
    // inside its translation, and 3 has no entry.
    const std::u16string achievement =
        u"\xFEFF<Achievement clsid=\"{A}\" id=\"50\" titleStringId=\"1\" descriptionStringId=\"2\" "
        u"unachievedStringId=\"3\"/>";
    const std::u16string strings =
        u"<LocalizedString clsid=\"{B}\" id=\"1\" friendlyName=\"t\"><Translation locale=\"en-US\">Won"
        u"</Translation><Translation locale=\"it-IT\">Vinto</Translation></LocalizedString>"
        u"<LocalizedString clsid=\"{C}\" id=\"2\" friendlyName=\"d\"><Translation locale=\"de-DE\">Lang";
    // The seeds cover a text cut inside a translation, an achievement without any strings, and a
    // text cut inside an attribute value.
    return {XlastBytes(achievement + strings), XlastBytes(achievement), XlastBytes(u"\xFEFF<Achievement clsid=\"{")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An odd last byte is dropped: 5 bytes give 2 units. Input of 0 or 1 bytes gives an empty
    // text, for which one unit is still allocated but a length of 0 is passed.
    std::vector<char16_t> text(size / 2);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    // Exactly the text's units on the heap.
    auto* exact = new char16_t[text.size() + (text.empty() ? 1 : 0)];
    std::copy(text.begin(), text.end(), exact);
    XlastProfile()->ParseAchievementTexts(exact, text.size());
    delete[] exact;
    return 0;
}
