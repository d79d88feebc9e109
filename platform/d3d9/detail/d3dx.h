#pragma once
// The D3DX layer: the helper library the engine calls beside the device.
// Textures from image files in memory (DDS, TGA), surface copies with format
// conversion and filtering, mip-level regeneration, half floats, and the
// shader assembler for the few assembled shaders, and the HLSL compiler with
// its constant tables.
//
// Every surface and texture handed to these calls must come from this
// platform's Direct3D 9 layer. Pixels are converted through 8-bit ARGB;
// signed formats keep their components biased by 128, so that a copy
// between two signed formats, or out and back, loses nothing.
#include "platform/d3d9/detail/d3d9.h"

// ---- Results and constants ---------------------------------------------------------------
constexpr HRESULT D3DXERR_INVALIDDATA = MAKE_D3DHRESULT(2905);
constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr UINT D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
constexpr UINT D3DX_FROM_FILE = 0xFFFFFFFDu;
constexpr D3DFORMAT D3DFMT_FROM_FILE = static_cast<D3DFORMAT>(0xFFFFFFFDu);

// Filters: the low byte chooses one, the higher bits are hints (mirroring,
// dithering, sRGB) that this layer accepts and ignores. A filter with any
// other bit set is refused.
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;
constexpr DWORD D3DX_FILTER_MIRROR_U = 0x10000;
constexpr DWORD D3DX_FILTER_MIRROR_V = 0x20000;
constexpr DWORD D3DX_FILTER_MIRROR_W = 0x40000;
constexpr DWORD D3DX_FILTER_MIRROR = 0x70000;
constexpr DWORD D3DX_FILTER_DITHER = 0x80000;
constexpr DWORD D3DX_FILTER_DITHER_DIFFUSION = 0x100000;
constexpr DWORD D3DX_FILTER_SRGB_IN = 0x200000;
constexpr DWORD D3DX_FILTER_SRGB_OUT = 0x400000;
constexpr DWORD D3DX_FILTER_SRGB = 0x600000;

// ---- Buffers --------------------------------------------------------------------------------
struct ID3DXBuffer : IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};
typedef ID3DXBuffer* LPD3DXBUFFER;
// A zero-filled buffer of NumBytes bytes with one reference.
HRESULT D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer);
// Buffers alive now (for leak checks in tests).
size_t D3DX_LiveBufferCount();

// ---- Planes -----------------------------------------------------------------------------------
// The plane a x + b y + c z + d = 0.
struct D3DXPLANE {
    FLOAT a;
    FLOAT b;
    FLOAT c;
    FLOAT d;
};
// pOut = (a, b, c, d) x pM, the plane taken as a row vector. To carry a
// plane by a transform T, pass the transpose of T's inverse. pOut may be pP.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* pOut, const D3DXPLANE* pP, const D3DMATRIX* pM);

// ---- Matrices -----------------------------------------------------------------------------------
// A left-handed perspective projection for row vectors: x scaled by
// cot(fovy / 2) / aspect, y by cot(fovy / 2), depth mapped from zn..zf onto
// 0..1, and w taken from z. Returns pOut.
D3DMATRIX* D3DXMatrixPerspectiveFovLH(D3DMATRIX* pOut, FLOAT fovy, FLOAT Aspect, FLOAT zn, FLOAT zf);

// ---- Images -------------------------------------------------------------------------------------
enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_FORCE_DWORD = 0x7FFFFFFF,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// Describes an image file without loading it: the file's own format (a TGA
// is described as D3DFMT_P8 when colour-mapped, D3DFMT_L8 when grey, and
// by its depth otherwise: 15 bits D3DFMT_X1R5G5B5, 16 D3DFMT_A1R5G5B5, 24
// D3DFMT_R8G8B8, 32 D3DFMT_A8R8G8B8) and, for a DDS, the mip count of its
// header. D3DERR_INVALIDCALL for null data or a zero size,
// D3DXERR_INVALIDDATA for a file that is not a readable DDS or TGA image.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO* pSrcInfo);

