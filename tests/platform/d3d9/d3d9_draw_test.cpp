// Draws checked against the bound buffers and logged, Clear and read-backs of
// the back buffer, presents and queries.
#include <cstring>

#include "tests/platform/d3d9/D3D9Kit.h"

using d3d9kit::D3D9Test;

namespace {

using d3d9_testing::DrawKind;

// Opens a 64 by 48 device and binds a small geometry to it: a declaration of a 12-byte position
// and a 4-byte colour, six vertices of 16 bytes in stream 0, and six 16-bit indices. The tests
// change these bindings to reach the edges of the draw checks, and the vertex contents are never
// written because the checks look only at byte ranges and indices.
class D3D9DrawTest : public D3D9Test {
protected:
    void SetUp() override {
        // The base SetUp comes first because it makes the window that OpenDefault needs.
        D3D9Test::SetUp();
        OpenDefault(64, 48);
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            D3DDECL_END(),
        };
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        // Six vertices of 16 bytes make 96 bytes, the limit behind the ranges in the draw tests.
        ASSERT_EQ(device->CreateVertexBuffer(6 * 16, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertices, nullptr),
                  D3D_OK);
        ASSERT_EQ(device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices,
                                            nullptr), D3D_OK);
        WORD* index = nullptr;
        ASSERT_EQ(indices->Lock(0, 0, reinterpret_cast<void**>(&index), 0), D3D_OK);
        // Two triangles that share the edge between vertices 1 and 2, so the highest index is 3
        // and four vertices are enough.
        const WORD values[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(index, values, sizeof values);
        indices->Unlock();
        device->SetVertexDeclaration(declaration);
        device->SetStreamSource(0, vertices, 0, 16);
        device->SetIndices(indices);
    }
    void TearDown() override {
        // These go before the base TearDown, which takes the leak report. The null checks allow a
        // test to release and null them itself.
        if (declaration) declaration->Release();
        if (vertices) vertices->Release();
        if (indices) indices->Release();
        D3D9Test::TearDown();
    }
    // Answers the newest record by value. With an empty log it answers a default record, so a
    // missing draw shows up as failed expectations and not as a read past an empty list.
    d3d9_testing::DrawRecord LastDraw() {
        const auto draws = d3d9_testing::Draws(device);
        return draws.empty() ? d3d9_testing::DrawRecord{} : draws.back();
    }

    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;  // six vertices of 16 bytes
    IDirect3DIndexBuffer9* indices = nullptr;    // 0 1 2 2 1 3
};

TEST_F(D3D9DrawTest, ADrawPastTheVertexBufferIsRefusedAndLogged) {
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    struct Case {
        D3DPRIMITIVETYPE type;
        UINT start, count;
        HRESULT expected;
    };
    // A triangle list of n primitives needs 3n vertices, a strip n + 2, a line strip n + 1 and a
    // point list n. With six vertices, a list from 1 with two triangles ends at 1 + 6 = 7 and
    // fails, while a strip from 2 ends at 2 + 4 = 6 and just fits. No primitives read nothing and
    // pass.
    const Case cases[] = {
        {D3DPT_TRIANGLELIST, 0, 2, D3D_OK},             {D3DPT_TRIANGLELIST, 1, 2, D3DERR_INVALIDCALL},
        {D3DPT_TRIANGLESTRIP, 2, 2, D3D_OK},            {D3DPT_TRIANGLESTRIP, 2, 3, D3DERR_INVALIDCALL},
        {D3DPT_LINESTRIP, 0, 5, D3D_OK},                {D3DPT_POINTLIST, 6, 1, D3DERR_INVALIDCALL},
        {D3DPT_TRIANGLEFAN, 0, 0, D3D_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " start " << c.start << " count " << c.count);
        EXPECT_EQ(device->DrawPrimitive(c.type, c.start, c.count), c.expected);
        // Refused draws are logged as well, with the same bindings, and their refusal text is
        // empty exactly when the result is D3D_OK.
        const auto draw = LastDraw();
        EXPECT_EQ(draw.kind, DrawKind::Primitive);
        EXPECT_EQ(draw.result, c.expected);
        EXPECT_EQ(draw.start, c.start);
        EXPECT_EQ(draw.refusal.empty(), c.expected == D3D_OK) << draw.refusal;
        EXPECT_EQ(draw.stream0, vertices);
        EXPECT_EQ(draw.declaration, declaration);
    }
    // Six vertices starting at vertex 1 cover bytes 16 to 16 + 96 = 112.
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 2);
    EXPECT_EQ(LastDraw().refusal, "stream 0 is read from byte 16 to byte 112 of a vertex buffer of 96 bytes");
    // The footprint of the last vertex counts, not a whole stride: 16 bytes of stride, 16 read.
    device->SetStreamSource(0, vertices, 4, 16);
    // Offset 4 puts the sixth vertex at bytes 84 to 100, four bytes past the end.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    device->SetStreamSource(0, vertices, 0, 18);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 0, 5), D3D_OK);  // 4 x 18 + 16 = 88 bytes
    device->EndScene();
    // Seven draws from the table and the three after it; the log counts refused ones too.
    EXPECT_EQ(d3d9_testing::Draws(device).size(), 10u);
}

