#pragma once
// The edition the program is built as: a constant of the build (the CMake option
// VENDARON_EDITION, "trading" or "production"), not a setting a user changes.

// 1 for the trading edition (the shipped build), 0 for the production edition.
int BuiltTradingEdition();