// Width and Height: D3DX_DEFAULT (or 0) takes the file's size, raised to
// powers of two when the device needs them; D3DX_DEFAULT_NONPOW2 the file's
// size as it is; block formats round both up to whole 4 x 4 blocks.
// MipLevels: D3DX_DEFAULT or 0 a full chain, D3DX_FROM_FILE the file's
// levels (at most a full chain). Format: D3DFMT_UNKNOWN or D3DFMT_FROM_FILE
// the file's format, or with a colour key the nearest one with alpha; a
// format the device refuses falls back to D3DFMT_X8R8G8B8 for
// D3DFMT_R8G8B8 and to D3DFMT_A8R8G8B8 otherwise.
// Levels the file holds at the texture's size are copied; others are made
// from the file's first level with Filter and from each other with MipFilter
// (any value: a low byte that names no filter, D3DX_DEFAULT included, gives
// box). A non-zero ColorKey, a 32-bit ARGB colour alpha included, turns the
// texels that read as that colour (the file's texels widened to 8 bits a
// channel, as they are loaded) into transparent black. pPalette (256 entries)
// receives the file's palette of a palettised image.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                            IDirect3DTexture9** ppTexture);

// ---- Surfaces and textures ---------------------------------------------------------------------------
// Copies the source rectangle (whole surface for NULL) into the destination
// rectangle, converting the format and scaling with the filter: none (no
// scaling: the part outside the source is transparent black), point,
// linear, or triangle and box (area averages). A channel the source lacks
// reads as 1.0. D3DERR_INVALIDCALL for depth formats, rectangles outside
// their surfaces or inverted, or a palettised surface without its palette.
// An empty destination rectangle leaves it as it is and answers D3D_OK; so
// does an empty source rectangle with D3DX_FILTER_NONE, while any other
// filter has nothing to scale and answers E_FAIL.
// A non-zero ColorKey clears source texels of that colour to transparent
// black before scaling, compared as for D3DXCreateTextureFromFileInMemoryEx.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* pDestSurface, const PALETTEENTRY* pDestPalette,
                                   const RECT* pDestRect, IDirect3DSurface9* pSrcSurface,
                                   const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect, DWORD Filter,
                                   D3DCOLOR ColorKey);
// Rebuilds every level below SrcLevel from the level above it (D3DX_DEFAULT:
// box filter). Plain and cube textures.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* pBaseTexture, const PALETTEENTRY* pPalette, UINT SrcLevel,
                          DWORD Filter);

// ---- Half floats ---------------------------------------------------------------------------------------
struct D3DXFLOAT16 {
    WORD value;
};
// IEEE 754 binary16, rounded to nearest (ties away from zero); values too
// large become infinity. Both return pOut.
D3DXFLOAT16* D3DXFloat32To16Array(D3DXFLOAT16* pOut, const FLOAT* pIn, UINT n);
FLOAT* D3DXFloat16To32Array(FLOAT* pOut, const D3DXFLOAT16* pIn, UINT n);

// ---- Shaders --------------------------------------------------------------------------------------------
struct D3DXMACRO {
    const char* Name;
    const char* Definition;
};

// Include handlers: Open hands out the text of an included file, Close takes
// it back. Quoted names are local includes, names in angle brackets system
// includes; pParentData is the text that holds the #include.
enum D3DXINCLUDE_TYPE : DWORD {
    D3DXINC_LOCAL = 0,
    D3DXINC_SYSTEM = 1,
    D3DXINC_FORCE_DWORD = 0x7FFFFFFF,
};
struct ID3DXInclude {
    virtual HRESULT Open(D3DXINCLUDE_TYPE IncludeType, const char* pFileName, const void* pParentData,
                         const void** ppData, UINT* pBytes) = 0;
    virtual HRESULT Close(const void* pData) = 0;

protected:
    ~ID3DXInclude() = default;
};
typedef ID3DXInclude* LPD3DXINCLUDE;

