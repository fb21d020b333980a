// The weather of the game days: drawn from the month's percentages unless a special day fixes it,
// and kept for a window of 64 days in the play record.
#pragma once

#include <cstdint>

enum : uint8_t {
    WEATHER_SUNNY = 0,
    WEATHER_VERYSUNNY = 1,
    WEATHER_CLOUDY = 2,
    WEATHER_RAIN = 3,
    WEATHER_SNOW = 4,
    WEATHER_UNDRAWN = 255,
};
inline constexpr uint32_t WEATHER_WINDOW_DAYS = 64;

int GetWeather(uint32_t dwDate);
// Writes the code (when lpCode is not NULL); 1 when it is fixed or held in the window, 0 for a
// free draw outside the window.
int GetWeatherEx(uint32_t dwDate, uint8_t* lpCode);
// Stores a code for a day of the window (255 draws one anew); 0 outside the window.
int SetWeather(uint32_t dwDate, uint8_t byCode);
// A code drawn for the date, fixed weather first; nothing is stored.
int DrawWeather(uint32_t dwDate);
int IsInWeatherWindow(uint32_t dwDate);
// Whole days from the first day to the date, counted day by day without weekday bits, -64..64; a
// date that the count does not reach gives 64 (or -64 before the first day).
int GetWeatherDayIndex(uint32_t dwDate, uint32_t dwFirst);
void UpdateWeatherDate(uint32_t dwDate);
void ShiftWeatherCache(uint32_t dwNewFirst);
void ResetWeather();
void ClearWeatherCache(uint8_t* lpCodes);
