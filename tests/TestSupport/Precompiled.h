#pragma once
// The headers nearly every test file parses, compiled once for the test program
// (tests/CMakeLists.txt). Test files still include what they use; this only saves the parsing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RValue.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Run/StartUp.h"
#include "runner/Base/ErrorState.h"
#include "runner/Variable/Variable_Access.h"