// Assembles vs_1_1 to vs_3_0 and ps_1_1 to ps_3_0 text: comments (// and ;),
// "def" and the arithmetic instructions nop, mov, add, sub, mad, mul, rcp,
// rsq, dp3, dp4, min, max, slt, sge, frc, lrp, and "tex" of pixel shaders
// 1.1 to 1.3, with write masks, swizzles and negation. Macros replace whole
// words. The result is the function's tokens; errors give
// D3DXERR_INVALIDDATA and, in ppErrorMsgs, one line per error.
HRESULT D3DXAssembleShader(const char* pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines, ID3DXInclude* pInclude,
                           DWORD Flags, LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs);

// Compiler flags. The layout ones are honoured; the rest (optimisation,
// validation and debug hints) are accepted and change nothing.
constexpr DWORD D3DXSHADER_DEBUG = 0x1;
constexpr DWORD D3DXSHADER_SKIPVALIDATION = 0x2;
constexpr DWORD D3DXSHADER_SKIPOPTIMIZATION = 0x4;
constexpr DWORD D3DXSHADER_PACKMATRIX_ROWMAJOR = 0x8;
constexpr DWORD D3DXSHADER_PACKMATRIX_COLUMNMAJOR = 0x10;
constexpr DWORD D3DXSHADER_PARTIALPRECISION = 0x20;
constexpr DWORD D3DXSHADER_AVOID_FLOW_CONTROL = 0x200;
constexpr DWORD D3DXSHADER_PREFER_FLOW_CONTROL = 0x400;
constexpr DWORD D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY = 0x1000;
constexpr DWORD D3DXSHADER_OPTIMIZATION_LEVEL1 = 0x0;
constexpr DWORD D3DXSHADER_OPTIMIZATION_LEVEL3 = 0x8000;
constexpr DWORD D3DXSHADER_USE_LEGACY_D3DX9_31_DLL = 0x10000;

// ---- Constant tables -----------------------------------------------------------------------------------
enum D3DXREGISTER_SET : DWORD {
    D3DXRS_BOOL = 0,
    D3DXRS_INT4 = 1,
    D3DXRS_FLOAT4 = 2,
    D3DXRS_SAMPLER = 3,
    D3DXRS_FORCE_DWORD = 0x7FFFFFFF,
};
enum D3DXPARAMETER_CLASS : DWORD {
    D3DXPC_SCALAR = 0,
    D3DXPC_VECTOR = 1,
    D3DXPC_MATRIX_ROWS = 2,
    D3DXPC_MATRIX_COLUMNS = 3,
    D3DXPC_OBJECT = 4,
    D3DXPC_STRUCT = 5,
    D3DXPC_FORCE_DWORD = 0x7FFFFFFF,
};
enum D3DXPARAMETER_TYPE : DWORD {
    D3DXPT_VOID = 0,
    D3DXPT_BOOL = 1,
    D3DXPT_INT = 2,
    D3DXPT_FLOAT = 3,
    D3DXPT_STRING = 4,
    D3DXPT_TEXTURE = 5,
    D3DXPT_TEXTURE1D = 6,
    D3DXPT_TEXTURE2D = 7,
    D3DXPT_TEXTURE3D = 8,
    D3DXPT_TEXTURECUBE = 9,
    D3DXPT_SAMPLER = 10,
    D3DXPT_SAMPLER1D = 11,
    D3DXPT_SAMPLER2D = 12,
    D3DXPT_SAMPLER3D = 13,
    D3DXPT_SAMPLERCUBE = 14,
    D3DXPT_FORCE_DWORD = 0x7FFFFFFF,
};
struct D3DXCONSTANTTABLE_DESC {
    const char* Creator;
    DWORD Version;  // the shader's version token
    UINT Constants;
};
struct D3DXCONSTANT_DESC {
    const char* Name;
    D3DXREGISTER_SET RegisterSet;
    UINT RegisterIndex;
    UINT RegisterCount;
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    UINT Rows;
    UINT Columns;
    UINT Elements;
    UINT StructMembers;
    UINT Bytes;
    const void* DefaultValue;
};
// A constant is named by a handle, which is valid while its table lives.
typedef const char* D3DXHANDLE;

