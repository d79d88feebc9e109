#pragma once
// One-level textures from uncompressed TGA files on disk (24 or 32 bits per
// pixel, rows stored bottom-up or top-down, blue, green, red, alpha).
struct MAT_cl_Texture;

// A texture record of the file's size: class 4 (D3DFMT_X8R8G8B8), or class
// 5 (D3DFMT_A8R8G8B8) for 32 bits with 8 alpha bits. Null, with a message
// and the file closed, when the file cannot be opened, is shorter than its
// header, has another depth, a zero size, or rows that need more bytes
// than it holds. An origin other than the two row orders gives a record of
// the right size with black texels.
MAT_cl_Texture* MAT_fn_pstLoadTga(const char* szPath);