TEST_F(D3D9DrawTest, DrawsNeedASceneAVertexLayoutAndTheirStreams) {
    // The fixture has bound everything a draw needs, so the missing scene is the only reason for
    // this refusal.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(LastDraw().refusal, "draw outside BeginScene / EndScene");
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Scenes do not nest. The failed call leaves the first scene open, so the draws below are
    // refused for other reasons.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    // The declaration still reads stream 0, so taking its buffer away is enough to refuse the
    // draw.
    device->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(LastDraw().refusal, "stream 0 is read but has no vertex buffer");
    device->SetStreamSource(0, vertices, 0, 16);
    device->SetVertexDeclaration(nullptr);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    // A fixed vertex format replaces the missing declaration. Position and colour take 12 + 4 = 16
    // bytes, which fits the stride, and the triangle from vertex 3 uses the last three vertices.
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1), D3D_OK);
    EXPECT_EQ(LastDraw().fvf, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // The scene was closed by the line above, so an unmatched EndScene is refused.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
}

TEST_F(D3D9DrawTest, IndexedDrawsAreCheckedAgainstTheIndicesAndTheVerticesTheyReach) {
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    struct Case {
        const char* what;
        INT base;
        UINT minIndex, numVertices, startIndex, primitives;
        HRESULT expected;
    };
    // The declared vertices run from base + minIndex for numVertices and must lie within the six.
    // Base 2 reaches vertices 2 to 5 and fits, base 3 reaches 6 and base -1 starts before the
    // buffer. Two triangles from index 3 would read indices 3 to 8 of six. A declared range of
    // three vertices leaves out index 3, while the second triangle alone, 2 1 3, fits the range 1
    // to 3.
    const Case cases[] = {
        {"both triangles", 0, 0, 4, 0, 2, D3D_OK},
        {"shifted by the base vertex", 2, 0, 4, 0, 2, D3D_OK},
        {"base vertex past the end", 3, 0, 4, 0, 2, D3DERR_INVALIDCALL},
        {"negative base vertex", -1, 0, 4, 0, 2, D3DERR_INVALIDCALL},
        {"indices past the index buffer", 0, 0, 4, 3, 2, D3DERR_INVALIDCALL},
        {"an index outside the declared range", 0, 0, 3, 0, 2, D3DERR_INVALIDCALL},
        {"second triangle only", 0, 1, 3, 3, 1, D3D_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.base, c.minIndex, c.numVertices, c.startIndex,
                                               c.primitives), c.expected);
        // The index buffer is recorded for refused draws too, which ties each refusal to the
        // buffer that was bound.
        const auto draw = LastDraw();
        EXPECT_EQ(draw.kind, DrawKind::IndexedPrimitive);
        EXPECT_EQ(draw.result, c.expected);
        EXPECT_EQ(draw.indices, indices);
        EXPECT_EQ(draw.refusal.empty(), c.expected == D3D_OK) << draw.refusal;
    }
    device->SetIndices(nullptr);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(LastDraw().refusal, "no index buffer");
    device->EndScene();
}

// The draw checks read a never-locked index buffer as zeroes.
TEST_F(D3D9DrawTest, IndicesNeverWrittenReadAsZeroes) {
    IDirect3DIndexBuffer9* fresh = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &fresh, nullptr), D3D_OK);
    device->SetIndices(fresh);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Every index is 0, so a declared range holding only vertex 0 is enough for both triangles.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 1, 0, 2), D3D_OK);
    // The range 1 to 3 leaves out index 0, so the very first index is refused.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 1, 3, 0, 2), D3DERR_INVALIDCALL);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(LastDraw().refusal.rfind("index 0 at position 0 ", 0), 0u) << LastDraw().refusal;
    device->EndScene();
    // The fixture's buffer is bound again first, so the device no longer uses the fresh one when
    // it is released.
    device->SetIndices(indices);
    fresh->Release();
}

