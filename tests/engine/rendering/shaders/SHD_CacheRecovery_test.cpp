// Damaged shader folders, one table: each row damages a good folder (two
// shaders stored, backups made by a second start) and says what the next
// start makes of it. Then the failures while a run writes: a failed append
// restores both files from the backups, the key list and association file
// stop at a failed write, and category 2 writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/rendering/shaders/ShaderCacheKit.h"
#include "tests/kit/Kit.h"

namespace {

using shdcachekit::Bytes;
using shdcachekit::Key;
using shdcachekit::kAssociation;
using shdcachekit::kAssociationBak;
using shdcachekit::kList;
using shdcachekit::kMicrocode;
using shdcachekit::kMicrocodeBak;
using shdcachekit::PixelSource;
using shdcachekit::VertexSource;


const SHD_st_ShaderKey kA = Key(SHD_C_CategorySimple, SHD_C_KindVertex, 1);
const SHD_st_ShaderKey kB = Key(SHD_C_CategorySimple, SHD_C_KindPixel, 2);
const SHD_st_ShaderKey kC = Key(SHD_C_CategorySimple, SHD_C_KindVertex, 3);

class CacheRecovery : public shdcachekit::CacheTest {
protected:
    // Stores A then B, then starts again so that the backups hold them.
    void goodFolder() {
        std::filesystem::remove_all(shaders);
        std::filesystem::create_directories(shaders);
        open();
        ASSERT_NE(request(kA, VertexSource(2)), nullptr);
        ASSERT_NE(request(kB, PixelSource(2)), nullptr);
        open();
        close();
        sat = read(kAssociation);
        sdf = read(kMicrocode);
        list = read(kList);
        ASSERT_EQ(read(kAssociationBak), sat);
        ASSERT_EQ(read(kMicrocodeBak), sdf);
    }
    // Offset of the first byte of A's byte code in the microcode file.
    static constexpr size_t kCodeA = 24 + 32;
    Bytes sat, sdf, list;
};

enum class Outcome {
    Restored,    // both files back from the backups, both shaders served
    AllDeleted,  // the eight files gone, nothing served
    AOnly,       // A's shader from the files; B known but compiled on request
    BOnly,       // A removed (compiled again on request), B served
    NoKeys,      // both files kept; no shader served
    Served,      // the files as they are still give both shaders
    Trimmed,     // both shaders served, the microcode file back to its records
    OwnKinds,    // both shaders served, each by an entry of its own kind
};

// A damage that changes the bytes of one cache file.
std::function<void(CacheRecovery&)> edit(const char* name, std::function<void(Bytes&)> change) {
    return [name, change](CacheRecovery& t) {
        Bytes b = t.read(name);
        change(b);
        t.write(name, b);
    };
}

// The microcode file and its backup both stamped apart from the association.
void DamageBothMicrocodes(CacheRecovery& t) {
    for (const char* name : {kMicrocode, kMicrocodeBak}) {
        Bytes b = t.read(name);
        b[8] = 9;
        t.write(name, b);
    }
}

TEST_F(CacheRecovery, ADamagedFolderAtStartUp) {
    device(0x10DE);
    struct Case {
        const char* name;
        std::function<void(CacheRecovery&)> damage;
        Outcome outcome;
    };
    const Case cases[] = {
        {"_DFP left between the two headers", edit(kMicrocode, [](Bytes& b) { b[0] = '_'; }), Outcome::Restored},
        {"_ATP left by an interrupted rewrite", edit(kAssociation, [](Bytes& b) { b[0] = '_'; }), Outcome::Restored},
        {"time stamps that differ", edit(kMicrocode, [](Bytes& b) { b[8] = 5; }), Outcome::Restored},
        {"association missing", [](CacheRecovery& t) { std::filesystem::remove(t.file(kAssociation)); },
         Outcome::Restored},
        {"association version 3", edit(kAssociation, [](Bytes& b) { b[4] = 3; }), Outcome::Restored},
        {"microcode shorter than its header", edit(kMicrocode, [](Bytes& b) { b.resize(20); }), Outcome::Restored},
        {"'#' missing from the association", edit(kAssociation, [](Bytes& b) { b[21] = 0; }), Outcome::AllDeleted},
        {"'#' missing from the microcode", edit(kMicrocode, [](Bytes& b) { b[20] = '*'; }), Outcome::AllDeleted},
        {"both backups damaged too",
         DamageBothMicrocodes,
         Outcome::AllDeleted},
        {"a bad CRC", edit(kMicrocode, [](Bytes& b) { b[kCodeA + 4] ^= 0x40; }), Outcome::BOnly},
        {"code without its end token",
         [](CacheRecovery& t) {
             Bytes b = t.read(kMicrocode);
             const uint32_t size = u32(b, 48);
             put32(b, kCodeA + size - 4, 0);  // the end token becomes a no-op
             put32(b, 52, BAS_fn_ulCRC32(size, b.data() + kCodeA));
             t.write(kMicrocode, b);
         },
         Outcome::BOnly},
        {"code of the other kind",
         [](CacheRecovery& t) {
             Bytes b = t.read(kMicrocode);
             const uint32_t size = u32(b, 48);
             b[kCodeA + 2] = 0xFF;  // a pixel version token under a vertex key
             put32(b, 52, BAS_fn_ulCRC32(size, b.data() + kCodeA));
             t.write(kMicrocode, b);
         },
         Outcome::BOnly},
        {"microcode cut inside B's code", edit(kMicrocode, [](Bytes& b) { b.erase(b.end() - 3, b.end()); }),
         Outcome::AOnly},
        {"microcode cut inside B's record header",
         [](CacheRecovery& t) {
             Bytes b = t.read(kMicrocode);
             b.resize(kCodeA + u32(b, 48) + 31);
             t.write(kMicrocode, b);
         },
         Outcome::AOnly},
        {"microcode cut after its header", edit(kMicrocode, [](Bytes& b) { b.resize(24); }), Outcome::NoKeys},
        {"bytes past the last record", edit(kMicrocode, [](Bytes& b) { b.insert(b.end(), 40, 0x5A); }),
         Outcome::Trimmed},
        {"association cut inside its second entry", edit(kAssociation, [](Bytes& b) { b.resize(24 + 52 + 51); }),
         Outcome::Served},
        // One byte (the kind of an entry's key) turns A's entry into B's:
        // the vertex shader's slot would be served B's pixel shader. The
        // cache never shares an entry across kinds, so the line is refused.
        {"an association line pointing a vertex key at a pixel entry",
         edit(kAssociation,
              [](Bytes& b) {
                  const size_t lines = (b.size() - 24) / 52;
                  size_t a = lines, p = lines;
                  for (size_t i = 0; i < lines; ++i) (b[24 + 52 * i + 23] == SHD_C_KindVertex ? a : p) = i;
                  ASSERT_LT(a, lines);
                  ASSERT_LT(p, lines);
                  std::copy_n(b.begin() + 24 + 52 * p, 24, b.begin() + 24 + 52 * a + 24);
              }),
         Outcome::OwnKinds},
        {"a key list line without CR LF", edit(kList, [](Bytes& b) { b[48] = ' '; }), Outcome::Served},
        {"a key list line that is not hexadecimal", edit(kList, [](Bytes& b) { b[3] = 'x'; }), Outcome::Served},
        // The association file names the keys too: without it loaded every
        // start compiled the shaders again and appended them to the
        // microcode file, which grew without end.
        {"a key list that cannot be read",
         [](CacheRecovery& t) {
             std::filesystem::remove(t.file(kList));
             std::filesystem::create_directory(t.file(kList));
         },
         Outcome::Served},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        goodFolder();
        c.damage(*this);
        open();
        switch (c.outcome) {
        case Outcome::Restored:
            EXPECT_EQ(read(kAssociation), sat);
            EXPECT_EQ(read(kMicrocode), sdf);
            EXPECT_TRUE(served(kA));
            EXPECT_TRUE(served(kB));
            EXPECT_EQ(SHD_g_stCacheCounts.m_ulFromFiles, 2u);
            break;
        case Outcome::AllDeleted:
            EXPECT_TRUE(files().empty());
            EXPECT_EQ(slot(kA), nullptr);
            EXPECT_EQ(SHD_g_stCacheCounts.m_ulFromFiles, 0u);
            break;
        case Outcome::AOnly:
            EXPECT_TRUE(served(kA));
            ASSERT_NE(slot(kB), nullptr) << "known from the association file";
            EXPECT_FALSE(served(kB));
            EXPECT_NE(request(kB, PixelSource(2)), nullptr);
            EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, 1u);
            // The cut file was rebuilt from A's whole record and B followed
            // it: the next start takes both from the files, compiles
            // nothing, and the file has its healthy size again.
            open();
            EXPECT_TRUE(served(kA));
            EXPECT_TRUE(served(kB));
            EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, 0u);
            EXPECT_EQ(read(kMicrocode).size(), sdf.size());
            break;
        case Outcome::BOnly:
            EXPECT_EQ(slot(kA), nullptr) << "the key was removed";
            EXPECT_TRUE(served(kB));
            EXPECT_NE(request(kA, VertexSource(2)), nullptr);
            EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, 1u) << "compiled again on request";
            EXPECT_TRUE(served(kA));
            // The damaged record was dropped from the file and the new one
            // appended: the next start compiles nothing.
            open();
            EXPECT_TRUE(served(kA));
            EXPECT_TRUE(served(kB));
            EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, 0u);
            EXPECT_EQ(u32(read(kMicrocode), 16), 2u);
            break;
        case Outcome::Served:
            EXPECT_TRUE(served(kA));
            EXPECT_TRUE(served(kB));
            EXPECT_EQ(SHD_g_stCacheCounts.m_ulFromFiles, 2u);
            break;
        case Outcome::Trimmed:
            EXPECT_TRUE(served(kA));
            EXPECT_TRUE(served(kB));
            EXPECT_EQ(read(kMicrocode), sdf);
            break;
        case Outcome::OwnKinds:
            ASSERT_TRUE(served(kA));
            ASSERT_TRUE(served(kB));
            EXPECT_EQ(slot(kA)->m_pstEntry->m_stKey.m_ucKind, SHD_C_KindVertex);
            EXPECT_EQ(slot(kB)->m_pstEntry->m_stKey.m_ucKind, SHD_C_KindPixel);
            EXPECT_NE(slot(kA)->m_pstEntry, slot(kB)->m_pstEntry);
            break;
        case Outcome::NoKeys:
            EXPECT_FALSE(served(kA));
            EXPECT_FALSE(served(kB));
            EXPECT_EQ(read(kAssociation), sat);
            break;
        }
        close();
    }
}

