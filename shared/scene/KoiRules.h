#pragma once

#include <string>

#include "shared/scene/KoiState.h"

// Formulas shared by every koi rule. Labels use the active language at the moment of the call.

// floor(|signedVariant| + 0.001) limited to 1...7; 1 when not finite.
int koiSpeciesCode(float signedVariant);
// Cruising speed in lake u per second before the perspective factor.
float koiBaseSpeed(int speciesCode, float sizeScale, float tempo);
// Resting depth for a species and size (larger is deeper).
float koiBaseSubmerge(int speciesCode, float sizeScale);
// Size from which a fish of the species and potential counts as adult.
float koiAdultThreshold(int speciesCode, float geneticMax);
bool koiIsAdult(const KoiState& fish);

std::string koiVarietyName(float signedVariant);
std::string koiLifeStageLabel(int speciesCode, float sizeScale, float geneticMax);
int koiSellPrice(const KoiState& fish);
