#pragma once
// The buffer code's asynchronous save and load groups run as requests of the engine's queue.
#include "runner/Networking/Async_Requests.h"
