#pragma once
// The screens the business folders open in one another (common/ScreenOpeners): the
// application registers every entry once, when it wires its screens.

// Registers every entry of ScreenOpeners::Registered() with the screen it opens.
void RegisterScreenOpeners();
