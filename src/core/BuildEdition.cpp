// The edition the build chose (VENDARON_TRADING_EDITION is defined for this file alone, see
// src/CMakeLists.txt, so that switching the edition recompiles this file and nothing else).
#include "core/BuildEdition.h"

#ifndef VENDARON_TRADING_EDITION
#error "VENDARON_TRADING_EDITION is set by the build (the option VENDARON_EDITION)"
#endif

int BuiltTradingEdition()
{
    return VENDARON_TRADING_EDITION;
}
