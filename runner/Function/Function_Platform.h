#pragma once
// OS services: virtual keys, URLs, OS and display information, device mouse, hashing, application surface, and the answers of services this platform lacks.

// Registers the group in its fixed order.
void OS_RegisterFunctions();
