#pragma once
// What tests of the audio streams need to see or set (tests only).
#include "platform/audio/AudioDevice.h"

namespace audio::testing {

// How often an output stream's callback thread asked for time-critical priority (once per
// stream, on its first call), and how often the system granted it.
int PriorityRequests();
int PriorityGrants();

// Stands in for the format the default output device reports as its own, as a device with an
// unusual layout would; null goes back to asking the device.
void SetOfferedOutputFormat(const Format* format);

}  // namespace audio::testing
