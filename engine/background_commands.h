// The screen-effect, change-background and scroll-background commands, and the background that
// follows the time of day and the weather.
#pragma once

#include <cstdint>

// The time-band picture of a background (0 base, 1 bad weather, 2 evening, 3 night) for a time
// band (0-2) and a weather code.
uint32_t GetBackgroundVariant(int nTimeBand, int nWeather);
// The weather animation code (512 none, 513 rain, 514 snow, 515 sunshine).
uint16_t GetWeatherAnimation(int nTimeBand, int nWeather);
// Puts the background on its time-band picture and the weather animation in step with today.
void UpdateBackgroundTimeWeather();
