#pragma once
// Push-notification built-ins: this platform has none, so each answers a fixed value.

// Registers the group in its fixed order.
void InitPushFunctions();