// What the start-up refuses it says on the error channel, with what it did
// instead; a healthy folder says nothing.
TEST_F(CacheRecovery, ARefusedFileIsSaidOnTheErrorChannel) {
    device(0x10DE);
    struct Case {
        const char* name;
        std::function<void(CacheRecovery&)> damage;
        const char* said;  // null: nothing
    };
    const Case cases[] = {
        {"healthy", [](CacheRecovery&) {}, nullptr},
        {"_ATP left by an interrupted rewrite", edit(kAssociation, [](Bytes& b) { b[0] = '_'; }),
         "SHADERS_PC_Association.sat and SHADERS_PC_Microcode.sdf are damaged, cut short or do not belong "
         "together: taken from their backups"},
        {"both backups damaged too",
         DamageBothMicrocodes,
         "do not belong together: deleted; the shaders are compiled again"},
        {"a key list that cannot be read",
         [](CacheRecovery& t) {
             std::filesystem::remove(t.file(kList));
             std::filesystem::create_directory(t.file(kList));
         },
         "SHADERS_PC_List.txt cannot be read; the keys are taken from SHADERS_PC_Association.sat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        goodFolder();
        c.damage(*this);
        kit::DbgCapture capture;
        open();
        const std::vector<std::string> errors = capture.lines(DBG_k_Error);
        if (!c.said) {
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(std::string("shader cache: ")), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(c.said), std::string::npos) << errors[0];
        }
        close();
    }
}

