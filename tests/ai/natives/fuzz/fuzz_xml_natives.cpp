// The XML node natives walking a registered document parsed from the input.
// Node arguments are null, the root, the document or any node an earlier
// call answered; attribute arguments null or any attribute an earlier call
// answered; either may also be a word of the other kind, a node or attribute
// of the previous input's document (destroyed since) or any word at all,
// which the natives refuse. Name and default arguments are texts from the
// input or null. Input: a length byte pair and the document's text, then
// calls, each an index byte of the TXT natives and argument descriptors.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/game/world/WOR_Documents.h"
#include "tests/kit/FuzzKit.h"
#include "tools/ainatives/AI_NativeTool.h"

namespace {

constexpr size_t fuzzxml_kCallsMax = 64;


void fuzzxml_Put(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    const std::string document = "<r a=\"1\" b=\" 2.5\"><c>42</c>x<d e=\"\"/></r>";
    std::vector<uint8_t> seed{uint8_t(document.size()), 0};
    fuzzxml_Put(seed, document);
    // A walk over every native, each given the root or what came before.
    for (uint8_t i = 0; i < 19; ++i) {
        seed.push_back(i);
        for (int a = 0; a < 3; ++a) seed.insert(seed.end(), {uint8_t(a == 0 ? 5 : 1), 1, 'a'});
    }
    return {seed};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<AI_st_NativePair> s_natives = ainatives::NativesOfDomain("TXT");
    if (s_natives.size() != 19) std::abort();
    DBG_fn_vSetErrorsQuiet(true);
    ainatives::OpenBareRuntime();
    FuzzReader in{data, size};
    const size_t length = size_t(in.byte()) | size_t(in.byte()) << 8;
    std::string text;
    for (size_t i = 0; i < length && in.more(); ++i) text.push_back(char(in.byte()));
    WOR_st_XmlDocument* record = WOR_fn_pNewXmlDocument();
    if (!record) std::abort();
    WOR_fn_vConstructXmlDocument(record);
    TiXmlDocument& document = *record->m_poDocument;
    document.Parse(text.c_str());
    WOR_fn_vNoteXmlTree(record);
    // Texts for the name and default arguments: they outlive the calls.
    std::vector<std::string> texts;
    std::vector<AI_Word> nodes{AI_fn_ulPointerWord(document.RootElement()), AI_fn_ulPointerWord(&document)};
    std::vector<AI_Word> attributes{0};
    // Words of the previous input's document, destroyed at its end.
    static std::vector<AI_Word> s_stale{0};

    for (size_t call = 0; call < fuzzxml_kCallsMax && in.more(); ++call) {
        const AI_st_NativePair& native = s_natives[in.byte() % s_natives.size()];
        // 0xC2F to 0xC34 take an attribute; 0xC2E and 0xC2F answer one.
        const bool takesAttribute = native.m_uwId >= 0xC2F && native.m_uwId <= 0xC34;
        const bool givesAttribute = native.m_uwId == 0xC2E || native.m_uwId == 0xC2F;
        std::vector<AI_Word>& from = takesAttribute ? attributes : nodes;
        const std::vector<AI_Word>& other = takesAttribute ? nodes : attributes;
        const char* letters = std::strchr(native.m_szSignature, ':') + 1;
        AI_Word args[AI_k_NativeMaxWords] = {};
        texts.reserve(texts.size() + 8);
        for (size_t a = 0; letters[a] && a < AI_k_NativeMaxWords; ++a) {
            const uint8_t kind = in.byte();
            switch (letters[a]) {
                case 'p':
                    switch (kind % 6) {
                        case 0: args[a] = 0; break;
                        case 1: args[a] = from[in.byte() % from.size()]; break;
                        case 2: args[a] = other[in.byte() % other.size()]; break;
                        case 3: args[a] = s_stale[in.byte() % s_stale.size()]; break;
                        case 4: args[a] = in.word(); break;
                        default: args[a] = from.back(); break;
                    }
                    break;
                case 's':
                case 'w': {
                    if (kind % 3 == 0) {
                        args[a] = 0;
                        break;
                    }
                    std::string t;
                    for (uint8_t n = in.byte() % 16; n && in.more(); --n) t.push_back(char(in.byte()));
                    // A wide default is read as 16-bit characters: pad it to whole ones.
                    t.append(4, '\0');
                    texts.push_back(std::move(t));
                    args[a] = AI_fn_ulPointerWord(texts.back().data());
                    break;
                }
                default: args[a] = in.word(); break;
            }
        }
        const AI_Word result = native.m_pfnNative(args);
        if (native.m_szSignature[0] == 'p' && result) (givesAttribute ? attributes : nodes).push_back(result);
        if (native.m_szSignature[0] == 's' && result) {
            // An 8-bit result is a terminated text.
            const char* s = AI_fn_pWordAs<const char>(result);
            if (s) (void)std::strlen(s);
        }
    }
    s_stale = nodes;
    s_stale.insert(s_stale.end(), attributes.begin(), attributes.end());
    WOR_fn_vDestroyXmlDocument(record);
    ainatives::CloseBareRuntime();
    return 0;
}
