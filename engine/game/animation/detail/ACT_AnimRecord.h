#pragma once
// The animation part of a game-object record: one key naming the object's
// animation-set list or action bank.
class ByteReader;
struct ACT_st_AnimComponent;

// Takes the next key of the record's key table. A list (0x462) or a bank
// (0x44C) is requested into the component's list or bank pointer (one
// reference; stored when it arrives); -1 or another type requests nothing.
// The component's state flags and copied byte are cleared in every case. A
// null component only takes the key.
void ACT_fn_vLoadAnimComponentKey(ACT_st_AnimComponent* pstComponent, ByteReader& keys);
