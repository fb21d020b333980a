// The layers of a composed character view: loading a package item's layer images into the view's
// drawing chain, freeing them, reloading a layer when its keys change, and composing one frame
// (an eye row and a mouth column) into the shared composition bitmap with the palette shifts.
#pragma once

#include <cstdint>

#include "display/dib.h"
#include "presentation/chr_view.h"

inline constexpr int32_t CHR_COMPOSE_WIDTH = 320;
inline constexpr int32_t CHR_COMPOSE_HEIGHT = 480;

// Every composed frame is drawn here (8 bits); created with the view statuses, freed with them.
extern CDIB g_ChrComposeDib;

// The images of the layer's item (found by the three keys) linked behind the order nodes their
// blocks name. Nothing is linked when the item is missing or its nodes would not fit among the free
// ones; counts[layer] is set only when every block was read.
void LoadChrLayer(CHRVIEW_STATUS* lpStatus, PKGTABLE* lpPackage, uint32_t dwLayer, uint16_t wKey1, uint16_t wKey2,
                  uint16_t wKey3);
// Unlinks every node of the layer with its further images and releases them; counts[layer] := 0.
void FreeChrLayer(CHRVIEW_STATUS* lpStatus, uint32_t dwLayer);
// 1 when the layer was loaded again (its package or keys changed), 0 when they are unchanged.
int UpdateChrLayer(CHRVIEW_STATUS* lpStatus, PKGTABLE* lpPackage, uint32_t dwLayer, const CHRRECORD* lpChr,
                   const CHREXPRRECORD* lpExpr, const CHRVIEWRECORD* lpView);
// Releases the images of every node of the status (the nodes stay as they are).
void ReleaseChrLayerImages(CHRVIEW_STATUS* lpStatus);
// The frame of eye row i and mouth column j into g_ChrComposeDib, with its colour table.
void ComposeChrPicture(CHRVIEW_STATUS* lpStatus, uint32_t dwRow, uint32_t dwColumn);
