#pragma once
// The binding engine over a bigfile built by the test: UI packages written
// with the package writer and stored as records of the binary package type,
// the loader context, and the binding started with its loaders.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/binding/detail/GUI_UIEventList.h"

namespace bindingkit {

// A package holding one page of that name with a rectangle shape on it.
inline uiwrite::Package PagePackage(const std::string& page) {
    uiwrite::Package package;
    package.name = page + "Package";
    uiwrite::Area area;
    area.cls = "Page";
    area.name = page;
    uiwrite::Element shape;
    shape.name = page + "Shape";
    area.elements.push_back(shape);
    package.areas.push_back(area);
    return package;
}

// A record of the binary package type: its reference list, then the bytes.
inline bigbuild::Entry PackageRecord(uint32_t key, const uiwrite::Bytes& bytes, std::vector<uint32_t> refs = {}) {
    bigbuild::Entry e;
    e.key = key;
    e.type = GUI_k_TypeBinaryPackage;
    e.keys = std::move(refs);
    e.payload = bytes;
    return e;
}

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        // The loaders first: the directory gives each record the index of its
        // type among the registered ones.
        GUI_fn_vInitEngineBinding(true);
        m_pEngine = quarn::EngineZQV::Get();
        ASSERT_NE(m_pEngine, nullptr);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_path = ::testing::TempDir() + "kolm-gui-" + name + "-" + std::to_string(std::random_device{}()) + ".big";
    }
    void TearDown() override {
        // As the renderer's shut-down does: nothing of the binding stays on
        // the engine heap.
        GUI_fn_vDeleteEngineObject();
        quarn::AIRequestQueue::Free();
        LOA_fn_vDestroyContext();
        std::remove(m_path.c_str());
    }

    bool open(const std::vector<bigbuild::Entry>& entries) {
        return bigbuild::writeFile(m_path, bigbuild::build(entries).bytes) && BIG_fn_bOpenRead(m_path.c_str()) &&
               BIG_fn_bReadDirectory();
    }
    // The record's loaded address after a request and a flush.
    void* load(uint32_t key) {
        void* record = reinterpret_cast<void*>(1);
        LOA_fn_bRequestLoad(key, 0, 0, &record);
        LOA_fn_vFlush();
        return record;
    }
    void acquire(std::vector<uint32_t> keys) {
        m_keyLists.push_back(std::move(keys));
        GUI_fn_lAcquirePackages(static_cast<int32_t>(m_keyLists.back().size()), m_keyLists.back().data());
        LOA_fn_vFlush();
    }
    void release(std::vector<uint32_t> keys) {
        quarn::ReleasePackages(static_cast<int32_t>(keys.size()), m_pEngine, keys.data());
    }
    BIG_st_Entry& entryOf(uint32_t key) {
        return BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, key)];
    }
    int32_t refsOf(uint32_t key) {
        const quarn::PackageSlot* slot = m_pEngine->FindEntryByKey(key);
        return slot ? slot->m_lRefCount : -1;
    }

    quarn::EngineZQV* m_pEngine = nullptr;
    std::string m_path;
    // Acquired key lists stay alive while their loads complete.
    std::vector<std::vector<uint32_t>> m_keyLists;
};

}  // namespace bindingkit
