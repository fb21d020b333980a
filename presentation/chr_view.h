// Characters, their expressions and views: the records of the game file, the runtime statuses of
// characters and views, the package layers each view selects, and their preloading at game start.
#pragma once

#include <cstdint>

#include "foundation/buffer.h"
#include "gamedata/package.h"
#include "gamedata/records.h"

class CDIB;

inline constexpr uint32_t CHR_STATUS_COUNT = 100;
inline constexpr uint32_t CHR_LAYERS = 11;
inline constexpr uint32_t CHR_LAYER_SLOTS = 16;
inline constexpr uint32_t CHR_ORDER_NODES = 64;
inline constexpr uint32_t CHR_NODES_MAX = 256;

// A character's status (stored form: save block 160).
struct CHR_STATUS {
    int32_t nExpression;  // current expression number
};
static_assert(sizeof(CHR_STATUS) == 4);

// A node of a view's drawing chain: an order node (layer -1, no image) or a layer image.
struct CHRLAYERNODE {
    int32_t nNext;    // drawing chain; LINK_END ends it
    int32_t nImages;  // further images of the layer (chain through the same buffer), LINK_END none
    CDIB* lpImage;    // the image; NULL draws nothing
    int16_t x, y;     // place in the composition
    int32_t nLayer;   // layer index, -1 for the order nodes
};

// A view's status, in memory only.
struct CHRVIEW_STATUS {
    int32_t bBuilt;                // the expression-independent layers are loaded
    PKGTABLE* lpPackage;           // the character's package table
    int32_t nExpression;           // expression the expression layers were loaded for; -1 none
    int32_t nHead;                 // first node of the drawing chain
    VBUFFER nodes;                 // link buffer of CHRLAYERNODEs (256 at most)
    uint32_t adwCounts[CHR_LAYER_SLOTS];
    PKGTABLE* alpPackages[CHR_LAYER_SLOTS];
    int16_t anKey1[CHR_LAYER_SLOTS], anKey2[CHR_LAYER_SLOTS], anKey3[CHR_LAYER_SLOTS];
};

extern VBUFFER g_ChrStatus;      // 100 CHR_STATUS items
extern VBUFFER g_ChrViewStatus;  // one CHRVIEW_STATUS per view record

// Records of the game file.
CHREXPRRECORD* GetChrExprRecord(uint32_t dwExpression);
int32_t FindChrExpr(int32_t nCharacter, int32_t nKey);
CHRVIEWRECORD* GetChrViewRecord(uint32_t dwView);
int32_t FindChrView(int32_t nCharacter, int32_t nKey);
const char* GetChrPackageFileName(int32_t nCharacter);

// Statuses. The creates make the buffers (game preparation), 1 on success.
int CreateChrStatuses();  // 100 items, then ResetChrStatuses
void FreeChrStatuses();
int CreateChrViewStatuses();  // one per view record, then InitChrViewStatuses
void FreeChrViewStatuses();
CHR_STATUS* GetChrStatus(int32_t nCharacter);
CHRVIEW_STATUS* GetChrViewStatus(int32_t nView);
int32_t FindDefaultChrExpr(int32_t nCharacter);
void ResetChrStatuses();
void InitChrViewStatuses();
void ResetChrViewStatus(CHRVIEW_STATUS* lpStatus);
void ResetChrViewStatuses();

// The three package keys of a layer (0-10) of a view; 0 for a layer outside them.
int GetChrLayerKeys(uint32_t dwLayer, const CHRRECORD* lpChr, const CHREXPRRECORD* lpExpr, const CHRVIEWRECORD* lpView,
                    uint16_t* lpwKeys);

// Preloading: the expression layers (0, 1, 2, 7) of every listed character are read into memory.
void MarkChrLayers(int32_t nCharacter);
int PreloadChrLayers();
void FreeChrLayers();
