// Start-up installs the interpreter for the code below it before anything runs; the tests run
// that code without start-up, so the test program installs it once, before any test.
#include "runner/VM/VM_Exec.h"

namespace {
[[maybe_unused]] const bool kInterpreterInstalled = (VM_InstallInterpreter(), true);
}  // namespace