// A key that shares another's entry loses it when that key's record is
// damaged and the key removed. Left in the file, the damaged record would
// come before the good copy appended after it at every start, and split
// the sharing key off again, to be compiled each time.
TEST_F(CacheRecovery, ADamagedRecordIsDroppedSoThatKeysSharingItHeal) {
    device(0x10DE);
    std::filesystem::remove_all(shaders);
    std::filesystem::create_directories(shaders);
    open();
    ASSERT_NE(request(kA, VertexSource(2)), nullptr);
    ASSERT_NE(request(kC, VertexSource(2)), nullptr);
    ASSERT_EQ(slot(kC)->m_pstEntry, slot(kA)->m_pstEntry) << "the same code is shared";
    close();
    Bytes b = read(kMicrocode);
    b[kCodeA + 4] ^= 0x40;
    write(kMicrocode, b);

    kit::DbgCapture capture;
    open();
    const std::vector<std::string> errors = capture.lines(DBG_k_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("SHADERS_PC_Microcode.sdf holds 1 shaders whose code fails its check: compiled again "
                             "when asked for; the file is rebuilt without them"),
              std::string::npos)
        << errors[0];
    EXPECT_FALSE(served(kA));
    EXPECT_FALSE(served(kC));
    ASSERT_NE(request(kA, VertexSource(2)), nullptr);
    ASSERT_NE(request(kC, VertexSource(2)), nullptr);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        open();
        EXPECT_TRUE(served(kA));
        EXPECT_TRUE(served(kC));
        EXPECT_EQ(SHD_g_stCacheCounts.m_ulCompiled, 0u);
        EXPECT_EQ(u32(read(kMicrocode), 16), 1u) << "one record, shared";
    }
    close();
}