TEST_F(D3D9DrawTest, InstanceStreamsAreCheckedForTheInstanceCount) {
    // Stream 0 is read per vertex through the indices, and stream 1 supplies four floats per
    // instance.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {1, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* instanced = nullptr;
    IDirect3DVertexBuffer9* perInstance = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &instanced), D3D_OK);
    // Two records of 16 bytes, so the number of instances decides whether a draw fits.
    ASSERT_EQ(device->CreateVertexBuffer(2 * 16, 0, 0, D3DPOOL_MANAGED, &perInstance, nullptr), D3D_OK);
    device->SetVertexDeclaration(instanced);
    device->SetStreamSource(1, perInstance, 0, 16);
    // The divisor 1 moves stream 1 on by one record for each instance.
    device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    device->BeginScene();
    // The low part of stream 0's frequency is the instance count: two instances read the two
    // records.
    device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 2);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    // Three instances at one record each need 48 bytes of a 32-byte buffer.
    device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 3);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // With divisor 2, instances 0 and 1 share record 0 and instance 2 reads record 1, so the same
    // three instances now fit.
    device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 2);  // one record per two instances
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    device->EndScene();
    // Both test objects are unbound before their release, and the fixture's declaration takes its
    // place again.
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetVertexDeclaration(declaration);
    instanced->Release();
    perInstance->Release();
}

TEST_F(D3D9DrawTest, UserPointerDrawsAreLoggedWithTheirVerticesAndUnsetStreamZero) {
    // The members follow the order of the vertex format set below: four floats and a colour, 20
    // bytes without padding.
    struct Vertex {
        float x, y, z, rhw;
        DWORD color;
    };
    const Vertex quad[4] = {{0, 0, 0, 1, 0x80FF0000}, {64, 0, 0, 1, 0x80FF0000}, {0, 48, 0, 1, 0x80FF0000},
                            {64, 48, 0, 1, 0x80FF0000}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->BeginScene();
    // A strip of two triangles takes 2 + 2 = 4 vertices, so the whole quad is copied into the log.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    auto draw = LastDraw();
    EXPECT_EQ(draw.kind, DrawKind::PrimitiveUP);
    EXPECT_EQ(draw.stride, 20u);
    ASSERT_EQ(draw.vertices.size(), sizeof quad);
    // The record holds plain bytes, so they are copied into typed vertices before their members
    // are read.
    Vertex copy[4];
    std::memcpy(copy, draw.vertices.data(), sizeof copy);
    EXPECT_EQ(copy[3].x, 64.0f);
    EXPECT_EQ(copy[3].color, 0x80FF0000u);
    // The non-null start values prove that the call writes its outputs. A user-pointer draw leaves
    // stream 0 without a buffer and with stride 0, so code that draws from buffers afterwards must
    // bind them again.
    IDirect3DVertexBuffer9* stream = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    UINT offset = 1, stride = 1;
    ASSERT_EQ(device->GetStreamSource(0, &stream, &offset, &stride), D3D_OK);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(stride, 0u);

    // The second triangle, 2 1 4, steps outside the four vertices, so two primitives fail and the
    // first alone passes.
    const WORD upIndices[6] = {0, 1, 2, 2, 1, 4};
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, upIndices, D3DFMT_INDEX16, quad,
                                             sizeof(Vertex)), D3DERR_INVALIDCALL);  // index 4 of 4 vertices
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, upIndices, D3DFMT_INDEX16, quad,
                                             sizeof(Vertex)), D3D_OK);
    // An indexed user-pointer draw also unsets the index buffer; the fixture's was bound until
    // then.
    IDirect3DIndexBuffer9* boundIndices = reinterpret_cast<IDirect3DIndexBuffer9*>(1);
    device->GetIndices(&boundIndices);
    EXPECT_EQ(boundIndices, nullptr);
    // The scene and the vertex format are still in place, so the null vertex pointer alone is
    // refused.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nullptr, 20), D3DERR_INVALIDCALL);
    device->EndScene();
    d3d9_testing::ClearDraws(device);
    EXPECT_TRUE(d3d9_testing::Draws(device).empty());
}