// The constant table of a compiled shader, read from the "CTAB" comment
// block of its function tokens (names, register sets, first registers and
// counts, types). A null parent handle means the top level.
struct ID3DXConstantTable : IUnknown {
    // The comment block's bytes after its four-character code.
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
    virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* pDesc) = 0;
    // *pCount in: room in pConstantDesc (may be null to ask the count); out: filled.
    virtual HRESULT GetConstantDesc(D3DXHANDLE hConstant, D3DXCONSTANT_DESC* pConstantDesc, UINT* pCount) = 0;
    // Sampler register of a sampler constant, or (UINT)-1.
    virtual UINT GetSamplerIndex(D3DXHANDLE hConstant) = 0;
    // Null when there is no such constant.
    virtual D3DXHANDLE GetConstant(D3DXHANDLE hConstant, UINT Index) = 0;
    virtual D3DXHANDLE GetConstantByName(D3DXHANDLE hConstant, const char* pName) = 0;

protected:
    ~ID3DXConstantTable() = default;
};
typedef ID3DXConstantTable* LPD3DXCONSTANTTABLE;

// Reads the constant table of complete function tokens. D3DXERR_INVALIDDATA
// when the tokens hold no constant table or a damaged one.
HRESULT D3DXGetShaderConstantTable(const DWORD* pFunction, LPD3DXCONSTANTTABLE* ppConstantTable);

// ---- HLSL compilation -------------------------------------------------------------------------------------
// Compiles one entry point of HLSL (Direct3D 9 dialect) for a profile:
// vs_1_1, vs_2_0, vs_2_a, vs_3_0, ps_1_1 to ps_1_4, ps_2_0, ps_2_a, ps_2_b or
// ps_3_0. Macros are defined before the first line (a null Definition
// defines the name as empty). Every #include goes to pInclude (quoted names
// as D3DXINC_LOCAL, angle brackets as D3DXINC_SYSTEM); from memory without
// a handler an #include fails.
//
// The result is function tokens the device creates shaders from: the
// profile's version token, a "CTAB" comment block with the constant table,
// comment blocks with the compiled program, the end token. The same source,
// macros, entry point, profile and flags always give the same tokens.
// Float constants keep their register(cN) bindings, samplers their
// register(sN), integer and boolean constants their register(iN) and
// register(bN); the others take the first free registers.
//
// With D3DXSHADER_USE_LEGACY_D3DX9_31_DLL or
// D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY, a non-static global that the
// shader writes to is a writable copy of the constant, as the legacy
// compiler had it; otherwise writing to it is an error.
//
// Failures give D3DXERR_INVALIDDATA (D3DERR_INVALIDCALL for a missing
// argument or an unknown profile) and, in ppErrorMsgs, the messages as
// "file(line): error X<n>: text": 1507 a source or include that cannot be
// opened, 3018 an invalid subscript, swizzle or field selection, 5608 more
// constant registers than the profile offers, 3000 anything else. On
// success ppErrorMsgs receives the warnings, or null. ppConstantTable, when
// given, receives the constant table.
HRESULT D3DXCompileShader(const char* pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines, LPD3DXINCLUDE pInclude,
                          const char* pFunctionName, const char* pProfile, DWORD Flags, LPD3DXBUFFER* ppShader,
                          LPD3DXBUFFER* ppErrorMsgs, LPD3DXCONSTANTTABLE* ppConstantTable);
// The same over a file read through the kernel layer's files. When the file
// cannot be opened and a handler is given, the handler is asked for it as a
// local include (and given it back after). Without a handler, includes are
// read from disk relative to the folder of the file that includes them.
HRESULT D3DXCompileShaderFromFileA(const char* pSrcFile, const D3DXMACRO* pDefines, LPD3DXINCLUDE pInclude,
                                   const char* pFunctionName, const char* pProfile, DWORD Flags,
                                   LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs,
                                   LPD3DXCONSTANTTABLE* ppConstantTable);
