#pragma once

// The spectrum sample is the scene's record; the sound code fills it from here.
#include "shared/scene/MusicRealtimeSpectrumSample.h"
