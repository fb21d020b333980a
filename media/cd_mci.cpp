#include "media/cd_mci.h"

#include "foundation/standins.h"

CCDMci g_CDMci;

CCDMci::~CCDMci() { Close(); }

int CCDMci::ReadDisc(const char*) {
    StandInCalled("CD audio", "CCDMci::ReadDisc");
    return 0;
}

int CCDMci::PlayStart(int, int) { return 0; }

int CCDMci::PlayStop() {
    m_bRunning.store(0);
    return 1;
}

int CCDMci::Close() {
    if (m_bRunning.load()) PlayStop();
    m_nTracks = 0;
    for (char& c : m_szIdentity) c = 0;
    return 1;
}

uint32_t CCDMci::GetTrackLength(int nTrack) const {
    if (nTrack < 1 || nTrack > m_nTracks) return 0;
    return m_adwStart[nTrack] - m_adwStart[nTrack - 1];
}