// Each world's reload reads the microcode file again. One that cannot be
// rewritten stays cut, and is said once a run, as not rebuilt.
TEST_F(CacheRecovery, ACutFileThatCannotBeRewrittenIsSaidOncePerRun) {
    device(0x10DE);
    goodFolder();
    open();
    SHD_g_pstShaderManager->m_ucWritingDisabled = 1;
    Bytes cut = read(kMicrocode);
    cut.erase(cut.end() - 3, cut.end());
    write(kMicrocode, cut);
    kit::DbgCapture capture;
    SHD_fn_vSetShaderWorld(0);
    SHD_fn_vSetShaderWorld(1);
    SHD_fn_vSetShaderWorld(-1);
    EXPECT_EQ(read(kMicrocode), cut);
    const std::vector<std::string> errors = capture.lines(DBG_k_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("SHADERS_PC_Microcode.sdf is cut or runs on past its records (1 of 2 shaders whole): "
                             "the whole ones are used, the file cannot be rewritten"),
              std::string::npos)
        << errors[0];
    close();
}

TEST_F(CacheRecovery, AKeyListCutShortKeepsTheKeysBeforeTheCut) {
    device(0x10DE);
    // Without the association file the keys come from the key list alone
    // (the restore brings the association back, so remove its backup too).
    for (size_t cut : {size_t{0}, size_t{49}, size_t{50}, size_t{99}}) {
        SCOPED_TRACE(cut);
        goodFolder();
        Bytes b = read(kList);
        b.resize(cut);
        write(kList, b);
        for (const char* name : {kAssociation, kMicrocode, kAssociationBak, kMicrocodeBak})
            std::filesystem::remove(file(name));
        open();
        EXPECT_EQ(SHD_g_pstShaderManager->ulKeyCount(), cut / 50);
        close();
    }
}

TEST_F(CacheRecovery, AProgramKilledBetweenTheMicrocodeHeadersIsUndoneAtTheNextStart) {
    device(0x10DE);
    goodFolder();
    open();
    // The "_DFP" header goes out, then nothing more: no write, no restore.
    file_testing::FailureScript writes;
    writes.pathPart = kMicrocode;
    writes.after = 1;
    writes.every = true;
    file_testing::ScriptFailure(writes);
    for (file_testing::FileOp op : {file_testing::FileOp::Delete, file_testing::FileOp::Move}) {
        file_testing::FailureScript s;
        s.op = op;
        s.every = true;
        s.error = ERROR_ACCESS_DENIED;
        file_testing::ScriptFailure(s);
    }
    ASSERT_NE(request(kC, VertexSource(7)), nullptr) << "the run still has its shader";
    file_testing::ClearFailureScripts();
    const Bytes left = read(kMicrocode);
    ASSERT_GE(left.size(), 24u);
    EXPECT_EQ(std::string(left.begin(), left.begin() + 4), "_DFP");

    open();
    EXPECT_EQ(read(kMicrocode), sdf);
    EXPECT_EQ(read(kAssociation), sat);
    EXPECT_TRUE(served(kA));
    EXPECT_TRUE(served(kB));
    EXPECT_FALSE(served(kC));
}

