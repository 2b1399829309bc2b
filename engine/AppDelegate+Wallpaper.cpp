#include "engine/AppDelegate.h"

// The desktop pictures of the active theme.

void AppDelegate::applyThemeToScreens() {}