// Each record keeps the streams, textures, viewport and render states bound
// at its draw; later changes leave it as it was.
TEST_F(D3D9DrawTest, ADrawRecordKeepsTheStreamsTexturesViewportAndRenderStatesOfItsDraw) {
    IDirect3DVertexBuffer9* second = nullptr;
    IDirect3DTexture9* first = nullptr;
    IDirect3DTexture9* last = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(256, 0, 0, D3DPOOL_MANAGED, &second, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &first, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &last, nullptr), D3D_OK);

    // Every bound value distinct from its default and from the other draw's.
    auto bind = [&](UINT offset, UINT stride8, IDirect3DBaseTexture9* t0, IDirect3DBaseTexture9* t15,
                    const D3DVIEWPORT9& viewport, DWORD stateBase) {
        // The offset also fixes stream 8's, at twice the value: 16 gives 32 and 32 gives 64, so a
        // record that mixed up the two streams would show.
        ASSERT_EQ(device->SetStreamSource(0, vertices, offset, 16), D3D_OK);
        ASSERT_EQ(device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 2), D3D_OK);
        ASSERT_EQ(device->SetStreamSource(8, second, offset * 2, stride8), D3D_OK);
        ASSERT_EQ(device->SetStreamSourceFreq(8, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3D_OK);
        ASSERT_EQ(device->SetTexture(0, t0), D3D_OK);
        ASSERT_EQ(device->SetTexture(15, t15), D3D_OK);
        ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
        // Each logged state gets the next number after stateBase, so two states swapped in a
        // record do not compare equal. The check must walk the same list in the same order.
        DWORD value = stateBase;
        for (D3DRENDERSTATETYPE state : d3d9_testing::kLoggedRenderStates)
            ASSERT_EQ(device->SetRenderState(state, value++), D3D_OK) << state;
    };
    auto check = [&](const d3d9_testing::DrawRecord& draw, UINT offset, UINT stride8, IDirect3DBaseTexture9* t0,
                     IDirect3DBaseTexture9* t15, const D3DVIEWPORT9& viewport, DWORD stateBase) {
        EXPECT_EQ(draw.streams[0].buffer, vertices);
        EXPECT_EQ(draw.streams[0].offset, offset);
        EXPECT_EQ(draw.streams[0].stride, 16u);
        EXPECT_EQ(draw.streams[0].frequency, D3DSTREAMSOURCE_INDEXEDDATA | 2);
        EXPECT_EQ(draw.streams[8].buffer, second);
        EXPECT_EQ(draw.streams[8].offset, offset * 2);
        EXPECT_EQ(draw.streams[8].stride, stride8);
        EXPECT_EQ(draw.streams[8].frequency, D3DSTREAMSOURCE_INSTANCEDATA | 1);
        // Streams 1 to 7 were left alone and must be recorded as empty with the default frequency
        // of 1, which shows that stream 8 is stored under its own number.
        for (size_t s = 1; s < 8; ++s) {
            EXPECT_EQ(draw.streams[s].buffer, nullptr) << s;
            EXPECT_EQ(draw.streams[s].frequency, 1u) << s;
        }
        EXPECT_EQ(draw.textures[0], t0);
        EXPECT_EQ(draw.textures[15], t15);
        // Only the first and last of the sixteen texture slots are bound, so the ones between must
        // stay null.
        for (size_t t = 1; t < 15; ++t) EXPECT_EQ(draw.textures[t], nullptr) << t;
        EXPECT_EQ(draw.viewport.X, viewport.X);
        EXPECT_EQ(draw.viewport.Y, viewport.Y);
        EXPECT_EQ(draw.viewport.Width, viewport.Width);
        EXPECT_EQ(draw.viewport.Height, viewport.Height);
        EXPECT_EQ(draw.viewport.MinZ, viewport.MinZ);
        EXPECT_EQ(draw.viewport.MaxZ, viewport.MaxZ);
        DWORD value = stateBase;
        for (D3DRENDERSTATETYPE state : d3d9_testing::kLoggedRenderStates)
            EXPECT_EQ(draw.RenderState(state), value++) << state;
        // A state outside the logged list answers all ones instead of a value that could pass for
        // a real one.
        EXPECT_EQ(draw.RenderState(D3DRS_FOGENABLE), 0xFFFFFFFFu);  // not kept
    };

    // Both viewports lie within the 64 by 48 target; the second ends at 32 + 30 = 62 and 8 + 40 =
    // 48.
    const D3DVIEWPORT9 left = {4, 2, 32, 16, 0.25f, 0.75f};
    const D3DVIEWPORT9 right = {32, 8, 30, 40, 0.0f, 0.5f};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    bind(16, 24, first, last, left, 0x100);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // The textures trade places and every other argument changes, so a record that still referred
    // to the device's current state would fail the first check.
    bind(32, 12, last, first, right, 0x200);
    // Offset 32 and four vertices of 16 bytes end at byte 96, exactly the size of the buffer.
    // Stream 8 is recorded although the declaration does not read it.
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3D_OK);
    // The log is read after both draws, so the first record has already lived through the second
    // set of bindings.
    const auto draws = d3d9_testing::Draws(device);
    ASSERT_EQ(draws.size(), 2u);
    {
        SCOPED_TRACE("first draw");
        check(draws[0], 16, 24, first, last, left, 0x100);
    }
    {
        SCOPED_TRACE("second draw");
        check(draws[1], 32, 12, last, first, right, 0x200);
    }
    device->EndScene();
    // Unbinding precedes the releases, and the frequencies go back to 1 so that no instancing
    // setting stays on the device.
    device->SetStreamSource(8, nullptr, 0, 0);
    device->SetStreamSourceFreq(8, 1);
    device->SetStreamSourceFreq(0, 1);
    device->SetTexture(0, nullptr);
    device->SetTexture(15, nullptr);
    second->Release();
    first->Release();
    last->Release();
}

