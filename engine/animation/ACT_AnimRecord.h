#pragma once
// The animation section of a game-object record.
class ByteReader;
struct ACT_st_AnimComponent;

// One key: the animation-set list of the object. The animation-set loaders
// are not registered yet, so the key is taken and the component keeps its
// actions.
void ACT_fn_vReadAnimComponent(ACT_st_AnimComponent* pstComponent, ByteReader& keys);