TEST_F(CacheRecovery, FailuresWhileWriting) {
    device(0x10DE);
    using file_testing::FileOp;
    struct Case {
        const char* name;
        file_testing::FailureScript script;
        bool restored;  // association and microcode back from the backups
    };
    auto script = [](FileOp op, const char* part, DWORD after, DWORD shortBytes = 0xFFFFFFFFu) {
        file_testing::FailureScript s;
        s.op = op;
        s.pathPart = part;
        s.after = after;
        s.shortBytes = shortBytes;
        return s;
    };
    const Case cases[] = {
        {"a full disk under the record", script(FileOp::Write, kMicrocode, 1), true},
        {"a short write of the byte code", script(FileOp::Write, kMicrocode, 2, 10), true},
        {"the final header refused", script(FileOp::Write, kMicrocode, 3), true},
        {"a failed seek to the end", script(FileOp::Seek, kMicrocode, 1), true},
        {"the association's entries refused", script(FileOp::Write, kAssociation, 1), false},
        {"a short key list", script(FileOp::Write, kList, 0, 49), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        goodFolder();
        open();
        kit::DbgCapture capture;
        file_testing::ScriptFailure(c.script);
        SHD_st_ShaderEntry* entry = request(kC, VertexSource(7));
        EXPECT_EQ(file_testing::FailuresInjected(), 1u);
        file_testing::ClearFailureScripts();
        ASSERT_NE(entry, nullptr) << "a failed write does not cost the run its shader";
        // A failure is said as one, once, naming the file and why.
        size_t said = 0;
        for (const std::string& line : capture.lines(DBG_k_Error))
            said += line.find("shader cache: \"") != std::string::npos &&
                    line.find("\" could not be written (") != std::string::npos;
        EXPECT_EQ(said, 1u);
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.script.shortBytes == 0xFFFFFFFFu
                                                      ? "could not be written (the disk is full)"
                                                      : "could not be written (only part of it was written"));
        EXPECT_TRUE(served(kC));
        if (c.restored) {
            EXPECT_EQ(read(kMicrocode), sdf);
            EXPECT_EQ(read(kAssociation), sat);
        } else {
            EXPECT_EQ(read(kMicrocode).size(), sdf.size() + 32 + entry->m_ulCodeSize) << "the append went through";
        }
        close();
        // Whatever was left, the next start serves what it can and loses nothing else.
        open();
        EXPECT_TRUE(served(kA));
        EXPECT_TRUE(served(kB));
        close();
    }
}

TEST_F(CacheRecovery, CategoryTwoIsServedButWritesNoFile) {
    device(0x10DE);
    open();
    const SHD_st_ShaderKey key = Key(SHD_C_CategoryTreeNotStored, SHD_C_KindPixel, 0, 77);
    ASSERT_NE(request(key, PixelSource(9)), nullptr);
    EXPECT_TRUE(served(key));
    EXPECT_TRUE(files().empty());
    // Nor does it appear in the files a later shader writes.
    ASSERT_NE(request(kA, VertexSource(2)), nullptr);
    EXPECT_EQ(read(kList).size(), 50u);
    EXPECT_EQ(u32(read(kAssociation), 16), 1u);
    EXPECT_EQ(u32(read(kMicrocode), 16), 1u);
}

TEST_F(CacheRecovery, WithWritingDisabledTheRunKeepsItsShadersAndWritesNoFile) {
    device(0x10DE);
    open();
    SHD_g_pstShaderManager->m_ucWritingDisabled = 1;  // as when the write buffer could not be had
    ASSERT_NE(request(kA, VertexSource(2)), nullptr);
    EXPECT_TRUE(served(kA));
    EXPECT_TRUE(files().empty());
}

TEST_F(CacheRecovery, ACompileErrorLeavesTableAndFilesAlone) {
    device(0x10DE);
    goodFolder();
    open();
    EXPECT_EQ(request(kC, "float4 main() : POSITION { return undefined_name; }\n"), nullptr);
    EXPECT_EQ(slot(kC), nullptr);
    EXPECT_EQ(read(kMicrocode), sdf);
    EXPECT_EQ(read(kAssociation), sat);
    EXPECT_EQ(read(kList), list);
}

}  // namespace
