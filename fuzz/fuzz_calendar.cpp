// The calendar rules and the weather with values from outside: special-day records, dates and
// masks into the special-day search, the rest days and the command schedule's day kind; window
// bytes and dates into the weather; appointments of any values. Nothing reads outside its data,
// codes are bytes as stored or drawn, indexes stay inside the window.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/clock.h"
#include "engine/condition.h"
#include "foundation/buffer.h"
#include "foundation/buffer_view.h"
#include "gamedata/calendar.h"
#include "gamedata/gamefile.h"
#include "gamedata/hooks.h"
#include "gamedata/playdata.h"
#include "gamedata/weather.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Fill(VBUFFER* buffer, const uint8_t* bytes, size_t n, uint32_t itemSize) {
    FreeBuffer(buffer);
    CreateBuffer(buffer, static_cast<uint32_t>(n) + 64, 0, itemSize, 1u << 20);
    ReserveBuffer(buffer, static_cast<uint32_t>(n));
    if (n) std::memcpy(buffer->lpBase, bytes, n);
    buffer->dwUsed = static_cast<uint32_t>(n);
    buffer->dwCount = itemSize ? static_cast<uint32_t>(n / itemSize) : 0;
}

uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        CreateWorkBuffers();
        CreatePlayData();
        CreateAppointments();
        GAMEDATAHOOKS hooks{};
        hooks.CheckConditions = CheckConditionsPercent;
        SetGameDataHooks(hooks);
        // A system record with weather rows from the input later; one character and one spot.
        static uint8_t chr[sizeof(CHRRECORD)] = {};
        static uint8_t spot[SPOT_RECORD_SIZE] = {};
        Fill(&g_GameDataBlock[GF_BLOCK_CHR_CHR], chr, sizeof chr, sizeof chr);
        Fill(&g_GameDataBlock[GF_BLOCK_SCRN_SPOT], spot, sizeof spot, sizeof spot);
        return true;
    }();
    (void)ready;
    if (size < 96) return 0;
    // 0-67: the play record's weather window; 68-75 dates; 76-79 masks; 80-95 settings bytes;
    // then special days (60 bytes each) to the last 16 * n bytes of appointments.
    PLAYDATA* play = GetPlayData();
    std::memcpy(&play->dwWeatherBase, data, 68);
    const uint32_t a = U32(data + 68), b = U32(data + 72), mask = U32(data + 76);
    uint8_t sys[SYSSETTING_READ_SIZE] = {};
    for (int m = 0; m < 12; ++m) std::memcpy(sys + 1032 + 20 * m, data + 80 + (m % 3) * 5, 5);
    Fill(&g_GameDataBlock[GF_BLOCK_SYS_SYS], sys, sizeof sys, sizeof sys);
    const size_t nAppointments = (data[95] % 32);
    const size_t rest = size - 96;
    const size_t appointmentBytes = std::min(rest, nAppointments * sizeof(APPOINTMENT));
    const size_t holidayBytes = rest - appointmentBytes;
    Fill(&g_GameDataBlock[GF_BLOCK_SYS_HOLILIST], data + 96, holidayBytes, sizeof(HOLIDAY));
    play->dwDate = a;
    play->wTime = static_cast<uint16_t>(b);

    for (uint32_t d : {a, b}) {
        const HOLIDAY* h = FindHoliday(d, mask);
        const VBUFFER* list = &g_GameDataBlock[GF_BLOCK_SYS_HOLILIST];
        Check(h == nullptr || (reinterpret_cast<const uint8_t*>(h) >= list->lpBase &&
                               reinterpret_cast<const uint8_t*>(h) + sizeof(HOLIDAY) <= list->lpBase + list->dwUsed));
        Check(IsRestDay(d) <= 1 && IsHoliday(d) <= 1);
        Check(GetCommandScheduleDayKind(d) <= 7);
        FindCommandSchedule(d, static_cast<uint16_t>(b >> 16));
        const int i = GetWeatherDayIndex(d, play->dwWeatherBase);
        Check(i >= -64 && i <= 64);
        uint8_t code = 0;
        GetWeatherEx(d, &code);
        GetWeather(d);
        SetWeather(d, static_cast<uint8_t>(mask));
        DrawWeather(d);
    }
    UpdateWeatherDate(a);
    ShiftWeatherCache(b);

    ClearAppointments();
    for (size_t at = 96 + holidayBytes; at + sizeof(APPOINTMENT) <= size; at += sizeof(APPOINTMENT))
        if (void* slot = AddArrayPointer(&g_Appointments)) std::memcpy(slot, data + at, sizeof(APPOINTMENT));
    const uint16_t t = static_cast<uint16_t>(b);
    FindAppointment(-1, a, &t, 0, 0);
    FindAppointment(static_cast<int32_t>(mask), a, nullptr, 1, 1);
    RegisterAppointment(mask & 3, (mask >> 2) & 3, a, t);
    Check(g_Appointments.dwCount <= APPOINTMENT_MAX);
    return 0;
}
