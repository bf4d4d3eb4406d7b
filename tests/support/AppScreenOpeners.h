#pragma once
// The application's real screens behind the registry of common/ScreenOpeners, for a test
// that drives the screen another folder opens (its modal hook answers it); the entries
// registered before are back when the scope ends. The test program links app.

#include "app/ScreenOpenerRegistry.h"
#include "support/ScreenOpenerScope.h"

class AppScreenOpeners : public ScreenOpenerScope {
public:
    AppScreenOpeners() { RegisterScreenOpeners(); }
};