TEST_F(D3D9DrawTest, ClearWritesTheTargetsWithinTheViewportAndScissor) {
    // The viewport still covers the whole target, so both opposite corners are expected to change.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF102030, 1.0f, 7),
              D3D_OK);
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 0, 0), 0xFF102030u);
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 63, 47), 0xFF102030u);
    // Covers x 16 to 31 and y 8 to 23, so the probes at x 15 and 32 lie just outside.
    const D3DVIEWPORT9 vp{16, 8, 16, 16, 0.0f, 1.0f};
    device->SetViewport(&vp);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 0.5f, 0), D3D_OK);
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 16, 8), 0xFFFFFFFFu);
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 31, 23), 0xFFFFFFFFu);
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 32, 8), 0xFF102030u);
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 15, 8), 0xFF102030u);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    // The second depth clear kept to the viewport as well: 0.5 inside, the first clear's 1.0
    // outside.
    EXPECT_NEAR(d3d9_testing::ReadDepth(depth, 20, 10), 0.5f, 1e-6f);
    EXPECT_NEAR(d3d9_testing::ReadDepth(depth, 0, 0), 1.0f, 1e-6f);
    EXPECT_EQ(d3d9_testing::ReadStencil(depth, 20, 10), 7u);  // the stencil was not cleared the second time
    depth->Release();

    // Right and bottom are exclusive, so this covers x 20 and 21 and y 10 and 11.
    const RECT scissor{20, 10, 22, 12};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    // Clears are cut to the viewport, the scissor and each rectangle. The first rectangle ends
    // before x 21, so only column 20 in rows 10 and 11 turns black; the second starts at x 30 and
    // changes nothing.
    const D3DRECT rects[2] = {{0, 0, 21, 64}, {30, 0, 40, 40}};
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 20, 11), 0xFF000000u);
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 21, 11), 0xFFFFFFFFu);  // outside the first rectangle
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 20, 12), 0xFFFFFFFFu);  // outside the scissor rectangle

    // A count without rectangles is refused, as are a depth above 1 and a depth clear with no
    // depth surface bound.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
    device->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

// Depth-only and stencil-only clears over parts of a depth surface keep the
// other bits of each texel, in every depth format.
TEST_F(D3D9Test, ClearsOfDepthOrStencilKeepTheOtherBitsOfEachTexel) {
    // Depth is scaled to the format's bits, rounded to nearest and placed at the top of the texel.
    // In D24S8, 0.75 gives 0xBFFFFF and 0.25 gives 0x400000, followed by the stencil byte, A5 or
    // 3C. D15S1 keeps only the lowest stencil bit, 1 of A5 and 0 of 3C, and D24X4S4 the lowest
    // four, 5 and C.
    struct Case {
        D3DFORMAT format;
        bool stencil;
        DWORD depthOnly, both, stencilOnly, neither;  // texels after the clears below
    };
    const Case cases[] = {
        {D3DFMT_D16, false, 0xBFFF, 0xBFFF, 0x4000, 0x4000},
        {D3DFMT_D15S1, true, 0xBFFF, 0xBFFE, 0x4000, 0x4001},
        {D3DFMT_D24S8, true, 0xBFFFFFA5, 0xBFFFFF3C, 0x4000003C, 0x400000A5},
        {D3DFMT_D24FS8, true, 0xBFFFFFA5, 0xBFFFFF3C, 0x4000003C, 0x400000A5},
        {D3DFMT_D24X4S4, true, 0xBFFFFF05, 0xBFFFFF0C, 0x4000000C, 0x40000005},
        {D3DFMT_D24X8, false, 0xBFFFFF00, 0xBFFFFF00, 0x40000000, 0x40000000},
        {D3DFMT_D32, false, 0xBFFFFFFF, 0xBFFFFFFF, 0x40000000, 0x40000000},
        {D3DFMT_D32F_LOCKABLE, false, 0x3F400000, 0x3F400000, 0x3E800000, 0x3E800000},
    };
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    // Every format is added to the profile before the device opens, which is why this test uses
    // the plain fixture and not the one that opens a device in SetUp.
    for (const Case& c : cases)
        d3d9_testing::AddFormat(profile, c.format, D3DUSAGE_DEPTHSTENCIL, d3d9_testing::RTypeBit(D3DRTYPE_SURFACE));
    d3d9_testing::SetAdapterProfile(profile);
    OpenDefault(64, 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        IDirect3DSurface9* depth = nullptr;
        ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, c.format, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr),
                  D3D_OK);
        ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
        // Formats without stencil bits are cleared by depth only, so their last two columns repeat
        // the depth value.
        const DWORD stencil = c.stencil ? D3DCLEAR_STENCIL : 0;
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | stencil, 0, 0.25f, 0xA5), D3D_OK);
        // The areas overlap in x and y 4 to 7. The four probes below take one texel each from
        // depth only, the overlap, stencil only and neither.
        const D3DRECT depthArea{0, 0, 8, 8}, stencilArea{4, 4, 12, 12};
        ASSERT_EQ(device->Clear(1, &depthArea, D3DCLEAR_ZBUFFER, 0, 0.75f, 0), D3D_OK);
        if (c.stencil) ASSERT_EQ(device->Clear(1, &stencilArea, D3DCLEAR_STENCIL, 0, 0.0f, 0x3C), D3D_OK);
        EXPECT_EQ(d3d9_testing::ReadTexel(depth, 2, 2), c.depthOnly);
        EXPECT_EQ(d3d9_testing::ReadTexel(depth, 6, 6), c.both);
        EXPECT_EQ(d3d9_testing::ReadTexel(depth, 10, 10), c.stencilOnly);
        EXPECT_EQ(d3d9_testing::ReadTexel(depth, 15, 15), c.neither);
        // The surface is unbound before its release, since the next round binds another one.
        device->SetDepthStencilSurface(nullptr);
        depth->Release();
    }
}

