#pragma once
// The material layer's hold on texture records: holders keep texture
// pointers and give them back only through MAT_fn_vReleaseTexture.
struct MAT_cl_Texture;

// Count - 1; at 0 the loader forgets the texture's address (unless the
// texture was never registered with it), the device texture is released and
// the record freed.
void MAT_fn_vReleaseTexture(MAT_cl_Texture* texture);
