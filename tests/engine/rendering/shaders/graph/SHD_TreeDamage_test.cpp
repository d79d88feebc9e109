// Damaged shader-tree sets, binary and text: each is refused with a message,
// every node made before the refusal is freed, and nothing is read past the
// data.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/rendering/shaders/graph/ShaderTreeKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"

namespace {

namespace sw = shaderwriters;
namespace tk = shadertreekit;

// One way to spoil a good set: the damage edits the writer's description, which is then turned
// into bytes, and the message tells which check refused it.
struct TreeDamageCase {
    const char* name;
    std::function<void(sw::TreeSet&)> damage;
    const char* message;  // part of the error line
};

// The damage lands in the last level, after three good trees were made.
std::vector<TreeDamageCase> TreeBinaryDamages() {
    // Each level of the populated set has two nodes: a main output, whose input 2 reads a constant
    // colour. Links and the root number nodes from 1, with 0 for none, so in a tree of two nodes 3
    // is the first number too high, and a root link naming 1 makes the root read itself.
    return {
        {"type name of 1024 bytes", [](sw::TreeSet& s) { s.trees[3].nodes[1].type = "eSID_" + std::string(1019, 'A'); },
         "type name of 1024 bytes"},
        {"unknown type", [](sw::TreeSet& s) { s.trees[3].nodes[1].type = "eSID_Nothing"; }, "unknown type"},
        {"more links than inputs", [](sw::TreeSet& s) { s.trees[3].nodes[1].links.push_back({1, 0, 0}); },
         "links for 0 inputs"},
        {"source above the count", [](sw::TreeSet& s) { s.trees[3].nodes[0].links[2].source = 3; }, "names node 3"},
        {"root above the count", [](sw::TreeSet& s) { s.trees[3].rootPlusOne = 3; }, "root index 3"},
        {"swizzle above 7", [](sw::TreeSet& s) { s.trees[3].nodes[0].links[2].swizzle = 8; }, "swizzle 8"},
        {"output above 3",
         [](sw::TreeSet& s) {
             // Output numbers are stored only when the tree's flags are not zero. Without this
             // line the 4 would not reach the record, and the set would load.
             s.trees[3].flags = 1;
             s.trees[3].nodes[0].links[2].output = 4;
         },
         "reads output 4"},
        {"a node reaching itself", [](sw::TreeSet& s) { s.trees[3].nodes[0].links[2].source = 1; },
         "can reach itself"},
        {"two nodes feeding each other",
         [](sw::TreeSet& s) {
             sw::Node mul{"eSID_MUL", {{3, 0, 0}}, {}, {}};
             sw::Node other{"eSID_MUL", {{2, 0, 0}}, {}, {}};
             s.trees[3].nodes = {mul, other, s.trees[3].nodes[1]};
             s.trees[3].nodes[0].links.push_back({3, 0, 0});
             s.trees[3].rootPlusOne = 1;
         },
         "can reach itself"},
        {"texture stage 16",
         [](sw::TreeSet& s) {
             // No link reads this node, so the refusal shows that the parameters are checked while
             // reading, whether or not the root reaches the node.
             sw::Node texture{"eSID_Tex2D", {}, {}, {}};
             sw::putWords(texture.binaryParams, {16});
             s.trees[3].nodes.push_back(texture);
         },
         "out of range"},
        {"node count past the data", [](sw::TreeSet& s) { s.trees[3].nodes.resize(1); }, "nodes"},
    };
}

TEST(ShaderTreeDamage, BinaryDamagesAreRefusedWithAMessage) {
    for (const TreeDamageCase& c : TreeBinaryDamages()) {
        SCOPED_TRACE(c.name);
        // A new set for each case, so that damages do not add up and the message can only come
        // from the one made here.
        sw::TreeSet written = tk::populatedSet();
        c.damage(written);
        std::vector<uint8_t> bytes = sw::treeSetRecord(written);
        // This damage is finished in the bytes: the count must disagree with the data that follows
        // it.
        if (std::string(c.name) == "node count past the data") {
            // The last tree says 0xFFFFFFFF nodes: its count follows its
            // format version, version and flags.
            ByteWriter last;
            // The last tree is written a second time on its own, just to learn its length.
            sw::writeTree(last, written.trees[3]);
            // The last tree ends the record, so the record's size less the tree's size is where it
            // starts, and 12 more bytes skip the three words before the count. In a record of 1000
            // bytes with a last tree of 100 the count would be at 912.
            const size_t countAt = bytes.size() - last.size() + 12;
            bytes[countAt] = bytes[countAt + 1] = bytes[countAt + 2] = bytes[countAt + 3] = 0xFF;
        }
        kit::DbgCapture capture;
        EXPECT_EQ(tk::readRecord(bytes), nullptr);
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message));
        EXPECT_TRUE(capture.contains(DBG_k_Error, "refused"));
    }
}

// Every cut of a good record, including cuts inside the key list, the
// skipped block, a name and parameter words.
TEST(ShaderTreeDamage, EveryTruncationIsRefused) {
    sw::TreeSet written = tk::populatedSet();
    // From format 2 on, the record has a 64-byte block that the reader skips. Format 5 puts it
    // there, so that cuts fall inside it too.
    written.format = 5;
    written.keys = {7, 8};
    sw::Node texture{"eSID_Tex2D", {{2, 0, 2}}, {}, {}};
    sw::putWords(texture.binaryParams, {1});
    // The stage word takes 4 bytes, and 320 zero bytes follow, which gives a long run of cuts
    // inside the parameters of one node.
    texture.binaryParams.resize(4 + 320, 0);
    written.trees[3].nodes.push_back(texture);
    const std::vector<uint8_t> bytes = sw::treeSetRecord(written);
    // The whole record must load first, or the refusals below could come from a record that was
    // bad from the start.
    SHD_st_ShaderTreeSet* whole = tk::readRecord(bytes);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->m_astTrees[3].m_uiNbNodes, 3u);
    tk::release(whole);
    kit::DbgCapture capture;
    // Length 0 is left out because an empty record is a case of its own, and the loop stops one
    // byte short of the whole record, which is good.
    for (size_t length = 1; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        // Without this, the message of the first cut would satisfy the check for the others.
        capture.clear();
        // A vector of just this size, so that a read past the cut is also a read past its
        // elements.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        EXPECT_EQ(tk::readRecord(cut), nullptr);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "refused"));
    }
}

