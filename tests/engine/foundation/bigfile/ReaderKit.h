#pragma once
// A reader over a bigfile built in the test: its own read scheduler, a
// registration list, and helpers that read an entry's keys and payload.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/detail/AIO_ReadQueue.h"
#include "engine/foundation/bigfile/detail/BIG_Bigfile.h"
#include "tests/kit/BigfileKit.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace readerkit {

constexpr uint16_t kTexture = 0x4E21;
constexpr uint16_t kMaterial = 0x5000;
constexpr uint16_t kUnregistered = 0x7777;

struct Record {
    std::vector<uint32_t> keys;
    std::vector<uint8_t> payload;
};

using bigfilekit::randomBytes;
using bigfilekit::textBytes;

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();  // the scheduler delivers from a scratch frame
        m_queue = new AIO_st_ReadQueue;
        AIO_fn_vCreateQueue(m_queue);
        AIO_g_pstReadQueue = m_queue;
        BIG_fn_vInitReader(&m_reader);
        BIG_g_pstReader = &m_reader;
        BIG_fn_vSetTypeList(&m_reader, m_types, &m_typeCount);
        BIG_fn_vCreateAlternatives();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        m_path = ::testing::TempDir() + "kolm-bigfile-" + name + "-" + std::to_string(std::random_device{}()) + ".big";
    }

    void TearDown() override {
        BIG_fn_vCloseReader(&m_reader);
        BIG_fn_vFreeReader(&m_reader);
        BIG_fn_vDestroyAlternatives();
        BIG_g_pstReader = nullptr;
        AIO_fn_vFreeQueue(m_queue);
        AIO_g_pstReadQueue = nullptr;
        delete m_queue;
        std::remove(m_path.c_str());
    }

    // Writes the bytes and opens them; true when open and directory succeed.
    bool open(const std::vector<uint8_t>& bytes) {
        BIG_fn_vCloseReader(&m_reader);
        if (!bigbuild::writeFile(m_path, bytes)) return false;
        return BIG_fn_bOpenRead(m_path.c_str()) && BIG_fn_bReadDirectory();
    }

    bool open(const bigbuild::Built& built) { return open(built.bytes); }

    // What the start-up does after the directory: the table of alternatives
    // through its type handler.
    void loadAlternatives() {
        const int32_t index = BIG_fn_lFindKey(&m_reader, BIG_k_AlternativesKey);
        ASSERT_GE(index, 0);
        auto* list = static_cast<BIG_st_WordList*>(BIG_fn_pvLoadWordList(index, {}));
        ASSERT_NE(list, nullptr);
        BIG_fn_vDestroyAlternatives();
        BIG_g_pstAlternatives = list;
    }

    int32_t indexOf(uint32_t key) { return BIG_fn_lFindKey(&m_reader, key); }

    // Reads a key through the scheduler and the cursors; false when it reads
    // as no data.
    bool read(uint32_t key, Record* out) {
        const int32_t index = indexOf(key);
        if (index < 0) return false;
        uint32_t size = 0;
        if (!BIG_fn_pvReadEntryWithKeys(index, &size)) return false;
        ByteReader keys(m_reader.m_pucKeyCursor, m_reader.m_pucDataCursor - m_reader.m_pucKeyCursor);
        out->keys.clear();
        while (keys.has(4)) out->keys.push_back(keys.u32());
        out->payload.assign(m_reader.m_pucDataCursor, m_reader.m_pucDataCursor + m_reader.m_ulRemaining);
        return true;
    }

    AIO_st_ReadQueue* m_queue = nullptr;
    BIG_st_Reader m_reader;
    uint16_t m_types[3] = {kTexture, bigbuild::kWordListType, kMaterial};
    uint32_t m_typeCount = 3;
    std::string m_path;
};

}  // namespace readerkit