TEST_F(D3D9DrawTest, TheBackBufferIsReadBackThroughCopiesAndTheFrontBufferAfterPresent) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // GetRenderTargetData copies into system memory, and the copy has the size and format of the
    // back buffer.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 48, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The top byte of X8R8G8B8 carries no colour, so it is masked off.
    EXPECT_EQ(static_cast<const DWORD*>(locked.pBits)[5] & 0xFFFFFF, 0x336699u);
    copy->UnlockRect();
    D3DLOCKED_RECT notLockable{};
    // This device was opened without the lockable flag, so its back buffer refuses a direct lock
    // and has to be read through the copy.
    EXPECT_EQ(back->LockRect(&notLockable, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);

    IDirect3DSurface9* front = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 48, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front, nullptr), D3D_OK);
    ASSERT_EQ(device->GetFrontBufferData(0, front), D3D_OK);
    EXPECT_EQ(d3d9_testing::ReadPixel(front, 3, 3), 0xFF000000u);  // nothing presented yet
    EXPECT_EQ(d3d9_testing::PresentCount(device), 0u);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Nothing is drawn between the two presents, yet the front image still shows the colour below:
    // presenting leaves the back buffer's contents in place here.
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(d3d9_testing::PresentCount(device), 2u);
    ASSERT_EQ(device->GetFrontBufferData(0, front), D3D_OK);
    EXPECT_EQ(d3d9_testing::ReadPixel(front, 3, 3), 0xFF336699u);
    EXPECT_EQ(device->GetFrontBufferData(0, copy), D3DERR_INVALIDCALL);  // must be A8R8G8B8

    // StretchRect into a smaller render target keeps the colour (point sampling).
    IDirect3DSurface9* small = nullptr;
    // The target has another size and a half-float format, so the colour must also survive the
    // conversion. The probe at 15, 11 is its last texel.
    ASSERT_EQ(device->CreateRenderTarget(16, 12, D3DFMT_A16B16G16R16F, D3DMULTISAMPLE_NONE, 0, FALSE, &small, nullptr),
              D3D_OK);
    ASSERT_EQ(device->StretchRect(back, nullptr, small, nullptr, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(d3d9_testing::ReadPixel(small, 15, 11), 0xFF336699u);
    ASSERT_EQ(device->ColorFill(small, nullptr, 0xFF00FF00), D3D_OK);
    EXPECT_EQ(d3d9_testing::ReadPixel(small, 0, 0), 0xFF00FF00u);
    small->Release();
    front->Release();
    copy->Release();
    back->Release();
}

TEST_F(D3D9DrawTest, LockableBackBuffersLockAndReadAsThePixelsWritten) {
    // Open overwrites device, so the fixture's device is released and nulled before another is
    // made; d3d is kept and used again.
    device->Release();
    device = nullptr;
    D3DPRESENT_PARAMETERS pp = Windowed(8, 8);
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // The fixture's objects belong to the first device; drop them first.
    declaration->Release();
    vertices->Release();
    indices->Release();
    // Nulled so that TearDown skips them. This test draws nothing, so it does not recreate them.
    declaration = nullptr;
    vertices = nullptr;
    indices = nullptr;
    ASSERT_EQ(Open(pp), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 16, 32, 48), 1.0f, 0);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // On an 8-texel surface with rows of 32 bytes, element 9 is column 1 of row 1. Its alpha is
    // the 255 given to the clear.
    EXPECT_EQ(static_cast<const DWORD*>(locked.pBits)[9], 0xFF102030u);
    back->UnlockRect();
    back->Release();
}