// Gives name and edit pairs for the text form. They carry no message of their own, as the text
// test looks only for the refusal.
std::vector<std::pair<const char*, std::function<void(std::string&)>>> TreeTextDamages() {
    auto replace = [](std::string& text, const std::string& from, const std::string& to) {
        // Takes the last place where the text occurs, so that as much good data as possible is
        // read before the damage. If nothing is found the text stays as it was, which the caller
        // has to notice.
        const size_t at = text.rfind(from);
        if (at != std::string::npos) text.replace(at, from.size(), to);
    };
    // Each function captures by value and so owns a copy of the helper, which is gone once this
    // function returns.
    return {
        {"unknown type", [=](std::string& t) { replace(t, "eSID_ConstantColor", "eSID_Nothing"); }},
        {"source above the count", [=](std::string& t) { replace(t, "InputNodePlusOne=2", "InputNodePlusOne=3"); }},
        {"negative source", [=](std::string& t) { replace(t, "InputNodePlusOne=2", "InputNodePlusOne=-1"); }},
        {"root above the count", [=](std::string& t) { replace(t, "m_pShaderTree=1", "m_pShaderTree=3"); }},
        {"negative root", [=](std::string& t) { replace(t, "m_pShaderTree=1", "m_pShaderTree=-2"); }},
        {"swizzle above 7", [=](std::string& t) { replace(t, "swizzle=1", "swizzle=8"); }},
        {"a node reaching itself", [=](std::string& t) { replace(t, "InputNodePlusOne=2", "InputNodePlusOne=1"); }},
        {"too many nodes", [=](std::string& t) { replace(t, "m_uiNbNodes=2", "m_uiNbNodes=4294967295"); }},
        {"texture stage 16",
         [=](std::string& t) {
             // Two steps on one node: its type becomes a texture, then a stage line goes in ahead
             // of its colour values, so that the new type finds a stage out of range.
             replace(t, "eSID_ConstantColor", "eSID_Tex2D");
             replace(t, "fR=", "m_uiTextureStage=16\nfR=");
         }},
    };
}

TEST(ShaderTreeDamage, TextDamagesAreRefusedWithAMessage) {
    for (const auto& [name, damage] : TreeTextDamages()) {
        SCOPED_TRACE(name);
        std::string text = sw::treeSetText(tk::populatedSet());
        const std::string good = text;
        damage(text);
        // Stops an edit that found nothing to replace, for example after the writer's wording
        // changed; the unchanged text would be a good one.
        ASSERT_NE(text, good);
        kit::DbgCapture capture;
        EXPECT_EQ(tk::readText(text), nullptr);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "refused"));
    }
}

// Refusals give back every block they took: after a compaction the heap's
// top is where it was before them (in a child: a compaction moves every
// block of the process).
bool RefusalsLeaveTheHeapAsTheyFoundIt() {
    // The refusals are expected here and repeated over several rounds, so their error lines would
    // only fill the output.
    DBG_fn_vSetErrorsQuiet(true);
    std::vector<std::vector<uint8_t>> records;
    for (const TreeDamageCase& c : TreeBinaryDamages()) {
        // Its damage is finished by patching bytes in the other test, which this loop does not do.
        if (std::string(c.name) == "node count past the data") continue;
        sw::TreeSet written = tk::populatedSet();
        c.damage(written);
        records.push_back(sw::treeSetRecord(written));
    }
    std::vector<std::string> texts;
    for (const auto& [name, damage] : TreeTextDamages()) {
        std::string text = sw::treeSetText(tk::populatedSet());
        damage(text);
        texts.push_back(text);
    }
    // Compacts the heap, then takes a small block and gives it back at once. Blocks left behind by
    // a reader would take up room in the compacted heap and move the place where the probe lands.
    // The address is only compared, as the block is already freed.
    auto heapTop = [] {
        MEM_g_stServices = MEM_k_stDefaultServices;
        MEM_fn_vDefragment();
        void* probe = MEM_fn_pvAlloc(64);
        MEM_fn_vFree(probe);
        return probe;
    };
    // One round first, so that whatever the readers set up once is in place.
    for (const auto& r : records) KIT_CHECK(tk::readRecord(r) == nullptr);
    for (const auto& t : texts) KIT_CHECK(tk::readText(t) == nullptr);
    // Records and texts were built before this point and stay alive until the end, so they weigh
    // the same in both measurements.
    void* before = heapTop();
    // Several rounds let a small leak add up, so that it is harder to miss.
    for (int round = 0; round < 3; ++round) {
        for (const auto& r : records) KIT_CHECK(tk::readRecord(r) == nullptr);
        for (const auto& t : texts) KIT_CHECK(tk::readText(t) == nullptr);
    }
    void* after = heapTop();
    KIT_CHECK(after == before, "the refusals left blocks behind");
    return true;
}

// Runs in a child process, so the compactions and the quiet error setting do not touch the other
// tests.
TEST(ShaderTreeDamage, RefusalsLeakNothing) { KIT_EXPECT_PASSES_IN_CHILD(RefusalsLeaveTheHeapAsTheyFoundIt); }

}  // namespace
