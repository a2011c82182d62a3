#pragma once
// Network socket built-ins.

// Registers the group in its fixed order.
void Network_Register();