// Whole-surface clears, partial clears over them, a lock held across a clear
// and presents in between: every read sees the last clear of each texel.
TEST_F(D3D9DrawTest, ReadsSeeTheLastClearOfEachTexelWhateverTheOrder) {
    // A lockable device replaces the fixture's, since the test also reads through a held pointer.
    device->Release();
    device = nullptr;
    D3DPRESENT_PARAMETERS pp = Windowed(8, 8);
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    declaration->Release();
    vertices->Release();
    indices->Release();
    declaration = nullptr;
    vertices = nullptr;
    indices = nullptr;
    ASSERT_EQ(Open(pp), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* front = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front, nullptr), D3D_OK);
    // Presents, copies the front image and reads one texel of it, so each call is one more
    // present. The checks inside do not stop the test, because the lambda returns a value.
    auto presented = [&](UINT x, UINT y) {
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(device->GetFrontBufferData(0, front), D3D_OK);
        return d3d9_testing::ReadPixel(front, x, y);
    };
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0), D3D_OK);
    EXPECT_EQ(presented(7, 7), 0xFF112233u);
    // The back buffer is still readable after the present and holds the same clear.
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 7, 7), 0xFF112233u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566, 1.0f, 0), D3D_OK);
    // Covers columns and rows 0 and 1, so 1, 1 is its last texel and 2, 2 the first beyond it.
    const D3DRECT corner{0, 0, 2, 2};
    ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF778899, 1.0f, 0), D3D_OK);
    EXPECT_EQ(presented(1, 1), 0xFF778899u);
    EXPECT_EQ(presented(2, 2), 0xFF445566u);
    EXPECT_EQ(d3d9_testing::BackBufferPixel(device, 7, 0), 0xFF445566u);

    // A pointer handed out by a lock sees a clear made while it is held.
    D3DLOCKED_RECT locked{};
    // The pointer is taken before the clear and read after it, so a clear that is put off until
    // the next lock or present would leave old texels behind it.
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFAABBCC, 1.0f, 0), D3D_OK);
    // The last row is found through the pitch, which may be wider than the eight texels of a row.
    const BYTE* lastRow = static_cast<const BYTE*>(locked.pBits) + 7 * static_cast<size_t>(locked.Pitch);
    EXPECT_EQ(reinterpret_cast<const DWORD*>(lastRow)[7], 0xFFAABBCCu);
    back->UnlockRect();
    EXPECT_EQ(presented(0, 0), 0xFFAABBCCu);
    front->Release();
    back->Release();
}

TEST_F(D3D9DrawTest, QueriesAnswerTheirNaturalResultOrTheScript) {
    IDirect3DQuery9* occlusion = nullptr;
    // A null output only asks whether the type is supported, so nothing is created that needs a
    // release.
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr), D3D_OK);  // only asks
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_VCACHE, nullptr), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &occlusion), D3D_OK);
    EXPECT_EQ(occlusion->GetDataSize(), 4u);
    DWORD pixels = 0;
    EXPECT_EQ(occlusion->GetData(&pixels, 4, D3DGETDATA_FLUSH), D3DERR_INVALIDCALL);  // never issued
    // Half the target's height, so the expected count of 64 x 32 = 2048 differs from the full 3072
    // and shows that the viewport is used.
    D3DVIEWPORT9 viewport{0, 0, 64, 32, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    device->BeginScene();
    // Nothing drawn: no pixel.
    ASSERT_EQ(occlusion->Issue(D3DISSUE_BEGIN), D3D_OK);
    ASSERT_EQ(occlusion->Issue(D3DISSUE_END), D3D_OK);
    ASSERT_EQ(occlusion->GetData(&pixels, 4, D3DGETDATA_FLUSH), S_OK);
    EXPECT_EQ(pixels, 0u);
    ASSERT_EQ(occlusion->Issue(D3DISSUE_BEGIN), D3D_OK);
    // Between begin and end the result is pending, even with the flush flag.
    EXPECT_EQ(occlusion->GetData(&pixels, 4, D3DGETDATA_FLUSH), S_FALSE);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    // Two triangles from vertex 5 would need eleven vertices of six.
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 5, 2);  // refused: draws nothing
    ASSERT_EQ(occlusion->Issue(D3DISSUE_END), D3D_OK);
    device->EndScene();
    ASSERT_EQ(occlusion->GetData(&pixels, 4, D3DGETDATA_FLUSH), S_OK);
    EXPECT_EQ(pixels, 64u * 32u) << "no depth test: the whole viewport";
    // The size asked for may not exceed the query's four bytes.
    EXPECT_EQ(occlusion->GetData(&pixels, 8, D3DGETDATA_FLUSH), D3DERR_INVALIDCALL);

    // Each GetData call takes one scripted answer in order: two pending, the value 12345, then the
    // lost device. After that the natural result of the last issue returns.
    d3d9_testing::ScriptQuery(occlusion, {d3d9_testing::PendingAnswer(), d3d9_testing::PendingAnswer(),
                                          d3d9_testing::DwordAnswer(12345), {D3DERR_DEVICELOST, {}}});
    EXPECT_EQ(occlusion->GetData(&pixels, 4, 0), S_FALSE);
    // A poll without a buffer uses up a scripted answer as well, here the second pending one.
    EXPECT_EQ(occlusion->GetData(nullptr, 0, 0), S_FALSE);
    EXPECT_EQ(occlusion->GetData(&pixels, 4, 0), S_OK);
    EXPECT_EQ(pixels, 12345u);
    EXPECT_EQ(occlusion->GetData(&pixels, 4, 0), D3DERR_DEVICELOST);
    EXPECT_EQ(occlusion->GetData(&pixels, 4, 0), S_OK);  // the script is used up
    EXPECT_EQ(pixels, 64u * 32u);

    IDirect3DQuery9* event = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &event), D3D_OK);
    // An event has no interval to measure, so it takes only the end.
    EXPECT_EQ(event->Issue(D3DISSUE_BEGIN), D3DERR_INVALIDCALL);
    ASSERT_EQ(event->Issue(D3DISSUE_END), D3D_OK);
    BOOL done = FALSE;
    ASSERT_EQ(event->GetData(&done, sizeof done, D3DGETDATA_FLUSH), S_OK);
    EXPECT_EQ(done, TRUE);
    event->Release();
    occlusion->Release();
}

// Adds nothing to the base fixture and opens no device, because its test sets a profile first and
// opens one device for each format.
class D3D9PresentTest : public D3D9Test {};

// Every texel reaches the front image, the rows' padding does not, and only
// the format without alpha has it forced opaque. The width is odd and the
// pitch padded so that a copy done in wide steps must handle the row's tail.
TEST_F(D3D9PresentTest, PresentCopiesEveryTexelAndForcesAlphaOnlyWithoutAnAlphaChannel) {
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    // A row of 37 texels takes 148 bytes, which a 64-byte alignment raises to 192, leaving 44
    // bytes of padding.
    profile.pitchAlignment = 64;
    d3d9_testing::SetAdapterProfile(profile);
    constexpr UINT kWidth = 37, kHeight = 5;
    // The products wrap at 32 bits, which is defined for unsigned values, and scatter all four
    // bytes. A shifted, skipped or repeated texel therefore gives a visible mismatch.
    const auto pattern = [](UINT x, UINT y) { return (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u); };  // alpha 0 to FF
    for (const D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}) {
        SCOPED_TRACE(format == D3DFMT_X8R8G8B8 ? "X8R8G8B8" : "A8R8G8B8");
        D3DPRESENT_PARAMETERS pp = Windowed(kWidth, kHeight);
        pp.BackBufferFormat = format;
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        ASSERT_EQ(Open(pp), D3D_OK);
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
        // Guards the setup: without padding the test could not tell a copy by rows from one that
        // runs straight through the memory.
        ASSERT_GT(locked.Pitch, static_cast<INT>(kWidth * 4));
        for (UINT y = 0; y < kHeight; ++y) {
            auto* row = static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
            for (UINT x = 0; x < kWidth; ++x) {
                const DWORD texel = pattern(x, y);
                std::memcpy(row + x * 4, &texel, 4);
            }
            // The padding gets its own filler, so bytes from it stand out if they are copied into
            // the image.
            std::memset(row + kWidth * 4, 0xEE, static_cast<size_t>(locked.Pitch) - kWidth * 4);
        }
        back->UnlockRect();
        back->Release();

        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // The device is new in each round, so its count starts from zero.
        EXPECT_EQ(d3d9_testing::PresentCount(device), 1u);
        IDirect3DSurface9* front = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front,
                                                      nullptr), D3D_OK);
        ASSERT_EQ(device->GetFrontBufferData(0, front), D3D_OK);
        int wrong = 0;
        for (UINT y = 0; y < kHeight; ++y)
            for (UINT x = 0; x < kWidth; ++x) {
                // X8R8G8B8 has no alpha, so the front image must show 0xFF there whatever the top
                // byte held; with A8R8G8B8 the written byte must survive.
                const D3DCOLOR expected = format == D3DFMT_X8R8G8B8 ? pattern(x, y) | 0xFF000000u : pattern(x, y);
                // Every wrong texel is counted, but only the first three are printed, so a broken
                // copy does not flood the log with up to 185 messages.
                if (d3d9_testing::ReadPixel(front, x, y) != expected && ++wrong <= 3)
                    ADD_FAILURE() << "texel " << x << ", " << y << ": " << std::hex
                                  << d3d9_testing::ReadPixel(front, x, y) << " for " << expected;
            }
        EXPECT_EQ(wrong, 0);
        front->Release();
        device->Release();
        // Nulled so that the next round's Open stores into an empty member and TearDown does not
        // release the device again.
        device = nullptr;
    }
}

}  // namespace
